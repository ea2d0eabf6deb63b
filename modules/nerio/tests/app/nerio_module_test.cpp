// The built Nerio library as the station meets it: loaded, registered in a
// registry of the test's own (its type library without the station's marks,
// no class keys), asked for each of its objects by class identifier, each
// object's About showing the module's about box; then unregistered (the
// type library's key gone) and unloaded.
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "../../../../sdk/tests/support/module_library_fixture.h"
#include "FRCHost_h.h"
#include "KvoYuvNerio_h.h"
#include "NerioClassIds.h"
#include "kvo/station/module.h"

namespace {

class NerioModuleLibrary : public ModuleLibraryFixture {
protected:
    NerioModuleLibrary() : ModuleLibraryFixture(LIBID_LibYuvNerio) {}
};

TEST_F(NerioModuleLibrary, RegistersItsTypeLibraryWithoutTheStationsMarks) {
    EXPECT_TRUE(IsEqualGUID(CLSID_CclsNerio_FRC, NERIO_CLSID_FRC)) << "the coclass is the collector subdevice's kind";
    auto module = kvo::station::Module::load(KVO_NERIO_MODULE);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->registerServer(), S_OK);
    EXPECT_TRUE(KeyExists(m_TypeLibKey + L"\\1.0"));
    EXPECT_FALSE(KeyExists(m_TypeLibKey + L"\\CONTROLLER"));
    EXPECT_FALSE(KeyExists(m_TypeLibKey + L"\\Kvo"));
    for (const CLSID* clsid : {&CLSID_CclsNerio_FRC, &CLSID_CclsNerio_FRCProperty, &CLSID_CclsNerio_FRCMonitor})
        EXPECT_FALSE(KeyExists(ClassKey(*clsid)));
    ASSERT_EQ(module->unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(m_TypeLibKey));
    EXPECT_TRUE(module->unloadWhenIdle(std::chrono::seconds(5)));
}

TEST_F(NerioModuleLibrary, EachObjectAnswersAndShowsTheModulesAboutBox) {
    auto module = kvo::station::Module::load(KVO_NERIO_MODULE);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->registerServer(), S_OK);
    const struct {
        const char* name;
        const CLSID* clsid;
        const IID* iid;
    } objects[] = {
        {"FRC", &CLSID_CclsNerio_FRC, &IID_IFRC},
        {"FRCMonitor", &CLSID_CclsNerio_FRCMonitor, &IID_IMonitor},
        {"FRCProperty", &CLSID_CclsNerio_FRCProperty, &IID_IFRCProperty},
    };
    for (const auto& o : objects) {
        SCOPED_TRACE(o.name);
        IUnknown* object = nullptr;
        ASSERT_EQ(module->createInstance(*o.clsid, *o.iid, &object), S_OK);
        ASSERT_NE(object, nullptr);
        // About is the first method after IUnknown in all three interfaces.
        auto about = [&]() -> HRESULT {
            if (o.iid == &IID_IFRC) return static_cast<IFRC*>(static_cast<void*>(object))->About();
            if (o.iid == &IID_IFRCProperty) return static_cast<IFRCProperty*>(static_cast<void*>(object))->About();
            return static_cast<IMonitor*>(static_cast<void*>(object))->About();
        };
        EXPECT_TRUE(AboutBoxShows(about, {L"www.nerio-collectors.example", L"Nerio"}));
        object->Release();
    }
    ASSERT_EQ(module->unregisterServer(), S_OK);
    EXPECT_TRUE(module->unloadWhenIdle(std::chrono::seconds(5)));
}

}  // namespace
