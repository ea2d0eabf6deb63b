// Helpers shared by the COM and ATL tests: a private registry folder and
// small registry readers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "kvo/win/registry.h"
#include "kvo/win/settings.h"

namespace kvo::test {

// Points the registry at a fresh temporary folder for the lifetime of the object.
class TempRegistry {
public:
    TempRegistry() {
        // mkdtemp rewrites the six trailing X characters in place, so it needs a writable copy
        // with its own terminator.
        std::string pattern = (std::filesystem::temp_directory_path() / "kvo-com-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        char* dir = mkdtemp(buf.data());
        // When no folder could be made, m_dir stays empty and the destructor then has nothing to
        // remove.
        if (dir) m_dir = dir;
        kvo::win::setSetting("KVO_REGISTRY_DIR", m_dir);
    }
    ~TempRegistry() {
        // The setting is cleared before the folder is deleted, so no registry call is pointed at a
        // folder that is going away.
        kvo::win::setSetting("KVO_REGISTRY_DIR", std::nullopt);
        // The error_code overload reports failure instead of throwing, and an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }
    // A copy would delete the same folder twice and clear the setting while the other object still
    // relies on it.
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

private:
    std::string m_dir;
};

inline bool keyExists(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

inline bool createKey(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

struct RawValue {
    DWORD type = 0;
    std::vector<BYTE> data;
};

// The first query passes no buffer and learns the type and size, the second fetches the bytes. A
// missing key or value gives nullopt, and a null name reads the key's default value.
inline std::optional<RawValue> readValue(HKEY root, const std::wstring& path, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    RawValue v;
    DWORD size = 0;
    std::optional<RawValue> out;
    if (RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
        v.data.resize(size);
        if (RegQueryValueExW(key, name, nullptr, &v.type, v.data.data(), &size) == ERROR_SUCCESS) {
            // The second query writes back the byte count it delivered, so the buffer is cut to
            // that.
            v.data.resize(size);
            out = v;
        }
    }
    RegCloseKey(key);
    return out;
}

// A missing value and one of another type both give nullopt, while a present but empty string
// gives an empty result. REG_EXPAND_SZ text comes back unexpanded.
inline std::optional<std::wstring> readString(HKEY root, const std::wstring& path, const wchar_t* name = nullptr) {
    auto v = readValue(root, path, name);
    if (!v || (v->type != REG_SZ && v->type != REG_EXPAND_SZ)) return std::nullopt;
    std::wstring s(reinterpret_cast<const wchar_t*>(v->data.data()), v->data.size() / sizeof(wchar_t));
    while (!s.empty() && s.back() == L'\0') s.pop_back();
    return s;
}

}  // namespace kvo::test
