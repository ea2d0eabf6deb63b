// The built OrvexDAD library as the station meets it: loaded, registered,
// asked for each of its six objects by class identifier, and device 1
// attached through the channel detector's object, whose channels, default
// method, a channel's rate and the configuration come back through it; then
// unloaded.
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "KeyNode.h"
#include "KvoVakuOrvexDAD_h.h"
#include "kvo/station/module.h"

namespace {

TEST(OrvexDADModuleLibrary, AnswersForEachOfItsObjectsAndAttachesADevice) {
    auto module = kvo::station::Module::load(KVO_ORVEXDAD_MODULE);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->registerServer(), S_OK);
    const struct {
        const char* name;
        const CLSID* clsid;
        const IID* iid;
    } objects[] = {
        {"Detector", &CLSID_CclsOrvexDAD_Detector, &IID_IDetector},
        {"DetectorProperty", &CLSID_CclsOrvexDAD_DetectorProperty, &IID_IUnknown},
        {"DetectorMonitor", &CLSID_CclsOrvexDAD_DetectorMonitor, &IID_IMonitor},
        {"PDADetector", &CLSID_CclsOrvexDAD_PDADetector, &IID_IPDA},
        {"PDADetectorProperty", &CLSID_CclsOrvexDAD_PDADetectorProperty, &IID_IPDAProperty},
        {"PDADetectorMonitor", &CLSID_CclsOrvexDAD_PDADetectorMonitor, &IID_IMonitor},
    };
    for (const auto& o : objects) {
        SCOPED_TRACE(o.name);
        IUnknown* object = nullptr;
        ASSERT_EQ(module->createInstance(*o.clsid, *o.iid, &object), S_OK);
        ASSERT_NE(object, nullptr);
        object->Release();
    }

    IDetector* detector = nullptr;
    ASSERT_EQ(module->createInstance(CLSID_CclsOrvexDAD_Detector, IID_IDetector, &detector), S_OK);
    ASSERT_EQ(detector->AddDev(1, -1), S_OK);
    LONG channels = 0;
    EXPECT_EQ(detector->get_ChannelCount(1, &channels), S_OK);
    EXPECT_EQ(channels, 4) << "channels A to D by default";
    CKeyNode method(L"Method");
    LONG count = -1;
    EXPECT_EQ(detector->GetMethod(1, 0, reinterpret_cast<BYTE*>(&method), &count), S_OK);
    EXPECT_NE(method.FindChild(L"WavelengthA"), nullptr) << "the module's shared method part";
    CKeyNode config(L"Config");
    count = -1;
    EXPECT_EQ(detector->GetConfig(1, reinterpret_cast<BYTE*>(&config), &count), S_OK);
    EXPECT_NE(config.FindChild(L"RWConfig"), nullptr);
    // A channel call reaches the channel: the object looks it up as the
    // point-buffer subdevice it is.
    DOUBLE rate = 0;
    EXPECT_EQ(detector->GetRate(1, 0, &rate), S_OK);
    EXPECT_GT(rate, 0.0);
    EXPECT_EQ(detector->DelDev(1), S_OK);
    detector->Release();
    EXPECT_TRUE(module->unloadWhenIdle(std::chrono::seconds(5)));
}

}  // namespace
