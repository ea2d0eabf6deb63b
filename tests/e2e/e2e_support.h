// Shared pieces of the end-to-end tests: the fixture paths, a fresh
// registry folder per test, and reading registry values back.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include "kvo/station/text.h"
#include "kvo/win/module.h"
#include "kvo/win/settings.h"
#include "process.h"

namespace kvo::e2e {

inline const std::string kStation = KVO_STATION_PROGRAM;
inline const std::string kTestServer = KVO_TEST_SERVER;
inline const std::string kTestRegistrar = KVO_TEST_REGISTRAR;
inline const std::string kTestStateA = KVO_TEST_STATE_A;
inline const std::string kTestStateB = KVO_TEST_STATE_B;

// Every test gets its own registry; the station program run as a child
// uses the same folder.
class E2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvo-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_registry = (m_folder / "registry").string();
        kvo::win::setSetting("KVO_REGISTRY_DIR", m_registry);
    }
    void TearDown() override {
        kvo::win::setSetting("KVO_REGISTRY_DIR", std::nullopt);
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    ProcessResult station(std::vector<std::string> args) {
        args.insert(args.begin(), kStation);
        ProcessResult result = runProcess(args, {{"KVO_REGISTRY_DIR", m_registry}});
        EXPECT_FALSE(result.timedOut) << "station did not finish";
        return result;
    }

    std::filesystem::path m_folder;
    std::string m_registry;
};

inline bool keyExists(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A string value (default value when name is null); nullopt when the key or
// value is missing.
inline std::optional<std::wstring> stringValue(HKEY root, const std::wstring& path, const wchar_t* name = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    wchar_t buffer[1024] = {};
    DWORD type = 0;
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    const LSTATUS rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    std::wstring value(buffer, size / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return value;
}

inline std::wstring guidText(REFGUID guid) { return kvo::win::guidToString(guid); }

inline std::wstring bstrText(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

}  // namespace kvo::e2e
