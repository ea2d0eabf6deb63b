// A model's module loaded in the test's own process with device 1 attached
// through each subdevice class that has channels at the module's default
// configuration, as the station attaches it; and the module's defaults
// (one method per class and the user configuration) read through them.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "KeyNode.h"
#include "KvoHost_h.h"
#include "kvo/base/keytree_json.h"
#include "kvo/station/models.h"
#include "kvo/station/module.h"
#include "kvo/station/text.h"

namespace kvo::e2e {

using ModuleObjects = std::vector<std::pair<std::string, IKvoBase*>>;

inline void withModuleObjects(const std::string& modulePath, const std::string& model,
                              const std::function<void(ModuleObjects&)>& use) {
    auto module = kvo::station::Module::load(modulePath);
    ASSERT_EQ(module->registerServer(), S_OK);
    const auto& profile = *kvo::station::findModelProfile(model);
    ModuleObjects objects;
    for (const auto& cls : profile.subdevices) {
        IKvoBase* object = nullptr;
        using kvo::station::SubdeviceInterface;
        const IID& iid = cls.itf == SubdeviceInterface::Detector   ? IID_IDetector
                         : cls.itf == SubdeviceInterface::Spectral ? IID_IPDA
                         : cls.itf == SubdeviceInterface::Pump     ? IID_ILC
                                                                   : IID_IKvoBase;
        ASSERT_EQ(module->createInstance(cls.clsid, iid, &object), S_OK);
        objects.emplace_back(cls.name, object);
    }
    ASSERT_EQ(objects.front().second->AddDev(1, -1), S_OK);
    ModuleObjects attached;
    for (auto& [name, object] : objects) {
        LONG count = 0;
        if (SUCCEEDED(object->get_ChannelCount(1, &count)) && count > 0) attached.emplace_back(name, object);
    }
    use(attached);
    objects.front().second->DelDev(1);
    for (auto& [name, object] : objects) object->Release();
    EXPECT_TRUE(module->unloadWhenIdle(std::chrono::seconds(5)));
}

// The module's default method (one child per class) and user configuration.
inline void moduleDefaults(const std::string& modulePath, const std::string& model, CKeyNode& methods,
                           CKeyNode& config) {
    withModuleObjects(modulePath, model, [&](ModuleObjects& objects) {
        const auto& profile = *kvo::station::findModelProfile(model);
        for (auto& [name, object] : objects) {
            LONG count = -1;
            CKeyNode* method = methods.AddChild(station::widen(name).c_str());
            // A pump channel gives its method only through ILC (made through it above).
            const bool pump = kvo::station::isPump(profile) && name == profile.subdevices.front().name;
            const HRESULT got = pump ? static_cast<ILC*>(object)->GetMethod(1, 0, reinterpret_cast<BYTE*>(method),
                                                                            &count, 0)
                                     : object->GetMethod(1, 0, reinterpret_cast<BYTE*>(method), &count);
            ASSERT_EQ(got, S_OK);
        }
        CKeyNode whole(L"Config");
        LONG count = -1;
        ASSERT_EQ(objects.front().second->GetConfig(1, reinterpret_cast<BYTE*>(&whole), &count), S_OK);
        ASSERT_NE(whole.FindChild(L"RWConfig"), nullptr);
        config.CopyFrom(whole.FindChild(L"RWConfig"));
    });
}

// The module's defaults written under `scratch` and compared with the example
// files in `examples` (with KVO_WRITE_EXAMPLES set, written there first).
// `adjust`, when given, adds to the default methods what the examples show.
inline void expectExamplesAreModuleDefaults(const std::string& modulePath, const std::string& model,
                                            const std::filesystem::path& examples,
                                            const std::filesystem::path& scratch,
                                            const std::function<void(CKeyNode& methods)>& adjust = {}) {
    namespace fs = std::filesystem;
    CKeyNode methods(L"Methods"), config(L"RWConfig");
    moduleDefaults(modulePath, model, methods, config);
    if (adjust) adjust(methods);
    fs::create_directories(scratch);
    kvo::base::saveKeyTreeFile(scratch / "method.json", methods);
    kvo::base::saveKeyTreeFile(scratch / "config.json", config);
    const bool rewrite = std::getenv("KVO_WRITE_EXAMPLES") != nullptr;
    auto read = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const char* name : {"method.json", "config.json"}) {
        if (rewrite) {
            fs::create_directories(examples);
            fs::copy_file(scratch / name, examples / name, fs::copy_options::overwrite_existing);
        }
        EXPECT_EQ(read(examples / name), read(scratch / name))
            << (examples / name).string() << " is stale; run this test with KVO_WRITE_EXAMPLES=1 to write it again";
    }
}

}  // namespace kvo::e2e
