#include "kvo/station/listing.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>
#include <windows.h>

#include "kvo/win/registry.h"
#include "processor_time.h"
#include "station_test_support.h"

namespace kvo::station {
namespace {

using testing::RegistryTest;

class ModuleListingTest : public RegistryTest {};

void setDefault(const std::wstring& key, const std::wstring& value) {
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(), 0), ERROR_SUCCESS);
}

TEST_F(ModuleListingTest, RegisteredPathsComeFromEveryVersionAndPlatformOnce) {
    EXPECT_TRUE(registeredModulePaths().empty());

    const std::wstring a = L"TypeLib\\{AAAAAAAA-0000-0000-0000-000000000001}";
    const std::wstring b = L"TypeLib\\{BBBBBBBB-0000-0000-0000-000000000002}";
    setDefault(a + L"\\1.0", L"A 1.0 Type Library");
    setDefault(a + L"\\1.0\\0\\win64", L"/opt/mods/a.so");
    setDefault(a + L"\\1.0\\FLAGS", L"0");
    setDefault(a + L"\\1.0\\HELPDIR", L"/opt/help");
    setDefault(a + L"\\2.1\\409\\win32", L"/opt/mods/a32.so");
    // A mark beside the versions has no locale below it.
    setDefault(a + L"\\CONTROLLER", L"SDK");
    // The same module registered under a second library is listed once.
    setDefault(b + L"\\1.0\\0\\win64", L"/opt/mods/a.so");
    // A version without a path contributes nothing.
    setDefault(b + L"\\3.0\\0", L"");

    EXPECT_EQ(registeredModulePaths(), (std::vector<std::string>{"/opt/mods/a.so", "/opt/mods/a32.so"}));
}

TEST_F(ModuleListingTest, ManyRegisteredClassesAreListedInLinearTime) {
    // Each class's path was looked for in the whole list found so far: a
    // registry of 100,000 classes, each its own module, took a minute (30,000
    // take 40 s under the sanitizers, 3 s when linear; it is the registry's
    // reads that take most of that).
    constexpr int kClasses = 30000;
    // Read inside the transaction, never written: a registry this large is
    // more than a hive file takes.
    kvo::win::registry::Transaction batch;
    for (int i = 0; i < kClasses; ++i) {
        char clsid[64];
        std::snprintf(clsid, sizeof clsid, "CLSID\\{%08X-0000-0000-0000-000000000000}\\InprocServer32", i);
        setDefault(std::wstring(clsid, clsid + std::strlen(clsid)), L"/opt/mods/m" + std::to_wstring(i) + L".so");
    }
    // Many classes of one module: the module once.
    setDefault(L"CLSID\\{FFFFFFFF-0000-0000-0000-000000000000}\\InprocServer32", L"/opt/mods/m7.so");
    const double start = kvo::test::threadProcessorSeconds();
    const std::vector<std::string> paths = registeredModulePaths();
    const double seconds = kvo::test::threadProcessorSeconds() - start;
    ASSERT_EQ(paths.size(), static_cast<std::size_t>(kClasses));
    EXPECT_EQ(paths[7], "/opt/mods/m7.so");
    EXPECT_EQ(paths.back(), "/opt/mods/m" + std::to_string(kClasses - 1) + ".so");
#if KVO_TEST_SANITIZED
    EXPECT_LT(seconds, 20.0);
#else
    EXPECT_LT(seconds, 4.0);
#endif
}

TEST_F(ModuleListingTest, ListsTheCoclassesOfATypeLibraryFile) {
    const std::string path = writeTypeLibrary("sample.tlb", testing::sampleLibrary());
    const ModuleListing listing = readModuleListing(path);
    EXPECT_EQ(listing.path, path);
    EXPECT_EQ(listing.libraryName, "SampleLib");
    EXPECT_EQ(listing.majorVersion, 2);
    EXPECT_EQ(listing.minorVersion, 5);
    ASSERT_EQ(listing.coclasses.size(), 2u);
    EXPECT_EQ(listing.coclasses[0].name, "First");
    EXPECT_EQ(listing.coclasses[1].name, "Second");

    std::ostringstream out;
    printListing(out, listing);
    EXPECT_EQ(out.str(), "module " + path + "\n" + testing::kSampleListing);
}

TEST_F(ModuleListingTest, UnreadableFilesFailWithThePath) {
    auto bytes = kvo::com::serializeTypeLibrary(testing::sampleLibrary());
    const std::string truncated = writeFile("truncated.tlb", std::string(bytes.begin(), bytes.begin() + bytes.size() / 2));
    bytes[bytes.size() - 3] ^= 0x5A;
    const std::string corrupted = writeFile("corrupted.tlb", std::string(bytes.begin(), bytes.end()));
    const std::string text = writeFile("notes.txt", "not a type library\n");
    const std::string missing = (m_folder.path() / "missing.so").string();
    for (const std::string& path : {truncated, corrupted, text, missing}) {
        SCOPED_TRACE(path);
        try {
            readModuleListing(path);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace kvo::station
