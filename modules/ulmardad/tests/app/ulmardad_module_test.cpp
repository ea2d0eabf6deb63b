// The built UlmarDAD library as the station meets it: loaded, registered in a
// registry of the test's own (the type library with the station's marks, no
// class keys), asked for each of its objects by class identifier, each
// object's About showing the module's about box, and device 1 attached
// through the detector object with the channels of the configured model;
// then unregistered and unloaded.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../sdk/tests/support/module_library_fixture.h"
#include "KeyNode.h"
#include "KvoVakuUlmarDAD_h.h"
#include "UlmarDADClassIds.h"
#include "kvo/station/module.h"

namespace {

class UlmarDADModuleLibrary : public ModuleLibraryFixture {
protected:
    UlmarDADModuleLibrary() : ModuleLibraryFixture(LIBID_LibVakuUlmarDAD) {}
};

struct UlmarDADModuleObject {
    const char* name;
    const CLSID* clsid;
    const IID* iid;
};

std::vector<UlmarDADModuleObject> UlmarDADModuleObjects() {
    return {
        {"Detector", &CLSID_CclsUlmarDAD_Detector, &IID_IDetector},
        {"DetectorProperty", &CLSID_CclsUlmarDAD_DetectorProperty, &IID_IDetectorProperty},
        {"DetectorMonitor", &CLSID_CclsUlmarDAD_DetectorMonitor, &IID_IMonitor},
    };
}

TEST_F(UlmarDADModuleLibrary, RegistersItsTypeLibraryWithTheStationsMarksAndNoClassKeys) {
    EXPECT_TRUE(IsEqualGUID(CLSID_CclsUlmarDAD_Detector, ULMARDAD_CLSID_DETECTOR)) << "the coclass is the kind";
    auto module = kvo::station::Module::load(KVO_ULMARDAD_MODULE);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->registerServer(), S_OK);
    EXPECT_TRUE(KeyExists(m_TypeLibKey + L"\\1.0"));
    EXPECT_EQ(DefaultValue(m_TypeLibKey + L"\\CONTROLLER"), L"SDK");
    EXPECT_EQ(DefaultValue(m_TypeLibKey + L"\\Kvo"), L"Control");
    for (const CLSID* clsid : {&CLSID_CclsUlmarDAD_Detector, &CLSID_CclsUlmarDAD_DetectorProperty,
                               &CLSID_CclsUlmarDAD_DetectorMonitor})
        EXPECT_FALSE(KeyExists(ClassKey(*clsid)));
    ASSERT_EQ(module->unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(m_TypeLibKey));
    EXPECT_TRUE(module->unloadWhenIdle(std::chrono::seconds(5)));
}

TEST_F(UlmarDADModuleLibrary, AnswersForEachOfItsObjectsAndAttachesTheChannels) {
    auto module = kvo::station::Module::load(KVO_ULMARDAD_MODULE);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->registerServer(), S_OK);
    // Each object's About is the module's about box, with the module's texts
    // from the library's own resources.
    for (const auto& o : UlmarDADModuleObjects()) {
        SCOPED_TRACE(o.name);
        IUnknown* object = nullptr;
        ASSERT_EQ(module->createInstance(*o.clsid, *o.iid, &object), S_OK);
        ASSERT_NE(object, nullptr);
        // About is the first method after IUnknown in all three interfaces.
        auto about = [&]() -> HRESULT {
            if (o.iid == &IID_IDetector) return static_cast<IDetector*>(static_cast<void*>(object))->About();
            if (o.iid == &IID_IDetectorProperty)
                return static_cast<IDetectorProperty*>(static_cast<void*>(object))->About();
            return static_cast<IMonitor*>(static_cast<void*>(object))->About();
        };
        EXPECT_TRUE(AboutBoxShows(about, {L"www.ulmardad-instruments.example", L"UlmarDAD"}));
        object->Release();
    }

    // Model A, the user configuration's default, has four channels.
    IDetector* detector = nullptr;
    ASSERT_EQ(module->createInstance(CLSID_CclsUlmarDAD_Detector, IID_IDetector, &detector), S_OK);
    ASSERT_EQ(detector->AddDev(1, -1), S_OK);
    LONG channels = 0;
    EXPECT_EQ(detector->get_ChannelCount(1, &channels), S_OK);
    EXPECT_EQ(channels, 4);
    BYTE type = 0;
    EXPECT_EQ(detector->GetType(1, 3, &type), S_OK);
    EXPECT_EQ(type, 1);
    CKeyNode method(L"Method");
    LONG count = -1;
    EXPECT_EQ(detector->GetMethod(1, 0, reinterpret_cast<BYTE*>(&method), &count), S_OK);
    EXPECT_EQ(detector->DelDev(1), S_OK);
    detector->Release();
    EXPECT_TRUE(module->unloadWhenIdle(std::chrono::seconds(5)));
}

}  // namespace
