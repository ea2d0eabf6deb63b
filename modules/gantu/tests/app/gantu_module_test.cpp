// The built Gantu library as the station meets it: loaded, registered in a
// registry of the test's own (the type library with the station's marks,
// no class keys), asked for each of its three objects by class identifier,
// and device 1 attached through the pump object with its channels, whose
// names, method and configuration come back through the object; then
// unregistered and unloaded.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "GantuClassIds.h"
#include "KeyNode.h"
#include "KvoVakuGantu_h.h"
#include "TypeLibMarks.h"
#include "kvo/station/module.h"
#include "kvo/win/settings.h"

namespace {

// Gives each test a registry directory of its own inside a fresh temporary folder and removes both
// afterwards. SetUp has to run before a module registers, because the KVO_REGISTRY_DIR setting
// decides where the keys go. The static helpers then read HKEY_CLASSES_ROOT directly, so a test
// compares what registration left there with what it expects, without asking the module itself.
class GantuModuleLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the pattern must be a writable
        // string, and m_Folder is taken from it only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "kvo-gantu-app-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        kvo::win::setSetting("KVO_REGISTRY_DIR", (m_Folder / "registry").string());
        m_TypeLibKey = std::wstring(kvo::sdk::TypeLibKeyPath(LIBID_LibVakuGantu));
    }
    void TearDown() override {
        // The setting is withdrawn before the folder goes, so that nothing later in the process is
        // pointed at a deleted directory.
        kvo::win::setSetting("KVO_REGISTRY_DIR", std::nullopt);
        // With an error code, remove_all reports a failure without throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(m_Folder, ec);
    }
    static bool KeyExists(const std::wstring& path) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    static std::wstring DefaultValue(const std::wstring& path) {
        wchar_t buffer[64] = {};
        LONG size = sizeof(buffer);
        if (RegQueryValueW(HKEY_CLASSES_ROOT, path.c_str(), buffer, &size) != ERROR_SUCCESS) return L"<none>";
        return buffer;
    }
    static std::wstring ClassKey(const CLSID& clsid) {
        LPOLESTR text = nullptr;
        StringFromCLSID(clsid, &text);
        // The text is copied before the COM allocation is freed. If the conversion gave no text,
        // the bare CLSID prefix remains.
        std::wstring key = std::wstring(L"CLSID\\") + (text ? text : L"");
        CoTaskMemFree(text);
        return key;
    }
    static std::wstring ChannelName(ILC* pump, LONG channel) {
        BSTR name = nullptr;
        EXPECT_EQ(pump->GetChannelName(1, channel, &name), S_OK);
        // The caller owns the returned BSTR, so it is copied and then freed; SysFreeString accepts
        // null.
        std::wstring text = name ? name : L"";
        SysFreeString(name);
        return text;
    }

    std::filesystem::path m_Folder;
    std::wstring m_TypeLibKey;
};

TEST_F(GantuModuleLibrary, RegistersItsTypeLibraryWithTheStationsMarksAndNoClassKeys) {
    EXPECT_TRUE(IsEqualGUID(CLSID_CclsGantu_LC, GANTU_CLSID_LC)) << "the coclass is the pump channel kind";
    auto module = kvo::station::Module::load(KVO_GANTU_MODULE);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->registerServer(), S_OK);
    EXPECT_TRUE(KeyExists(m_TypeLibKey + L"\\1.0"));
    EXPECT_EQ(DefaultValue(m_TypeLibKey + L"\\CONTROLLER"), L"SDK");
    EXPECT_EQ(DefaultValue(m_TypeLibKey + L"\\Kvo"), L"Control");
    for (const CLSID* clsid : {&CLSID_CclsGantu_LC, &CLSID_CclsGantu_LCProperty, &CLSID_CclsGantu_LCMonitor})
        EXPECT_FALSE(KeyExists(ClassKey(*clsid)));
    ASSERT_EQ(module->unregisterServer(), S_OK);
    // Unregistering must take the whole type library key away, marks and version included, and not
    // just the values under it.
    EXPECT_FALSE(KeyExists(m_TypeLibKey));
    EXPECT_TRUE(module->unloadWhenIdle(std::chrono::seconds(5)));
}

TEST_F(GantuModuleLibrary, AnswersForEachOfItsObjectsAndAttachesThePump) {
    auto module = kvo::station::Module::load(KVO_GANTU_MODULE);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->registerServer(), S_OK);
    const struct {
        const char* name;
        const CLSID* clsid;
        const IID* iid;
    } objects[] = {
        {"LC", &CLSID_CclsGantu_LC, &IID_ILC},
        {"LCProperty", &CLSID_CclsGantu_LCProperty, &IID_ILCProperty},
        {"LCMonitor", &CLSID_CclsGantu_LCMonitor, &IID_IMonitor},
    };
    for (const auto& o : objects) {
        SCOPED_TRACE(o.name);
        IUnknown* object = nullptr;
        ASSERT_EQ(module->createInstance(*o.clsid, *o.iid, &object), S_OK);
        ASSERT_NE(object, nullptr);
        // Each object is released within its own round, so none of these references is left when
        // the module is asked to unload.
        object->Release();
    }

    ILC* pump = nullptr;
    ASSERT_EQ(module->createInstance(CLSID_CclsGantu_LC, IID_ILC, &pump), S_OK);
    double flow = 0.0;
    EXPECT_EQ(pump->GetFlow(1, 0, &flow, nullptr), E_INVALIDARG) << "no device yet";
    ASSERT_EQ(pump->AddDev(1, -1), S_OK);
    LONG channels = 0;
    EXPECT_EQ(pump->get_ChannelCount(1, &channels), S_OK);
    EXPECT_EQ(channels, 4) << "four solvent channels by default";
    // Each channel is named after the pump and its solvent.
    for (LONG channel = 0; channel < channels; ++channel)
        EXPECT_EQ(ChannelName(pump, channel), std::wstring(L"Gantu - ") + wchar_t(L'A' + channel));
    EXPECT_EQ(pump->CanLoadGradient(1, 0), E_FAIL) << "the pump runs the station's gradient only";

    // The node travels as a BYTE pointer, so test and module must agree on the layout of CKeyNode.
    CKeyNode method(L"Method");
    LONG count = -1;
    EXPECT_EQ(pump->GetMethod(1, 0, reinterpret_cast<BYTE*>(&method), &count, 0), S_OK);
    EXPECT_GT(method.GetChildCount(), 0) << "the gradient and the pump's part";
    CKeyNode config(L"Config");
    // The earlier call was given the address of count, so it is set again before reuse.
    count = -1;
    EXPECT_EQ(pump->GetConfig(1, reinterpret_cast<BYTE*>(&config), &count), S_OK);
    EXPECT_NE(config.FindChild(L"RWConfig"), nullptr);

    // Teardown runs in this order: detach the device, drop the last pump reference, and only then
    // wait up to five seconds for the module to unload.
    EXPECT_EQ(pump->DelDev(1), S_OK);
    pump->Release();
    EXPECT_TRUE(module->unloadWhenIdle(std::chrono::seconds(5)));
}

}  // namespace
