// A module library's app test as the station meets the library: a registry
// of the test's own in a fresh folder, and what registration leaves in it
// (keys, default values, a class's key, the type library's key), and
// whether an object's About shows the module's about box. Work from the
// test's thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TypeLibMarks.h"
#include "kvo/user/drive.h"
#include "kvo/win/settings.h"

class ModuleLibraryFixture : public ::testing::Test {
protected:
    explicit ModuleLibraryFixture(const GUID& libid) : m_TypeLibKey(kvo::sdk::TypeLibKeyPath(libid)) {}

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvo-module-app-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        kvo::win::setSetting("KVO_REGISTRY_DIR", (m_Folder / "registry").string());
    }
    void TearDown() override {
        kvo::win::setSetting("KVO_REGISTRY_DIR", std::nullopt);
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
        std::wstring key = std::wstring(L"CLSID\\") + (text ? text : L"");
        CoTaskMemFree(text);
        return key;
    }

    // Whether `about` succeeds by showing one box holding every text.
    static bool AboutBoxShows(const std::function<HRESULT()>& about, const std::vector<std::wstring>& texts) {
        bool shown = false;
        kvo::user::drive::Script script;
        script.dialog([&](HWND dialog) {
            shown = true;
            for (const std::wstring& text : texts)
                shown = shown && kvo::user::drive::findByText(dialog, text.c_str()) != nullptr;
            ::EndDialog(dialog, IDOK);
        });
        const HRESULT hr = about();
        return hr == S_OK && script.finished() && shown;
    }

    std::filesystem::path m_Folder;
    std::wstring m_TypeLibKey;
};
