// The built Ubra library as the station meets it: loaded, registered in a
// registry of the test's own (the type library with the station's marks, no
// class keys), asked for each of its objects by class identifier, each
// object's About showing the module's about box, and device 1 attached
// through the pump object, whose one pump answers ILC; then unregistered and
// unloaded.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../sdk/tests/support/module_library_fixture.h"
#include "KeyNode.h"
#include "KvoVakuUbra_h.h"
#include "UbraClassIds.h"
#include "kvo/station/module.h"

namespace {

struct UbraModuleObject {
    const char* name;
    const CLSID* clsid;
    const IID* iid;
};

std::vector<UbraModuleObject> UbraModuleObjects() {
    return {
        {"LC", &CLSID_CclsUbra_LC, &IID_ILC},
        {"LCMonitor", &CLSID_CclsUbra_LCMonitor, &IID_IMonitor},
        {"LCProperty", &CLSID_CclsUbra_LCProperty, &IID_ILCProperty},
    };
}

class UbraModuleLibrary : public ModuleLibraryFixture {
protected:
    UbraModuleLibrary() : ModuleLibraryFixture(LIBID_LibVakuUbra) {}
};

TEST_F(UbraModuleLibrary, RegistersItsTypeLibraryWithTheStationsMarksAndNoClassKeys) {
    EXPECT_TRUE(IsEqualGUID(CLSID_CclsUbra_LC, UBRA_CLSID_LC)) << "the coclass is the pump subdevice's kind";
    auto module = kvo::station::Module::load(KVO_UBRA_MODULE);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->registerServer(), S_OK);
    EXPECT_TRUE(KeyExists(m_TypeLibKey + L"\\1.0"));
    EXPECT_EQ(DefaultValue(m_TypeLibKey + L"\\CONTROLLER"), L"SDK");
    EXPECT_EQ(DefaultValue(m_TypeLibKey + L"\\Kvo"), L"Control");
    for (const CLSID* clsid : {&CLSID_CclsUbra_LC, &CLSID_CclsUbra_LCProperty, &CLSID_CclsUbra_LCMonitor})
        EXPECT_FALSE(KeyExists(ClassKey(*clsid)));
    ASSERT_EQ(module->unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(m_TypeLibKey));
    EXPECT_TRUE(module->unloadWhenIdle(std::chrono::seconds(5)));
}

TEST_F(UbraModuleLibrary, AnswersForEachOfItsObjectsAndAttachesThePump) {
    auto module = kvo::station::Module::load(KVO_UBRA_MODULE);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->registerServer(), S_OK);

    // Each object's About is the module's about box, with the module's texts
    // from the library's own resources.
    for (const auto& o : UbraModuleObjects()) {
        SCOPED_TRACE(o.name);
        IUnknown* object = nullptr;
        ASSERT_EQ(module->createInstance(*o.clsid, *o.iid, &object), S_OK);
        ASSERT_NE(object, nullptr);
        // About is the first method after IUnknown in all three interfaces.
        auto about = [&]() -> HRESULT {
            if (o.iid == &IID_ILC) return static_cast<ILC*>(static_cast<void*>(object))->About();
            if (o.iid == &IID_ILCProperty) return static_cast<ILCProperty*>(static_cast<void*>(object))->About();
            return static_cast<IMonitor*>(static_cast<void*>(object))->About();
        };
        EXPECT_TRUE(AboutBoxShows(about, {L"www.ubra-pumps.example", L"Ubra"}));
        object->Release();
    }

    ILC* pump = nullptr;
    ASSERT_EQ(module->createInstance(CLSID_CclsUbra_LC, IID_ILC, &pump), S_OK);
    EXPECT_EQ(pump->CanLoadGradient(1, 0), E_INVALIDARG) << "no device yet";
    ASSERT_EQ(pump->AddDev(1, -1), S_OK);
    LONG channels = 0;
    EXPECT_EQ(pump->get_ChannelCount(1, &channels), S_OK);
    EXPECT_EQ(channels, 1) << "one pump per device";
    EXPECT_EQ(pump->CanLoadGradient(1, 0), E_FAIL) << "the pump runs the station's gradient only";

    CKeyNode method(L"Method");
    LONG count = -1;
    EXPECT_EQ(pump->GetMethod(1, 0, reinterpret_cast<BYTE*>(&method), &count, 0), S_OK);
    EXPECT_GT(method.GetChildCount(), 0) << "the gradient and the pump's part";
    CKeyNode config(L"Config");
    count = -1;
    EXPECT_EQ(pump->GetConfig(1, reinterpret_cast<BYTE*>(&config), &count), S_OK);
    EXPECT_NE(config.FindChild(L"RWConfig"), nullptr);

    EXPECT_EQ(pump->DelDev(1), S_OK);
    pump->Release();
    EXPECT_TRUE(module->unloadWhenIdle(std::chrono::seconds(5)));
}

}  // namespace
