// The built Heliq library as the station meets it: loaded, registered in a
// registry of the test's own (the type library with the station's marks,
// no class keys), asked for each of its three objects by class identifier,
// each object's About showing the module's about box, and device 1 attached
// through the thermostat object with its one thermostat, whose method comes
// back through the object; then unregistered and unloaded.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "../../../../sdk/tests/support/module_library_fixture.h"
#include "HeliqClassIds.h"
#include "KeyNode.h"
#include "KvoVakuHeliq_h.h"
#include "kvo/station/module.h"

namespace {

class HeliqModuleLibrary : public ModuleLibraryFixture {
protected:
    HeliqModuleLibrary() : ModuleLibraryFixture(LIBID_LibVakuHeliq) {}
};

TEST_F(HeliqModuleLibrary, RegistersItsTypeLibraryWithTheStationsMarksAndNoClassKeys) {
    EXPECT_TRUE(IsEqualGUID(CLSID_CclsHeliq_Thermostat, HELIQ_CLSID_THERMOSTAT)) << "the coclass is the kind";
    auto module = kvo::station::Module::load(KVO_HELIQ_MODULE);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->registerServer(), S_OK);
    EXPECT_TRUE(KeyExists(m_TypeLibKey + L"\\1.0"));
    EXPECT_EQ(DefaultValue(m_TypeLibKey + L"\\CONTROLLER"), L"SDK");
    EXPECT_EQ(DefaultValue(m_TypeLibKey + L"\\Kvo"), L"Control");
    for (const CLSID* clsid :
         {&CLSID_CclsHeliq_Thermostat, &CLSID_CclsHeliq_ThermostatProperty, &CLSID_CclsHeliq_ThermostatMonitor})
        EXPECT_FALSE(KeyExists(ClassKey(*clsid)));
    ASSERT_EQ(module->unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(m_TypeLibKey));
    EXPECT_TRUE(module->unloadWhenIdle(std::chrono::seconds(5)));
}

TEST_F(HeliqModuleLibrary, AnswersForEachOfItsObjectsAndAttachesTheThermostat) {
    auto module = kvo::station::Module::load(KVO_HELIQ_MODULE);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->registerServer(), S_OK);
    const struct {
        const char* name;
        const CLSID* clsid;
        const IID* iid;
    } objects[] = {
        {"Thermostat", &CLSID_CclsHeliq_Thermostat, &IID_IThermostat},
        {"ThermostatProperty", &CLSID_CclsHeliq_ThermostatProperty, &IID_IThermostatProperty},
        {"ThermostatMonitor", &CLSID_CclsHeliq_ThermostatMonitor, &IID_IMonitor},
    };
    // Each object's About is the module's about box, with the module's
    // texts from the library's own resources.
    for (const auto& o : objects) {
        SCOPED_TRACE(o.name);
        IUnknown* object = nullptr;
        ASSERT_EQ(module->createInstance(*o.clsid, *o.iid, &object), S_OK);
        ASSERT_NE(object, nullptr);
        // About is the first method after IUnknown in all three interfaces.
        auto about = [&]() -> HRESULT {
            if (o.iid == &IID_IThermostat) return static_cast<IThermostat*>(static_cast<void*>(object))->About();
            if (o.iid == &IID_IThermostatProperty)
                return static_cast<IThermostatProperty*>(static_cast<void*>(object))->About();
            return static_cast<IMonitor*>(static_cast<void*>(object))->About();
        };
        EXPECT_TRUE(AboutBoxShows(about, {L"www.heliq-instruments.example", L"Heliq"}));
        object->Release();
    }

    IThermostat* thermostat = nullptr;
    ASSERT_EQ(module->createInstance(CLSID_CclsHeliq_Thermostat, IID_IThermostat, &thermostat), S_OK);
    ASSERT_EQ(thermostat->AddDev(1, -1), S_OK);
    LONG channels = 0;
    EXPECT_EQ(thermostat->get_ChannelCount(1, &channels), S_OK);
    EXPECT_EQ(channels, 1);
    CKeyNode method(L"Method");
    LONG count = -1;
    EXPECT_EQ(thermostat->GetMethod(1, 0, reinterpret_cast<BYTE*>(&method), &count), S_OK);
    double temperature = 0.0;
    EXPECT_TRUE(method.GetValue(L"Temperature", &temperature)) << "the factory's method, with its defaults";
    EXPECT_DOUBLE_EQ(temperature, 30.0);
    EXPECT_EQ(thermostat->DelDev(1), S_OK);
    thermostat->Release();
    EXPECT_TRUE(module->unloadWhenIdle(std::chrono::seconds(5)));
}

}  // namespace
