// The file-backed registry: API semantics, persistence, sharing between
// processes, and the hive file parser.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "processor_time.h"

namespace fs = std::filesystem;
namespace reg = kvo::win::registry;

namespace {

// Registry string data is passed as bytes and includes the closing NUL, hence the + 1. "Test
// Library" has 12 characters, so this gives 13 * sizeof(wchar_t) bytes, which is 52 where wchar_t
// takes four.
std::vector<BYTE> sz(const std::wstring& s) {
    std::vector<BYTE> d((s.size() + 1) * sizeof(wchar_t));
    std::memcpy(d.data(), s.c_str(), d.size());
    return d;
}

// A file that cannot be opened reads as an empty string rather than an error, so a missing hive
// shows up in the caller's comparison or as a parse error.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// mkdtemp replaces the X characters in place, so the template has to be a writable array and not a
// string literal. A failure gives an empty path, which SetUp turns into a fatal failure.
fs::path makeTempDir() {
    char tmpl[] = "/tmp/kvo-win-reg-XXXXXX";
    if (!mkdtemp(tmpl)) return {};
    return tmpl;
}

// Gives each test an empty registry folder of its own and checks that the test closed every key it
// opened. Tests therefore start without keys and may use the same names without meeting each
// other's data.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        kvo::win::setSetting("KVO_REGISTRY_DIR", dir.string());
        // Handles are compared with this count and not with zero, so keys opened before the test
        // do not count against it.
        baseline = reg::openKeyCount();
    }
    void TearDown() override {
        // TearDown also runs after a failed ASSERT. A test that stops early skips its own
        // RegCloseKey calls, so this message may only be a consequence of an earlier failure.
        EXPECT_EQ(reg::openKeyCount(), baseline) << "key handles left open";
        // The override goes before the folder does, so no later registry call is sent to a folder
        // that has been removed.
        kvo::win::setSetting("KVO_REGISTRY_DIR", std::nullopt);
        fs::remove_all(dir);
    }
    // Creates or opens a key with full access; the caller has to close it. The check is an EXPECT
    // because ASSERT needs a function returning void, so after a failure the test goes on with
    // whatever handle the call left, null at first.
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

// Takes one key from creation through writing, reopening and querying, then tries the lookups that
// have to fail. Key and value names are spelled in a different case on purpose between the steps.
TEST_F(Registry, CreateOpenSetQuery) {
    DWORD disp = 0;
    // Nothing exists yet, so the missing parent TypeLib and the GUID key are created on the way.
    // The disposition speaks of the last key in the path.
    HKEY k = create(HKEY_CLASSES_ROOT, L"TypeLib\\{00000000-1111-2222-3333-444444444444}\\1.0", &disp);
    EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
    // Another case and a trailing backslash must still lead to the same key, which the disposition
    // proves: it is opened, not created a second time.
    HKEY again = create(HKEY_CLASSES_ROOT, L"typelib\\{00000000-1111-2222-3333-444444444444}\\1.0\\", &disp);
    EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
    RegCloseKey(again);

    auto text = sz(L"Test Library");
    ASSERT_EQ(RegSetValueExW(k, nullptr, 0, REG_SZ, text.data(), static_cast<DWORD>(text.size())), ERROR_SUCCESS);
    DWORD flags = 0x2A;
    ASSERT_EQ(RegSetValueExW(k, L"Flags", 0, REG_DWORD, reinterpret_cast<BYTE*>(&flags), 4), ERROR_SUCCESS);
    RegCloseKey(k);

    // Pins the constants to the number that the next call passes as a literal, so a change to
    // either one is noticed here and not as a puzzling access error.
    ASSERT_EQ(KEY_READ | KEY_WRITE, 0x2001Fu);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"TYPELIB\\{00000000-1111-2222-3333-444444444444}\\1.0", 0, 0x2001F, &k),
              ERROR_SUCCESS);
    // Size first, then a short buffer, then the whole value.
    DWORD type = 0, cb = 0;
    // An empty name and a null name both mean the default value: it was written through nullptr
    // and is read here through L"".
    EXPECT_EQ(RegQueryValueExW(k, L"", nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(cb, text.size());
    wchar_t small[4];
    // cb goes in as the buffer's capacity and comes out as the value's size, so it is set again
    // before each read. Four characters are too few for the 13 stored, and the call answers with
    // the full size needed for a retry.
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
    // A data buffer without a size pointer leaves the call no way to know the capacity, so it has
    // to be refused instead of written to.
    EXPECT_EQ(RegQueryValueExW(k, L"Flags", nullptr, &type, reinterpret_cast<BYTE*>(&got), nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(k);

    // k still holds the handle closed above. The null check that follows shows that a failed open
    // clears the output and does not leave a stale handle in it.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"TypeLib\\{nothing}", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(k, nullptr);
    // A path is relative to its root key, so a leading backslash is a malformed path and gets a
    // different error from a key that is merely absent.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"\\TypeLib", 0, KEY_READ, &k), ERROR_BAD_PATHNAME);
    // Hives are separate.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"TypeLib", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

// Builds a small tree in deliberately unsorted order, lists it, and takes it apart again step by
// step. The later deletions depend on what the earlier ones have left.
TEST_F(Registry, EnumerateAndDelete) {
    HKEY root = create(HKEY_CURRENT_USER, L"Software\\Kvo");
    // "gamma\\Deep" also creates gamma, which gives root three direct subkeys and leaves gamma
    // with a child for the refused deletion below.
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
        // On entry cch is the capacity including the NUL, on return the length without it. Left
        // alone after "beta" it would offer room for only four characters to the next name.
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
        // Same in and out use as for the subkeys: without the reset, the one-character names would
        // shrink the capacity to 1 for the next call.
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
    // The longest subkey name is counted in characters without the NUL: "Alpha" and "gamma" both
    // have 5. The longest value data is counted in bytes with it, so "z" takes two characters'
    // worth.
    EXPECT_EQ(maxSub, 5u);
    EXPECT_EQ(valueCount, 3u);
    EXPECT_EQ(maxValueLen, 2 * sizeof(wchar_t));

    // A key with subkeys is refused, as Windows does (access denied).
    EXPECT_EQ(RegDeleteKeyW(root, L"gamma"), ERROR_ACCESS_DENIED);
    HKEY deep = nullptr;
    // This handle is held open across the deletion to show that it then reports a deleted key. It
    // still has to be closed afterwards, or the count in TearDown is off.
    ASSERT_EQ(RegOpenKeyExW(root, L"Gamma\\deep", 0, KEY_READ, &deep), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(root, L"GAMMA\\DEEP"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(deep, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    RegCloseKey(deep);
    // The same call was refused a moment ago; it succeeds now because Deep, the only child, is
    // gone.
    EXPECT_EQ(RegDeleteKeyW(root, L"gamma"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(root, L"gamma"), ERROR_FILE_NOT_FOUND);
    // Value names ignore case here too: "A" removes the value created as "a", so the next call
    // finds nothing left to delete.
    EXPECT_EQ(RegDeleteValueW(root, L"A"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(root, L"a"), ERROR_FILE_NOT_FOUND);
    // A null subkey empties the key but keeps the key itself, so root stays a valid handle and can
    // be asked for its counts, both now zero.
    EXPECT_EQ(RegDeleteTreeW(root, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &valueCount, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys + valueCount, 0u);
    RegCloseKey(root);
    // Software still contains Kvo, which was emptied but not removed, so the plain deletion is
    // refused while the tree deletion takes both.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Software"), ERROR_SUCCESS);
}

TEST_F(Registry, HandlesAndAccessRights) {
    HKEY k = create(HKEY_LOCAL_MACHINE, L"Kvo");
    RegCloseKey(k);
    // The rights belong to the handle and not to the key. The key was created with full access,
    // yet this second handle asks for reading only and must not write or create through it.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Kvo", 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD v = 1;
    EXPECT_EQ(RegSetValueExW(k, L"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExW(k, L"new", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    // Closing twice has to be recognised, not acted upon. No key is opened in between, so the old
    // handle value cannot have been given out again.
    EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueExW(k, L"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_INVALID_HANDLE);
    // Predefined roots are not opened by the caller, yet closing one is accepted and counts as
    // success.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

    // Default-value helpers.
    EXPECT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, L"Kvo.Test\\CLSID", REG_SZ, L"{ABC}", 0), ERROR_SUCCESS);
    wchar_t buf[16];
    // The older default-value calls take the size as a signed LONG, still counted in bytes.
    // "{ABC}" has 5 characters, so 6 with the NUL come back.
    LONG cb = sizeof buf;
    EXPECT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, L"Kvo.Test\\CLSID", buf, &cb), ERROR_SUCCESS);
    EXPECT_STREQ(buf, L"{ABC}");
    EXPECT_EQ(cb, LONG(6 * sizeof(wchar_t)));
    cb = sizeof buf;
    // Kvo.Test was never given a value; it exists because creating its CLSID subkey needed it as a
    // parent.
    EXPECT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, L"Kvo.Test", buf, &cb), ERROR_SUCCESS);  // no default: ""
    EXPECT_STREQ(buf, L"");

    // RegGetValue filters by type.
    DWORD got = 0, size = sizeof got;
    EXPECT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, L"Kvo.Test\\CLSID", nullptr, RRF_RT_REG_DWORD, nullptr, &got, &size),
              ERROR_UNSUPPORTED_TYPE);
    // The refused call above used the size variable for a DWORD, so it has to be set to the
    // capacity of buf before it is used again.
    size = sizeof buf;
    EXPECT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, L"Kvo.Test\\CLSID", nullptr, RRF_RT_REG_SZ, nullptr, buf, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buf, L"{ABC}");
}

// Writes three values that are easy to lose in a text format, checks what lies in the folder, then
// forces a fresh read and compares the bytes.
TEST_F(Registry, PersistsAtomicallyAndReloads) {
    HKEY k = create(HKEY_CLASSES_ROOT, L"CLSID\\{1}\\InprocServer32");
    auto path = sz(L"/opt/kvo/libmodule.so");
    ASSERT_EQ(RegSetValueExW(k, nullptr, 0, REG_SZ, path.data(), static_cast<DWORD>(path.size())), ERROR_SUCCESS);
    const BYTE odd[] = {1, 2, 3};  // string data that is not whole characters survives as it is
    ASSERT_EQ(RegSetValueExW(k, L"Odd", 0, REG_SZ, odd, 3), ERROR_SUCCESS);
    // The literal adds a NUL of its own, so sizeof covers "one\0two\0\0": 3 + 1 + 3 + 1 + 1 = 9
    // characters, including the empty string that ends a list.
    const wchar_t multi[] = L"one\0two\0";
    ASSERT_EQ(RegSetValueExW(k, L"List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi),
              ERROR_SUCCESS);
    RegCloseKey(k);

    // Only the hive file and the lock file remain: no temporary files.
    std::vector<std::string> files;
    for (auto& e : fs::directory_iterator(dir)) files.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".lock", "HKEY_CLASSES_ROOT.json"}));
    std::string bytes = readFile(dir / "HKEY_CLASSES_ROOT.json");
    auto tree = reg::parseHive(bytes);
    ASSERT_NE(tree->findSubkey(L"clsid"), nullptr);
    // The serializer has to be deterministic: parsing the file and writing it again must give the
    // very same bytes.
    EXPECT_EQ(reg::serializeHive(*tree), bytes);

    // Pointing the registry elsewhere and back reads everything from disk again.
    fs::path other = makeTempDir();
    kvo::win::setSetting("KVO_REGISTRY_DIR", other.string());
    // The other folder is empty, so finding CLSID here would mean that keys held for the first
    // folder were being served for the second.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    kvo::win::setSetting("KVO_REGISTRY_DIR", dir.string());
    fs::remove_all(other);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"clsid\\{1}\\inprocserver32", 0, KEY_READ, &k), ERROR_SUCCESS);
    BYTE buf[256];
    DWORD type = 0, cb = sizeof buf;
    EXPECT_EQ(RegQueryValueExW(k, L"odd", nullptr, &type, buf, &cb), ERROR_SUCCESS);
    // Comparing vectors checks the length as well as the content: cb must come back as 3, not
    // rounded up to a whole character.
    EXPECT_EQ(std::vector<BYTE>(buf, buf + cb), std::vector<BYTE>(odd, odd + 3));
    cb = sizeof buf;
    EXPECT_EQ(RegQueryValueExW(k, L"LIST", nullptr, &type, buf, &cb), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(cb, sizeof multi);
    EXPECT_EQ(std::memcmp(buf, multi, sizeof multi), 0);
    RegCloseKey(k);
}

TEST_F(Registry, ChangesOfAnotherProcessAreSeen) {
    // The parent uses the hive before the fork, so any copy it keeps in memory is older than what
    // the child writes. The opens further down must notice that.
    RegCloseKey(create(HKEY_CLASSES_ROOT, L"FromParent"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child uses no test assertions, as their failures would stay in its own process; it
    // reports through its exit code. _exit also skips TearDown, which would delete the folder the
    // parent still needs.
    if (child == 0) {
        HKEY k = nullptr;
        LONG r = RegCreateKeyExW(HKEY_CLASSES_ROOT, L"FromChild", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
        DWORD v = 7;
        if (r == ERROR_SUCCESS) r = RegSetValueExW(k, L"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
        _exit(r == ERROR_SUCCESS ? 0 : 1);
    }
    int status = 0;
    // Waiting comes first: only after the child has ended is its write certain to be finished.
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
    // One slot per thread, sized before any thread starts. Each thread changes only its own slot,
    // so the counters need no lock.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it while the thread runs; failures is
        // shared by reference and outlives the threads, which are joined below.
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kKeys; ++i) {
                std::wstring path = L"Threads\\T" + std::to_wstring(t) + L"\\K" + std::to_wstring(i);
                HKEY k = nullptr;
                if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                    nullptr) != ERROR_SUCCESS) {
                    ++failures[t];
                    continue;
                }
                // Gives each key its own number, for example 3 * 1000 + 9 = 3009 for the last key
                // of the last thread. The count at the end looks only at whether the value exists.
                DWORD v = static_cast<DWORD>(t * 1000 + i);
                if (RegSetValueExW(k, L"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) != ERROR_SUCCESS)
                    ++failures[t];
                RegCloseKey(k);
            }
        });
    }
    // All writers must be finished before the failures are compared and the file is read.
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    // Reads the file itself and not the API, so an update that one writer overwrote on disk cannot
    // be hidden by a copy in memory. All 4 * 10 = 40 values have to be there.
    auto tree = reg::parseHive(readFile(dir / "HKEY_CURRENT_USER.json"));
    const reg::Key* root = tree->findSubkey(L"Threads");
    ASSERT_NE(root, nullptr);
    int found = 0;
    for (auto& [name, t] : root->subkeys)
        for (auto& [kname, k] : t->subkeys) found += k->findValue(L"v") != nullptr;
    EXPECT_EQ(found, kThreads * kKeys);
}

TEST_F(Registry, DamagedHiveIsReportedAndKept) {
    // The text stops in the middle of the root key, like a file that was only partly written.
    const std::string garbage = "{\"kvo-registry\": 1, \"root\": {\"keys\": [";
    { std::ofstream(dir / "HKEY_CURRENT_USER.json", std::ios::binary) << garbage; }
    HKEY k = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &k), ERROR_REGISTRY_CORRUPT);
    // Creating must fail as well. Treating the damaged file as an empty hive would let the next
    // write replace it, and whatever could still be rescued would be lost.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_REGISTRY_CORRUPT);
    std::string err = testing::internal::GetCapturedStderr();
    // The message has to name the file, so that the user knows which hive to look at.
    EXPECT_NE(err.find("HKEY_CURRENT_USER.json"), std::string::npos);
    EXPECT_EQ(readFile(dir / "HKEY_CURRENT_USER.json"), garbage);
    // The other hives are unaffected.
    RegCloseKey(create(HKEY_LOCAL_MACHINE, L"Fine"));
}

TEST(RegistryHiveParser, RefusesMalformedHives) {
    // Builds 600 nested keys, two JSON objects per level, with every brace closed again. The text
    // is well formed, so it can only be refused for its depth, which a recursive reader would
    // otherwise pay for in stack.
    std::string deep = "{\"kvo-registry\":1,\"root\":";
    for (int i = 0; i < 600; ++i) deep += "{\"keys\":{\"k\":";
    deep += "{}";
    for (int i = 0; i < 600; ++i) deep += "}}";
    deep += "}";
    // These cover broken JSON, a wrong or missing version, unknown members and impossible values.
    // 4294967296 is 2^32, one more than a DWORD holds, and "abc" is half a byte short. Names
    // differing only in case clash because lookups ignore case, and an empty string inside a
    // REG_MULTI_SZ would read as the end of the list.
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
    // The message shows only the start of the text, as the deeply nested case runs to thousands of
    // characters.
    for (auto& c : cases) EXPECT_THROW(reg::parseHive(c), reg::ParseError) << c.substr(0, 120);
}

// The reader is our own, so it must refuse what a JSON reader refuses, and
// take every spelling of a hive that JSON allows.
TEST(RegistryHiveParser, ReadsJsonAsJsonDefinesIt) {
    auto hive = [](const std::string& rootBody) { return "{\"kvo-registry\":1,\"root\":{" + rootBody + "}}"; };
    // Hides the sz helper above and returns JSON text instead of bytes. The name is passed with
    // its own quotes, so a case can also leave the closing quote out.
    auto sz = [](const std::string& nameJson) {
        return "\"values\":[{\"name\":" + nameJson + ",\"type\":\"REG_SZ\",\"data\":\"x\"}]";
    };
    // Integers must be written plainly: 1.0 and 1e0 equal 1 and are still refused, and
    // 18446744073709551616 is 2^64, one too many for a QWORD. The content of "hive" is ignored,
    // yet it has to be valid JSON. An escaped NUL in REG_SZ data would cut the string short for
    // its readers.
    const std::string refused[] = {
        hive(sz("\"a\xC0\xAF\"")),          // overlong form of '/'
        hive(sz("\"a\xED\xA0\x80\"")),      // a surrogate written as UTF-8
        hive(sz("\"a\xF4\x90\x80\x80\"")),  // past U+10FFFF
        hive(sz("\"a\xE2\x82\"")),          // cut sequence
        hive(sz("\"a\x01\"")),              // control character
        hive(sz("\"\\ud800\"")),            // lone high surrogate
        hive(sz("\"\\udc00x\"")),           // lone low surrogate
        hive(sz("\"\\ud800\\u0041\"")),     // high surrogate without its low one
        hive(sz("\"\\x41\"")),              // no such escape
        hive(sz("\"\\u12\"")),              // short \u escape
        hive(sz("\"open")),
        hive("\"keys\":{\"a\":{},}"),       // comma before the end
        hive("\"keys\":{\"a\" {}}"),        // colon missing
        "{\"kvo-registry\":01,\"root\":{}}",
        "{\"kvo-registry\":1.0,\"root\":{}}",
        "{\"kvo-registry\":1e0,\"root\":{}}",
        "{\"kvo-registry\":-1,\"root\":{}}",
        "{\"kvo-registry\":1,\"root\":{}} x",
        "{\"kvo-registry\":1,\"root\":{}}}",
        "{\"kvo-registry\":1,\"kvo-registry\":1,\"root\":{}}",
        "{\"kvo-registry\":1,\"root\":{},\"hive\":[1,]}",
        "{\"kvo-registry\":1,\"root\":{},\"hive\":{\"a\":tru}}",
        "{\"kvo-registry\":1,\"root\":{},\"hive\":-}",
        hive("\"values\":[{\"name\":\"a\",\"type\":\"REG_DWORD\",\"data\":1.5}]"),
        hive("\"values\":[{\"name\":\"a\",\"type\":\"REG_QWORD\",\"data\":18446744073709551616}]"),
        hive("\"values\":[{\"name\":\"a\",\"type\":4.0,\"hex\":\"\"}]"),
        hive("\"values\":[{\"name\":\"a\",\"type\":\"REG_SZ\",\"data\":null}]"),
        hive("\"values\":[{\"name\":\"a\",\"type\":\"REG_SZ\",\"data\":\"a\\u0000b\"}]"),
        hive("\"values\":[{\"name\":\"a\",\"type\":\"REG_MULTI_SZ\",\"data\":[\"a\",1]}]"),
        hive("\"values\":[{\"name\":\"a\",\"name\":\"b\",\"type\":1,\"hex\":\"\"}]"),
    };
    for (auto& c : refused) EXPECT_THROW(reg::parseHive(c), reg::ParseError) << c;

    // Escapes, a byte order mark, any spacing and member order, and a
    // "hive" member of any shape, which is read and left.
    const std::string taken =
        "\xEF\xBB\xBF \r\n{ \"root\" :\t{\"keys\": {\"K\\u00e9y\\/\\ud83d\\ude00\": {}},"
        "\"values\": [ {\"data\": \"\\\"\\\\\\b\\f\\n\\r\\t\", \"type\": \"REG_SZ\", \"n\\u0061me\": \"\\u0041\"} ]},"
        "\"hive\": {\"a\": [1, -2.5e+3, true, false, null, \"s\", {}, [[]]]}, \"kvo-registry\": 1 }\n";
    // Declared outside the macro because the statement inside ASSERT_NO_THROW has a scope of its
    // own.
    std::unique_ptr<reg::Key> tree;
    ASSERT_NO_THROW(tree = reg::parseHive(taken));
    ASSERT_EQ(tree->subkeys.size(), 1u);
    // The escaped pair becomes one character: 0x10000 + (0xD83D - 0xD800) * 0x400 + (0xDE00 -
    // 0xDC00) = 0x1F600.
    EXPECT_EQ(tree->subkeys.begin()->second->name, std::wstring(L"K\u00e9y/") + wchar_t(0x1F600));
    // The member name itself is written with an escape, so the value is found only if member names
    // are decoded before they are compared. The value is called "A" and is looked up as "a".
    const reg::Value* v = tree->findValue(L"a");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->name, L"A");
    const wchar_t control[] = L"\"\\\b\f\n\r\t";
    // The JSON text has no closing NUL, but the stored data must: 7 characters and the NUL that
    // sizeof counts.
    EXPECT_EQ(v->data, std::vector<BYTE>(reinterpret_cast<const BYTE*>(control),
                                         reinterpret_cast<const BYTE*>(control) + sizeof control));
}

// Strings are scanned a word at a time: a byte that needs a look of its own
// is seen wherever it lies in the word, and plain bytes around it are kept.
TEST(RegistryHiveParser, SeesEveryByteOfAStringWhereverItLies) {
    struct Case {
        const char* what;
        std::string json;     // as written between the quotes
        const wchar_t* wide;  // what it reads as; null: refused
    };
    // The cases sit on both sides of the limit: 0x1F is the last byte refused as a control
    // character, 0x20 the first one taken. Delete looks like a control character, but JSON allows
    // it unescaped.
    const Case cases[] = {
        {"control character", "\x01", nullptr},
        {"last control character", "\x1F", nullptr},
        {"space", " ", L" "},
        {"delete", "\x7F", L"\x7F"},
        {"overlong UTF-8", "\xC0\xAF", nullptr},
        {"two-byte UTF-8", "\xC3\xA9", L"\u00E9"},
        {"four-byte UTF-8", "\xF0\x9F\x98\x80", L"\U0001F600"},
        {"escaped quote", "\\\"", L"\""},
        {"escaped backslash", "\\\\", L"\\"},
    };
    for (const Case& c : cases) {
        // The padding is always 17 bytes in all, and the piece under test moves through it one
        // byte at a time. Eighteen neighbouring positions cover every place in an eight-byte word,
        // and longer sequences also get to straddle two words.
        for (std::size_t before = 0; before < 18; ++before) {
            const std::string name = std::string(before, 'a') + c.json + std::string(17 - before, 'b');
            const std::string hive = "{\"kvo-registry\":1,\"root\":{\"values\":[{\"name\":\"" + name +
                                     "\",\"type\":\"REG_SZ\",\"data\":\"x\"}]}}";
            const std::string where = std::string(c.what) + " after " + std::to_string(before) + " bytes";
            if (!c.wide) {
                EXPECT_THROW(reg::parseHive(hive), reg::ParseError) << where;
                continue;
            }
            std::unique_ptr<reg::Key> tree;
            ASSERT_NO_THROW(tree = reg::parseHive(hive)) << where;
            ASSERT_EQ(tree->values.size(), 1u) << where;
            EXPECT_EQ(tree->values[0].name, std::wstring(before, L'a') + c.wide + std::wstring(17 - before, L'b'))
                << where;
        }
    }
}

// Every read is bounded: a hive cut anywhere is refused, read from a buffer
// of exactly its size (the sanitizer build sees any read past it).
TEST(RegistryHiveParser, EveryCutOfAHiveIsRefused) {
    // Holds one of each thing a cut can fall into: an escape, raw UTF-8, a long number, hex
    // digits, nested keys and the ignored "hive" member with an exponent.
    const std::string whole =
        "{\"kvo-registry\": 1, \"root\": {\"values\": [{\"name\": \"N\\u00e9\", \"type\": \"REG_MULTI_SZ\", "
        "\"data\": [\"a\", \"\xC5\x98\"]}, {\"name\": \"d\", \"type\": 4, \"data\": 4294967295}, "
        "{\"name\": \"h\", \"type\": \"REG_BINARY\", \"hex\": \"00ff\"}], \"keys\": {\"Sub\": {\"keys\": "
        "{\"Leaf\": {}}}}}, \"hive\": [{\"x\": 1e5}]}";
    // The full text has to be accepted first; otherwise the loop could pass because of some
    // unrelated error in it.
    ASSERT_NO_THROW(reg::parseHive(whole));
    // Runs up to one byte short of the whole, where only the last brace is missing.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        // The copy has no NUL behind it, so the parser can rely on nothing but the length of the
        // view. For n = 0 a block of one byte is allocated and an empty view is passed.
        std::unique_ptr<char[]> cut(new char[n ? n : 1]);
        std::memcpy(cut.get(), whole.data(), n);
        EXPECT_THROW(reg::parseHive(std::string_view(cut.get(), n)), reg::ParseError) << whole.substr(0, n);
    }
}

TEST(RegistryHiveParser, RoundTripsEveryValueForm) {
    // Has each type both in its readable form and, where that cannot express the data, as hex:
    // three bytes are no whole REG_SZ character, and type 12345 has no name at all.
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
    // 18446744073709551615 is 2^64 - 1, so all eight bytes are 0xFF. A reader that went through a
    // signed or floating type would lose it.
    EXPECT_EQ(tree->values[3].data, std::vector<BYTE>(8, 0xFF));
    EXPECT_EQ(tree->values[4].data.size(), 5 * sizeof(wchar_t));  // "a\0b\0\0"
    EXPECT_EQ(tree->values[8].type, 12345u);
    ASSERT_NE(tree->findSubkey(L"CHILD"), nullptr);
    // Lookup ignores case, but the key keeps the spelling it was created with.
    EXPECT_EQ(tree->findSubkey(L"child")->name, L"Child");
    std::string once = reg::serializeHive(*tree);
    // The first output is compared with the second and not with the input, because the serializer
    // may space or spell things differently. Once written by it, a hive must no longer change.
    std::string twice = reg::serializeHive(*reg::parseHive(once));
    EXPECT_EQ(once, twice);
}

namespace {

// Sets a DWORD value `name` under HKCR\<path>, creating the key.
LONG setDword(const wchar_t* path, const wchar_t* name, DWORD v) {
    HKEY k = nullptr;
    LONG r = RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    // The value is written only if the key could be opened, so the result is the first error met.
    // The handle is closed even when writing fails, which keeps the fixture's handle count right.
    if (r == ERROR_SUCCESS) r = RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
    if (k) RegCloseKey(k);
    return r;
}

// Any failure counts as absent, so false alone does not tell a missing key from a hive that cannot
// be read.
bool keyExists(HKEY root, const wchar_t* path) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

std::vector<std::string> folderEntries(const fs::path& dir) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Sorted so that callers can compare the result with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(Registry, TransactionWritesOnceAtCommitOrNothing) {
    const fs::path hive = dir / "HKEY_CLASSES_ROOT.json";
    {
        reg::Transaction t;
        // The transaction is not passed along: the ordinary registry calls inside setDword join it
        // simply because it is open.
        ASSERT_EQ(setDword(L"CLSID\\{A}\\InprocServer32", L"v", 1), ERROR_SUCCESS);
        ASSERT_EQ(setDword(L"TypeLib\\{L}\\1.0", L"v", 2), ERROR_SUCCESS);
        EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, L"TypeLib\\{L}\\1.0"));  // this process sees its changes
        EXPECT_FALSE(fs::exists(hive));                                    // nothing is on disk yet
        EXPECT_EQ(t.commit(), ERROR_SUCCESS);
    }
    auto tree = reg::parseHive(readFile(hive));
    EXPECT_NE(tree->findSubkey(L"CLSID"), nullptr);
    EXPECT_NE(tree->findSubkey(L"TypeLib"), nullptr);

    // Abandoned (also through an inner transaction): every change of it goes.
    const std::string before = readFile(hive);
    {
        // The inner transaction ends without a commit, and that dooms the outer one as well. The
        // write after it still succeeds, but the outer commit then has to report an error.
        reg::Transaction outer;
        ASSERT_EQ(setDword(L"Partial\\One", L"v", 1), ERROR_SUCCESS);
        { reg::Transaction inner; }
        ASSERT_EQ(setDword(L"Partial\\Two", L"v", 2), ERROR_SUCCESS);
        EXPECT_NE(outer.commit(), ERROR_SUCCESS);
    }
    // Both changes must go, the one made before the inner transaction and the one made after it,
    // and from this process's view as well as from the file. What was committed earlier stays.
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"Partial"));
    EXPECT_EQ(readFile(hive), before);
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, L"CLSID\\{A}"));
}

TEST_F(Registry, AProcessKilledMidTransactionLeavesTheHiveAsItWas) {
    // Outside a transaction a write reaches the disk at once, so there is a file to compare with.
    ASSERT_EQ(setDword(L"Before", L"v", 1), ERROR_SUCCESS);
    const std::string before = readFile(dir / "HKEY_CLASSES_ROOT.json");
    // A temporary as a writer killed before its rename leaves it.
    { std::ofstream(dir / ".HKEY_CLASSES_ROOT.json.tmp-0123456789ab") << "half"; }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        reg::Transaction t;
        for (int i = 0; i < 20; ++i) setDword((L"Killed\\K" + std::to_wstring(i)).c_str(), L"v", 1);
        _exit(0);  // killed: no commit, no destructors
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Twenty changes were made in the child, but without a commit none of them may have touched
    // the file.
    EXPECT_EQ(readFile(dir / "HKEY_CLASSES_ROOT.json"), before);
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"Killed"));
    // The next write removes the stale temporary.
    ASSERT_EQ(setDword(L"After", L"v", 1), ERROR_SUCCESS);
    // The list holds neither the planted temporary nor one from the killed child, and shows that
    // the write of After left none of its own.
    EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{".lock", "HKEY_CLASSES_ROOT.json"}));
}

TEST_F(Registry, UnusableHivesSayWhy) {
    struct Case {
        const char* what;
        // Puts the fault into an empty folder. The "too large" case uses a comma expression: the
        // stream creates the file, the path is passed on, and resizing then stretches the file to
        // one byte over the limit without writing its content.
        void (*plant)(const fs::path& dir);
        LONG error;
        const char* reason;
    } cases[] = {
        {"damaged", [](const fs::path& d) { std::ofstream(d / "HKEY_CLASSES_ROOT.json") << "{\"kvo-registry\": 1"; },
         ERROR_REGISTRY_CORRUPT, "is damaged"},
        {"too large",
         [](const fs::path& d) { fs::resize_file((std::ofstream(d / "HKEY_CLASSES_ROOT.json"), d / "HKEY_CLASSES_ROOT.json"), reg::kMaxHiveBytes + 1); },
         ERROR_REGISTRY_CORRUPT, "larger than"},
        {"registry path is a file",
         [](const fs::path& d) {
             // The folder has to go first, since a file cannot take its name while it exists.
             fs::remove_all(d);
             std::ofstream(d) << "not a folder";
         },
         ERROR_ACCESS_DENIED, "not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case afresh, including after the one that leaves a plain file where the
        // folder was; remove_all handles both.
        fs::remove_all(dir);
        fs::create_directory(dir);
        c.plant(dir);
        // The failing calls may print to stderr. The output is captured and dropped here, because
        // the reason is taken from hiveProblem instead.
        testing::internal::CaptureStderr();
        HKEY k = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"TypeLib", 0, KEY_READ, &k), c.error);
        EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"TypeLib", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  c.error);
        std::string problem = reg::hiveProblem(HKEY_CLASSES_ROOT);
        testing::internal::GetCapturedStderr();
        // The text must give the cause as well as the place, so a user can find and mend it
        // without knowing the error code.
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
        EXPECT_NE(problem.find(dir.string()), std::string::npos) << problem;
    }
    fs::remove_all(dir);
    fs::create_directory(dir);
    // With the folder usable again the reason must be gone: it describes the present state and
    // does not stick from an earlier failure.
    EXPECT_EQ(reg::hiveProblem(HKEY_CLASSES_ROOT), "");
}

TEST_F(Registry, EnumerationFollowsChangesAndJumps) {
    HKEY root = create(HKEY_CLASSES_ROOT, L"Many");
    {
        // Groups the 40 creations into a single write of the hive at commit.
        reg::Transaction t;
        // Starting at 100 keeps the numbers at three digits, so name order equals number order.
        // With K0 to K39, K10 would come before K2.
        for (int i = 0; i < 40; ++i) RegCloseKey(create(root, (L"K" + std::to_wstring(100 + i)).c_str()));
        ASSERT_EQ(t.commit(), ERROR_SUCCESS);
    }
    // A failure comes back as "#" and the error code, which no key here is called, so names and
    // errors can be compared in the same way.
    auto nameAt = [&](DWORD index) {
        wchar_t name[64];
        DWORD cch = 64;
        LONG r = RegEnumKeyExW(root, index, name, &cch, nullptr, nullptr, nullptr, nullptr);
        return r == ERROR_SUCCESS ? std::wstring(name, cch) : L"#" + std::to_wstring(r);
    };
    for (DWORD i = 0; i < 40; ++i) ASSERT_EQ(nameAt(i), L"K" + std::to_wstring(100 + i));
    EXPECT_EQ(nameAt(40), L"#" + std::to_wstring(ERROR_NO_MORE_ITEMS));
    // Out of order, and after the key named last is deleted.
    EXPECT_EQ(nameAt(7), L"K107");
    EXPECT_EQ(nameAt(3), L"K103");
    EXPECT_EQ(RegDeleteKeyW(root, L"K103"), ERROR_SUCCESS);
    // With K103 gone, index 3 means K104 and index 4 means K105. An enumeration that went on from
    // a position remembered before the deletion would be one off.
    EXPECT_EQ(nameAt(4), L"K105");
    EXPECT_EQ(nameAt(5), L"K106");
    RegCloseKey(root);
}

TEST(RegistryHiveParser, ManyNamesInOneKeyReadInLinearTime) {
    // One key with 20,000 subkeys and one with 20,000 values (about 2 MB):
    // a duplicate check that scans the siblings makes this quadratic.
    auto build = [](int n) {
        // Writes n values and then n subkeys as text, each with a name of its own, so the parser
        // has to check every name against the others and finds no clash.
        std::string s = "{\"kvo-registry\": 1, \"root\": {\"values\": [";
        for (int i = 0; i < n; ++i)
            s += std::string(i ? "," : "") + "{\"name\": \"Value" + std::to_string(i) + "\", \"type\": \"REG_DWORD\", \"data\": " + std::to_string(i) + "}";
        s += "], \"keys\": {";
        for (int i = 0; i < n; ++i) s += std::string(i ? "," : "") + "\"{Key-" + std::to_string(i) + "}\": {}";
        return s + "}}}";
    };
    auto seconds = [](const std::string& text, std::size_t n) {
        // Measures the processor time of this thread, so time spent waiting while other programs
        // run does not count. The clock is read again before the checks, which keeps them out of
        // the result.
        const double start = kvo::test::threadProcessorSeconds();
        auto tree = reg::parseHive(text);
        const double s = kvo::test::threadProcessorSeconds() - start;
        EXPECT_EQ(tree->subkeys.size(), n);
        EXPECT_EQ(tree->values.size(), n);
        // Looks up the last value in another case, and then a name just past the end: a quick
        // parser must still have filled the tree correctly.
        const reg::Value* last = tree->findValue(L"VALUE" + std::to_wstring(n - 1));
        EXPECT_TRUE(last && last->data.size() == 4);
        EXPECT_EQ(tree->findValue(L"Value" + std::to_wstring(n)), nullptr);
        return s;
    };
    // The best of three runs each: one run of a fast parser on a loaded
    // machine measures the machine, not the parser.
    auto best = [&](const std::string& text, std::size_t n) {
        double s = seconds(text, n);
        for (int i = 0; i < 2; ++i) s = std::min(s, seconds(text, n));
        return s;
    };
    // The growth tells in every build: a sixteenth of the names takes about
    // a sixteenth of the time when linear (a few times more where the larger
    // hive leaves the processor's caches), a 256th when quadratic.
    const std::string full = build(20000);
    double all = best(full, 20000);
    double small = best(build(1250), 1250);
    // 64 lies four times above the 16 expected of linear growth and four times below the 256 of
    // quadratic growth, which leaves room for noise on both sides.
    EXPECT_LT(all, 64 * small) << "full " << all << " s, a sixteenth " << small << " s";
    std::string duplicate = full;
    // Adds the entry at the end of the value list, 20,000 places after the Value0 it clashes with,
    // and in another case. The speed must not come from leaving out the duplicate check.
    duplicate.insert(duplicate.find("], \"keys\""), ",{\"name\": \"value0\", \"type\": 4, \"data\": 1}");
    EXPECT_THROW(reg::parseHive(duplicate), reg::ParseError);
}

TEST(RegistryFallbackFolder, IsPrivateAndRefusedWhenPlanted) {
    // Without HOME the hives live in /tmp/kvo-registry-<uid>. Run as a user
    // of our own making in a child, so the folder is the test's alone and
    // "another user" (root, the parent) can plant it first.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    // The process id picks the user: 12345 gives 60000 + 2345 = 62345. The range ends at 64999.
    const uid_t uid = 60000 + static_cast<uid_t>(::getpid() % 5000);
    const fs::path folder = "/tmp/kvo-registry-" + std::to_string(uid);
    struct Case {
        const char* what;
        // Runs in the parent as root before the fork, so whatever it plants belongs to user 0 and
        // not to the user the child becomes.
        void (*plant)(const fs::path& folder);
        bool usable;
        const char* reason;
    } cases[] = {
        {"absent: created private", [](const fs::path&) {}, true, ""},
        {"another user's", [](const fs::path& f) { fs::create_directory(f); }, false, "belongs to user 0"},
        {"a link", [](const fs::path& f) { fs::create_directory_symlink("/tmp", f); }, false, "symbolic link"},
        {"a file", [](const fs::path& f) { std::ofstream(f) << "x"; }, false, "not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a symbolic link itself and does not follow it, so clearing up after
        // the link case leaves /tmp alone.
        fs::remove_all(folder);
        c.plant(folder);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Neither the test's override nor the caller's exported folder.
            kvo::win::setSetting("KVO_REGISTRY_DIR", std::nullopt);
            ::unsetenv("KVO_REGISTRY_DIR");
            ::unsetenv("HOME");
            ::unsetenv("XDG_CONFIG_HOME");
            // The group has to change first, because after giving up root the process may no
            // longer do it. Setting the real, effective and saved ids together leaves no way back
            // to root.
            if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) _exit(10);
            // Each step has an exit code of its own: 10 for the change of user, 11 for the wrong
            // folder, 12 for a failure where the folder should work, 13 for a missing or wrongly
            // explained refusal. The parent prints the code.
            if (reg::registryDirectory() != folder.string()) _exit(11);
            LONG r = setDword(L"Planted", L"v", 1);
            std::string problem = reg::hiveProblem(HKEY_CLASSES_ROOT);
            if (c.usable) _exit(r == ERROR_SUCCESS && problem.empty() ? 0 : 12);
            // Being refused is not enough: the reason must match what was planted, or a folder
            // rejected for some other cause would pass.
            _exit(r == ERROR_ACCESS_DENIED && problem.find(c.reason) != std::string::npos ? 0 : 13);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << WEXITSTATUS(status);
        if (c.usable) {
            struct stat st;
            // lstat looks at the entry itself and would not follow a link. The folder must be open
            // to its owner only and belong to the child's user.
            ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_EQ(st.st_uid, uid);
        } else {
            // In the link case this path leads into /tmp, so the check also shows that no hive was
            // written through the link.
            EXPECT_FALSE(fs::exists(folder / "HKEY_CLASSES_ROOT.json"));
        }
    }
    fs::remove_all(folder);
}
