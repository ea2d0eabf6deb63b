// The registry's read calls over any hive the parser accepts: the hive is
// put in place as HKEY_CLASSES_ROOT's file, and every key is walked the way
// a host walks registrations. What enumeration and RegQueryInfoKey report
// must open and query back alike, string reads come back terminated, no
// handle stays open, and the walk takes time linear in the keys walked
// (every call looks at the hive file, so the budget is per key, not per
// byte).
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "input_time_limit.h"
#include "kvo/win/registry.h"
#include "kvo/win/settings.h"

namespace {

namespace reg = kvo::win::registry;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

const std::string& folder() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/kvo-registry-fuzz-XXXXXX";
        check(::mkdtemp(tmpl) != nullptr);
        kvo::win::setSetting("KVO_REGISTRY_DIR", tmpl);
        return std::string(tmpl);
    }();
    return dir;
}

// A new file under the hive's name each time (a new inode), so that the
// registry reads it again.
void placeHive(std::string_view bytes) {
    std::string temp = folder() + "/incoming", path = folder() + "/HKEY_CLASSES_ROOT.json";
    FILE* f = std::fopen(temp.c_str(), "wb");
    check(f != nullptr);
    check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    check(std::fclose(f) == 0);
    check(std::rename(temp.c_str(), path.c_str()) == 0);
}

std::size_t g_keysLeft = 0;

void walk(HKEY key, int depth) {
    if (g_keysLeft == 0 || depth > static_cast<int>(reg::kMaxKeyDepth)) return;
    --g_keysLeft;
    DWORD subkeys = 0, maxSubkey = 0, values = 0, maxName = 0, maxData = 0;
    check(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr, &values, &maxName, &maxData,
                           nullptr, nullptr) == ERROR_SUCCESS);
    std::vector<wchar_t> name(std::max(maxName, maxSubkey) + 1);
    std::vector<BYTE> data(maxData + sizeof(wchar_t)), again(maxData + sizeof(wchar_t));
    for (DWORD i = 0; i < values; ++i) {
        DWORD cch = static_cast<DWORD>(name.size()), type = 0, cb = maxData;
        check(RegEnumValueW(key, i, name.data(), &cch, nullptr, &type, data.data(), &cb) == ERROR_SUCCESS);
        check(cch <= maxName && cb <= maxData);
        DWORD type2 = 0, cb2 = maxData;
        check(RegQueryValueExW(key, name.data(), nullptr, &type2, again.data(), &cb2) == ERROR_SUCCESS);
        check(type2 == type && cb2 == cb && std::memcmp(data.data(), again.data(), cb) == 0);
        // String data come back terminated, within one more character.
        DWORD cb3 = static_cast<DWORD>(again.size());
        LONG r = RegGetValueW(key, nullptr, name.data(), RRF_RT_ANY, &type2, again.data(), &cb3);
        check(r == ERROR_SUCCESS || r == ERROR_UNSUPPORTED_TYPE);
        if (r == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)) {
            check(cb3 >= sizeof(wchar_t) && cb3 % sizeof(wchar_t) == 0);
            wchar_t last;
            std::memcpy(&last, again.data() + cb3 - sizeof(wchar_t), sizeof last);
            check(last == 0);
        }
    }
    DWORD cch = static_cast<DWORD>(name.size());
    check(RegEnumValueW(key, values, name.data(), &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS);
    for (DWORD i = 0; i < subkeys; ++i) {
        cch = static_cast<DWORD>(name.size());
        check(RegEnumKeyExW(key, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS);
        check(cch <= maxSubkey);
        HKEY sub = nullptr;
        check(RegOpenKeyExW(key, name.data(), 0, KEY_READ, &sub) == ERROR_SUCCESS);
        walk(sub, depth + 1);
        check(RegCloseKey(sub) == ERROR_SUCCESS);
    }
    cch = static_cast<DWORD>(name.size());
    check(RegEnumKeyExW(key, subkeys, name.data(), &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Damaged hives are the parser's target; here only what it accepts.
    try {
        reg::parseHive(bytes);
    } catch (const reg::ParseError&) {
        return 0;
    }
    placeHive(bytes);
    check(reg::hiveProblem(HKEY_CLASSES_ROOT).empty());  // reads the new file
    constexpr std::size_t kMaxKeys = 5000;
    // Walking 5000 keys takes well under a second of processor time.
    kvo::fuzz::WithinTimeBudget(std::chrono::milliseconds(250) + kMaxKeys * std::chrono::microseconds(500), [] {
        g_keysLeft = kMaxKeys;
        HKEY root = nullptr;
        check(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"", 0, KEY_READ, &root) == ERROR_SUCCESS);
        walk(root, 0);
        check(RegCloseKey(root) == ERROR_SUCCESS);
    });
    check(reg::openKeyCount() == 0);
    return 0;
}
