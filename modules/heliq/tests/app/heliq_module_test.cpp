// The built Heliq library as the station meets it: loaded, registered in a
// registry of the test's own (the type library with the station's marks,
// no class keys), asked for each of its three objects by class identifier,
// each object's About showing the module's about box, and device 1 attached
// through the thermostat object with its one thermostat, whose method comes
// back through the object; then unregistered and unloaded.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "HeliqClassIds.h"
#include "KeyNode.h"
#include "KvoVakuHeliq_h.h"
#include "TypeLibMarks.h"
#include "kvo/station/module.h"
#include "kvo/user/drive.h"
#include "kvo/win/settings.h"

namespace {

// Points the registry at a fresh temporary folder for each test, so registering the library leaves
// the machine's registry alone and no test sees another's keys.
class HeliqModuleLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, which is why the pattern is a
        // changeable string and is read again afterwards. The registry setting has to be in place
        // before the module registers.
        std::string pattern = (std::filesystem::temp_directory_path() / "kvo-heliq-app-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        kvo::win::setSetting("KVO_REGISTRY_DIR", (m_Folder / "registry").string());
        m_TypeLibKey = std::wstring(kvo::sdk::TypeLibKeyPath(LIBID_LibVakuHeliq));
    }
    void TearDown() override {
        // The setting is taken back before its folder goes. Removal uses the error code form, so a
        // file that can't be deleted does not throw out of the teardown.
        kvo::win::setSetting("KVO_REGISTRY_DIR", std::nullopt);
        std::error_code ec;
        std::filesystem::remove_all(m_Folder, ec);
    }
    // Every failure to open the key counts as absent, not just a missing key.
    static bool HeliqKeyExists(const std::wstring& path) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    static std::wstring HeliqDefaultValue(const std::wstring& path) {
        wchar_t buffer[64] = {};
        LONG size = sizeof(buffer);
        if (RegQueryValueW(HKEY_CLASSES_ROOT, path.c_str(), buffer, &size) != ERROR_SUCCESS) return L"<none>";
        return buffer;
    }
    static std::wstring HeliqClassKey(const CLSID& clsid) {
        LPOLESTR text = nullptr;
        // StringFromCLSID allocates the text and the caller must free it with CoTaskMemFree, so it
        // is copied into the key first. The result has the form CLSID\{...}.
        StringFromCLSID(clsid, &text);
        std::wstring key = std::wstring(L"CLSID\\") + (text ? text : L"");
        CoTaskMemFree(text);
        return key;
    }

    std::filesystem::path m_Folder;
    std::wstring m_TypeLibKey;
};

TEST_F(HeliqModuleLibrary, RegistersItsTypeLibraryWithTheStationsMarksAndNoClassKeys) {
    EXPECT_TRUE(IsEqualGUID(CLSID_CclsHeliq_Thermostat, HELIQ_CLSID_THERMOSTAT)) << "the coclass is the kind";
    auto module = kvo::station::Module::load(KVO_HELIQ_MODULE);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->registerServer(), S_OK);
    EXPECT_TRUE(HeliqKeyExists(m_TypeLibKey + L"\\1.0"));
    EXPECT_EQ(HeliqDefaultValue(m_TypeLibKey + L"\\CONTROLLER"), L"SDK");
    EXPECT_EQ(HeliqDefaultValue(m_TypeLibKey + L"\\Kvo"), L"Control");
    for (const CLSID* clsid :
         {&CLSID_CclsHeliq_Thermostat, &CLSID_CclsHeliq_ThermostatProperty, &CLSID_CclsHeliq_ThermostatMonitor})
        EXPECT_FALSE(HeliqKeyExists(HeliqClassKey(*clsid)));
    // Unregistering must take away the whole type library key with the marks below it, not just
    // the version key.
    ASSERT_EQ(module->unregisterServer(), S_OK);
    EXPECT_FALSE(HeliqKeyExists(m_TypeLibKey));
    // Waits up to five seconds for the library to become idle. It can do so only if no object made
    // from it is still held, so a leaked reference shows up here.
    EXPECT_TRUE(module->unloadWhenIdle(std::chrono::seconds(5)));
}

TEST_F(HeliqModuleLibrary, AnswersForEachOfItsObjectsAndAttachesTheThermostat) {
    auto module = kvo::station::Module::load(KVO_HELIQ_MODULE);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->registerServer(), S_OK);
    // The interface pointers are compared by address further down, so the table must hold the
    // addresses of the IID constants themselves.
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
        bool shown = false;
        kvo::user::drive::Script script;
        // The script has to be ready before About is called: the box is modal, and About returns
        // only once the handler has ended the dialog.
        script.dialog([&](HWND dialog) {
            shown = kvo::user::drive::findByText(dialog, L"www.heliq-instruments.example") != nullptr &&
                    kvo::user::drive::findByText(dialog, L"Heliq") != nullptr;
            ::EndDialog(dialog, IDOK);
        });
        // About is the first method after IUnknown in all three interfaces.
        HRESULT hr = E_FAIL;
        // The object was created for exactly this interface, so the pointer already is one, though
        // typed as IUnknown. Going through void keeps the address unchanged.
        if (o.iid == &IID_IThermostat) hr = static_cast<IThermostat*>(static_cast<void*>(object))->About();
        if (o.iid == &IID_IThermostatProperty)
            hr = static_cast<IThermostatProperty*>(static_cast<void*>(object))->About();
        if (o.iid == &IID_IMonitor) hr = static_cast<IMonitor*>(static_cast<void*>(object))->About();
        EXPECT_EQ(hr, S_OK);
        // Shows that the dialog really came up. An About that returned S_OK without showing a box
        // would leave the script unfinished.
        EXPECT_TRUE(script.finished());
        EXPECT_TRUE(shown);
        object->Release();
    }

    IThermostat* thermostat = nullptr;
    ASSERT_EQ(module->createInstance(CLSID_CclsHeliq_Thermostat, IID_IThermostat, &thermostat), S_OK);
    // The device must be attached before its channels or its method can be asked for. It is
    // deleted and the object released before the unload, which would otherwise wait in vain.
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
