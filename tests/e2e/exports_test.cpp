// A module exports its entry points and nothing else.
#include <cstdio>
#include <set>

#include <unistd.h>

#include "e2e_support.h"
#include "elf_symbols.h"

namespace kvo::e2e {
namespace {

// Whole sets are compared, so a missing entry point fails as well as an extra symbol.
TEST(ModuleExports, EachFixtureExportsExactlyTheEntryPoints) {
    const std::set<std::string> entryPoints = {"DllMain", "DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                               "DllUnregisterServer"};
    for (const std::string& path : {kTestServer, kTestRegistrar, kTestStateA, kTestStateB}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(exportedSymbols(path), entryPoints);
    }
}

TEST(ModuleExports, ReaderSeesAPlatformLibrarysExportsAndRejectsBadFiles) {
    // The platform library exports its API; the reader must see it.
    const std::set<std::string> platform = exportedSymbols(KVO_WIN_LIBRARY);
    for (const char* name : {"LoadLibraryW", "FreeLibrary", "GetProcAddress", "RegOpenKeyExW"})
        EXPECT_EQ(platform.count(name), 1u) << name;
    EXPECT_EQ(platform.count("DllMain"), 0u);

    char pattern[] = "/tmp/kvo-elf-XXXXXX";
    // mkstemp creates the file and fills in its name; only the name is needed, as each case below
    // reopens it.
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string path = pattern;
    std::ifstream original(kTestServer, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(original.tellg()), '\0');
    original.seekg(0);
    ASSERT_TRUE(original.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
    // The text is longer than the 64-byte header, so it fails on the magic number, not on its
    // length. The two cut copies keep a valid header and fail because the section headers it
    // points to lie past the end.
    const struct {
        const char* label;
        std::string content;
    } bad[] = {
        {"empty", ""},
        {"text", "hello, not an ELF file at all, but long enough to hold a header......................"},
        {"truncated", bytes.substr(0, 200)},
        {"cut before the section headers", bytes.substr(0, bytes.size() / 2)},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.label);
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the reader opens it. Truncating removes what the previous case left.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << b.content;
        EXPECT_THROW(exportedSymbols(path), std::runtime_error);
    }
    std::remove(path.c_str());
}

}  // namespace
}  // namespace kvo::e2e
