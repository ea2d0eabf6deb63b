// The file-backed registry: API semantics, persistence, sharing between
// processes, and the hive file parser.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
namespace reg = kvo::win::registry;

namespace {

std::vector<BYTE> sz(const std::wstring& s) {
    std::vector<BYTE> d((s.size() + 1) * sizeof(wchar_t));
    std::memcpy(d.data(), s.c_str(), d.size());
    return d;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path makeTempDir() {
    char tmpl[] = "/tmp/kvo-win-reg-XXXXXX";
    if (!mkdtemp(tmpl)) return {};
    return tmpl;
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        kvo::win::setSetting("KVO_REGISTRY_DIR", dir.string());
        baseline = reg::openKeyCount();
    }
    void TearDown() override {
        EXPECT_EQ(reg::openKeyCount(), baseline) << "key handles left open";
        kvo::win::setSetting("KVO_REGISTRY_DIR", std::nullopt);
        fs::remove_all(dir);
    }
    HKEY create(HKEY root, const wchar_t* path, DWORD* disposition = nullptr) {
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k,
                                  disposition),
                  ERROR_SUCCESS)
            << kvo::win::toUtf8(path);
        return k;
    }
    fs::path dir;
    std::size_t baseline = 0;
};

}  // namespace

TEST_F(Registry, CreateOpenSetQuery) {
    DWORD disp = 0;
    HKEY k = create(HKEY_CLASSES_ROOT, L"TypeLib\\{00000000-1111-2222-3333-444444444444}\\1.0", &disp);
    EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
    HKEY again = create(HKEY_CLASSES_ROOT, L"typelib\\{00000000-1111-2222-3333-444444444444}\\1.0\\", &disp);
    EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
    RegCloseKey(again);

    auto text = sz(L"Test Library");
    ASSERT_EQ(RegSetValueExW(k, nullptr, 0, REG_SZ, text.data(), static_cast<DWORD>(text.size())), ERROR_SUCCESS);
    DWORD flags = 0x2A;
    ASSERT_EQ(RegSetValueExW(k, L"Flags", 0, REG_DWORD, reinterpret_cast<BYTE*>(&flags), 4), ERROR_SUCCESS);
    RegCloseKey(k);

    ASSERT_EQ(KEY_READ | KEY_WRITE, 0x2001Fu);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"TYPELIB\\{00000000-1111-2222-3333-444444444444}\\1.0", 0, 0x2001F, &k),
              ERROR_SUCCESS);
    // Size first, then a short buffer, then the whole value.
    DWORD type = 0, cb = 0;
    EXPECT_EQ(RegQueryValueExW(k, L"", nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(cb, text.size());
    wchar_t small[4];
    cb = sizeof small;
    EXPECT_EQ(RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(small), &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cb, text.size());
    wchar_t buf[64];
    cb = sizeof buf;
    EXPECT_EQ(RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb), ERROR_SUCCESS);
    EXPECT_STREQ(buf, L"Test Library");
    DWORD got = 0;
    cb = sizeof got;
    EXPECT_EQ(RegQueryValueExW(k, L"FLAGS", nullptr, &type, reinterpret_cast<BYTE*>(&got), &cb), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(got, 0x2Au);
    EXPECT_EQ(RegQueryValueExW(k, L"Missing", nullptr, &type, nullptr, &cb), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(k, L"Flags", nullptr, &type, reinterpret_cast<BYTE*>(&got), nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(k);

    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"TypeLib\\{nothing}", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"\\TypeLib", 0, KEY_READ, &k), ERROR_BAD_PATHNAME);
    // Hives are separate.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"TypeLib", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, EnumerateAndDelete) {
    HKEY root = create(HKEY_CURRENT_USER, L"Software\\Kvo");
    for (const wchar_t* name : {L"beta", L"Alpha", L"gamma\\Deep"}) RegCloseKey(create(root, name));
    for (const wchar_t* name : {L"z", L"a", L"m"}) {
        auto d = sz(name);
        ASSERT_EQ(RegSetValueExW(root, name, 0, REG_SZ, d.data(), static_cast<DWORD>(d.size())), ERROR_SUCCESS);
    }

    // Subkeys in case-insensitive name order with their case kept.
    std::vector<std::wstring> keys;
    wchar_t name[64];
    DWORD cch;
    for (DWORD i = 0;; ++i) {
        cch = 64;
        LONG r = RegEnumKeyExW(root, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(r, ERROR_SUCCESS);
        EXPECT_EQ(cch, std::wcslen(name));
        keys.emplace_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"Alpha", L"beta", L"gamma"}));
    cch = 3;  // "Alpha" needs 6 with the NUL
    EXPECT_EQ(RegEnumKeyExW(root, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    // Values in creation order.
    std::vector<std::wstring> values;
    for (DWORD i = 0;; ++i) {
        cch = 64;
        DWORD type = 0;
        LONG r = RegEnumValueW(root, i, name, &cch, nullptr, &type, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(r, ERROR_SUCCESS);
        EXPECT_EQ(type, REG_SZ);
        values.emplace_back(name);
    }
    EXPECT_EQ(values, (std::vector<std::wstring>{L"z", L"a", L"m"}));

    DWORD subKeys = 0, valueCount = 0, maxSub = 0, maxValueLen = 0;
    EXPECT_EQ(RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &valueCount, nullptr,
                               &maxValueLen, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(maxSub, 5u);
    EXPECT_EQ(valueCount, 3u);
    EXPECT_EQ(maxValueLen, 2 * sizeof(wchar_t));

    // A key with subkeys is refused, as Windows does (access denied).
    EXPECT_EQ(RegDeleteKeyW(root, L"gamma"), ERROR_ACCESS_DENIED);
    HKEY deep = nullptr;
    ASSERT_EQ(RegOpenKeyExW(root, L"Gamma\\deep", 0, KEY_READ, &deep), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(root, L"GAMMA\\DEEP"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(deep, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    RegCloseKey(deep);
    EXPECT_EQ(RegDeleteKeyW(root, L"gamma"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(root, L"gamma"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(root, L"A"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(root, L"a"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeW(root, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &valueCount, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys + valueCount, 0u);
    RegCloseKey(root);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Software"), ERROR_SUCCESS);
}

TEST_F(Registry, HandlesAndAccessRights) {
    HKEY k = create(HKEY_LOCAL_MACHINE, L"Kvo");
    RegCloseKey(k);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Kvo", 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD v = 1;
    EXPECT_EQ(RegSetValueExW(k, L"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExW(k, L"new", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueExW(k, L"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

    // Default-value helpers.
    EXPECT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, L"Kvo.Test\\CLSID", REG_SZ, L"{ABC}", 0), ERROR_SUCCESS);
    wchar_t buf[16];
    LONG cb = sizeof buf;
    EXPECT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, L"Kvo.Test\\CLSID", buf, &cb), ERROR_SUCCESS);
    EXPECT_STREQ(buf, L"{ABC}");
    EXPECT_EQ(cb, LONG(6 * sizeof(wchar_t)));
    cb = sizeof buf;
    EXPECT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, L"Kvo.Test", buf, &cb), ERROR_SUCCESS);  // no default: ""
    EXPECT_STREQ(buf, L"");

    // RegGetValue filters by type.
    DWORD got = 0, size = sizeof got;
    EXPECT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, L"Kvo.Test\\CLSID", nullptr, RRF_RT_REG_DWORD, nullptr, &got, &size),
              ERROR_UNSUPPORTED_TYPE);
    size = sizeof buf;
    EXPECT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, L"Kvo.Test\\CLSID", nullptr, RRF_RT_REG_SZ, nullptr, buf, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buf, L"{ABC}");
}

TEST_F(Registry, PersistsAtomicallyAndReloads) {
    HKEY k = create(HKEY_CLASSES_ROOT, L"CLSID\\{1}\\InprocServer32");
    auto path = sz(L"/opt/kvo/libmodule.so");
    ASSERT_EQ(RegSetValueExW(k, nullptr, 0, REG_SZ, path.data(), static_cast<DWORD>(path.size())), ERROR_SUCCESS);
    const BYTE odd[] = {1, 2, 3};  // string data that is not whole characters survives as it is
    ASSERT_EQ(RegSetValueExW(k, L"Odd", 0, REG_SZ, odd, 3), ERROR_SUCCESS);
    const wchar_t multi[] = L"one\0two\0";
    ASSERT_EQ(RegSetValueExW(k, L"List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi),
              ERROR_SUCCESS);
    RegCloseKey(k);

    // Only the hive file and the lock file remain: no temporary files.
    std::vector<std::string> files;
    for (auto& e : fs::directory_iterator(dir)) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".lock", "HKEY_CLASSES_ROOT.json"}));
    std::string bytes = readFile(dir / "HKEY_CLASSES_ROOT.json");
    auto tree = reg::parseHive(bytes);
    ASSERT_NE(tree->findSubkey(L"clsid"), nullptr);
    EXPECT_EQ(reg::serializeHive(*tree), bytes);

    // Pointing the registry elsewhere and back reads everything from disk again.
    fs::path other = makeTempDir();
    kvo::win::setSetting("KVO_REGISTRY_DIR", other.string());
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    kvo::win::setSetting("KVO_REGISTRY_DIR", dir.string());
    fs::remove_all(other);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"clsid\\{1}\\inprocserver32", 0, KEY_READ, &k), ERROR_SUCCESS);
    BYTE buf[256];
    DWORD type = 0, cb = sizeof buf;
    EXPECT_EQ(RegQueryValueExW(k, L"odd", nullptr, &type, buf, &cb), ERROR_SUCCESS);
    EXPECT_EQ(std::vector<BYTE>(buf, buf + cb), std::vector<BYTE>(odd, odd + 3));
    cb = sizeof buf;
    EXPECT_EQ(RegQueryValueExW(k, L"LIST", nullptr, &type, buf, &cb), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(cb, sizeof multi);
    EXPECT_EQ(std::memcmp(buf, multi, sizeof multi), 0);
    RegCloseKey(k);
}

TEST_F(Registry, ChangesOfAnotherProcessAreSeen) {
    RegCloseKey(create(HKEY_CLASSES_ROOT, L"FromParent"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HKEY k = nullptr;
        LONG r = RegCreateKeyExW(HKEY_CLASSES_ROOT, L"FromChild", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
        DWORD v = 7;
        if (r == ERROR_SUCCESS) r = RegSetValueExW(k, L"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
        _exit(r == ERROR_SUCCESS ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"FromChild", 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD v = 0, cb = 4;
    EXPECT_EQ(RegQueryValueExW(k, L"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb), ERROR_SUCCESS);
    EXPECT_EQ(v, 7u);
    RegCloseKey(k);
    // The child wrote on top of the parent's registration, not over it.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"FromParent", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
}

TEST_F(Registry, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 4, kKeys = 10;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kKeys; ++i) {
                std::wstring path = L"Threads\\T" + std::to_wstring(t) + L"\\K" + std::to_wstring(i);
                HKEY k = nullptr;
                if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                    nullptr) != ERROR_SUCCESS) {
                    ++failures[t];
                    continue;
                }
                DWORD v = static_cast<DWORD>(t * 1000 + i);
                if (RegSetValueExW(k, L"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) != ERROR_SUCCESS)
                    ++failures[t];
                RegCloseKey(k);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    auto tree = reg::parseHive(readFile(dir / "HKEY_CURRENT_USER.json"));
    const reg::Key* root = tree->findSubkey(L"Threads");
    ASSERT_NE(root, nullptr);
    int found = 0;
    for (auto& [name, t] : root->subkeys)
        for (auto& [kname, k] : t->subkeys) found += k->findValue(L"v") != nullptr;
    EXPECT_EQ(found, kThreads * kKeys);
}

TEST_F(Registry, DamagedHiveIsReportedAndKept) {
    const std::string garbage = "{\"kvo-registry\": 1, \"root\": {\"keys\": [";
    { std::ofstream(dir / "HKEY_CURRENT_USER.json", std::ios::binary) << garbage; }
    HKEY k = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &k), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_REGISTRY_CORRUPT);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("HKEY_CURRENT_USER.json"), std::string::npos);
    EXPECT_EQ(readFile(dir / "HKEY_CURRENT_USER.json"), garbage);
    // The other hives are unaffected.
    RegCloseKey(create(HKEY_LOCAL_MACHINE, L"Fine"));
}

TEST(RegistryHiveParser, RefusesMalformedHives) {
    std::string deep = "{\"kvo-registry\":1,\"root\":";
    for (int i = 0; i < 600; ++i) deep += "{\"keys\":{\"k\":";
    deep += "{}";
    for (int i = 0; i < 600; ++i) deep += "}}";
    deep += "}";
    const std::string cases[] = {
        "",
        "{",
        "[]",
        "{\"root\":{}}",
        "{\"kvo-registry\":2,\"root\":{}}",
        "{\"kvo-registry\":1}",
        "{\"kvo-registry\":1,\"root\":{},\"extra\":0}",
        "{\"kvo-registry\":1,\"root\":{\"values\":{}}}",
        "{\"kvo-registry\":1,\"root\":{\"values\":[{\"name\":\"a\",\"type\":\"REG_FOO\",\"hex\":\"\"}]}}",
        "{\"kvo-registry\":1,\"root\":{\"values\":[{\"name\":\"a\",\"type\":\"REG_DWORD\",\"data\":4294967296}]}}",
        "{\"kvo-registry\":1,\"root\":{\"values\":[{\"name\":\"a\",\"type\":\"REG_DWORD\",\"data\":-1}]}}",
        "{\"kvo-registry\":1,\"root\":{\"values\":[{\"name\":\"a\",\"type\":\"REG_BINARY\",\"hex\":\"abc\"}]}}",
        "{\"kvo-registry\":1,\"root\":{\"values\":[{\"name\":\"a\",\"type\":\"REG_BINARY\",\"hex\":\"zz\"}]}}",
        "{\"kvo-registry\":1,\"root\":{\"values\":[{\"name\":\"a\",\"type\":\"REG_BINARY\",\"data\":\"x\"}]}}",
        "{\"kvo-registry\":1,\"root\":{\"values\":[{\"name\":\"a\",\"type\":\"REG_SZ\",\"data\":\"x\",\"hex\":\"\"}]}}",
        "{\"kvo-registry\":1,\"root\":{\"values\":[{\"name\":\"a\",\"type\":1,\"hex\":\"\"},"
        "{\"name\":\"A\",\"type\":1,\"hex\":\"\"}]}}",
        "{\"kvo-registry\":1,\"root\":{\"keys\":{\"Key\":{},\"KEY\":{}}}}",
        "{\"kvo-registry\":1,\"root\":{\"keys\":{\"a\\\\b\":{}}}}",
        "{\"kvo-registry\":1,\"root\":{\"keys\":{\"\":{}}}}",
        "{\"kvo-registry\":1,\"root\":{\"values\":[{\"name\":\"a\",\"type\":\"REG_MULTI_SZ\",\"data\":[\"\"]}]}}",
        deep,
    };
    for (auto& c : cases) EXPECT_THROW(reg::parseHive(c), reg::ParseError) << c.substr(0, 120);
}

TEST(RegistryHiveParser, RoundTripsEveryValueForm) {
    const std::string hive =
        "{\"kvo-registry\":1,\"root\":{\"values\":["
        "{\"name\":\"\",\"type\":\"REG_SZ\",\"data\":\"\xC5\x98 text\"},"
        "{\"name\":\"e\",\"type\":\"REG_EXPAND_SZ\",\"data\":\"%PATH%\"},"
        "{\"name\":\"d\",\"type\":\"REG_DWORD\",\"data\":4294967295},"
        "{\"name\":\"q\",\"type\":\"REG_QWORD\",\"data\":18446744073709551615},"
        "{\"name\":\"m\",\"type\":\"REG_MULTI_SZ\",\"data\":[\"a\",\"b\"]},"
        "{\"name\":\"empty\",\"type\":\"REG_MULTI_SZ\",\"data\":[]},"
        "{\"name\":\"b\",\"type\":\"REG_BINARY\",\"hex\":\"00ff10\"},"
        "{\"name\":\"odd\",\"type\":\"REG_SZ\",\"hex\":\"010203\"},"
        "{\"name\":\"custom\",\"type\":12345,\"hex\":\"\"}"
        "],\"keys\":{\"Child\":{\"keys\":{\"Grand\":{}}}}}}";
    auto tree = reg::parseHive(hive);
    ASSERT_EQ(tree->values.size(), 9u);
    EXPECT_EQ(tree->values[3].data, std::vector<BYTE>(8, 0xFF));
    EXPECT_EQ(tree->values[4].data.size(), 5 * sizeof(wchar_t));  // "a\0b\0\0"
    EXPECT_EQ(tree->values[8].type, 12345u);
    ASSERT_NE(tree->findSubkey(L"CHILD"), nullptr);
    EXPECT_EQ(tree->findSubkey(L"child")->name, L"Child");
    std::string once = reg::serializeHive(*tree);
    std::string twice = reg::serializeHive(*reg::parseHive(once));
    EXPECT_EQ(once, twice);
}
