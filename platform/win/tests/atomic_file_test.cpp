// Whole-file replacement: exclusive temporaries beside the target, nothing
// written through links, nothing left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kvo/win/atomic_file.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string.
std::string readWhole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test its own new directory, so entries() counts just what the test and the code under
// test left there.
class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/kvo-atomic-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    // The owner's rights come back first, because a directory without them cannot be listed or
    // emptied.
    void TearDown() override {
        ::chmod(dir.c_str(), 0700);
        fs::remove_all(dir);
    }
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})); }
    fs::path dir;
};

}  // namespace

TEST_F(AtomicFile, ReplacesWholeAndLeavesOnlyTheTarget) {
    std::string path = (dir / "hive.json").string();
    EXPECT_EQ(kvo::win::replaceFileAtomically(path, "first"), "");
    EXPECT_EQ(kvo::win::replaceFileAtomically(path, "second, longer"), "");
    EXPECT_EQ(readWhole(path), "second, longer");
    // One entry after two writes shows that neither write left its temporary behind.
    EXPECT_EQ(entries(), 1u);
}

// The link itself gives way to a regular file, and the file it pointed to keeps its old text.
TEST_F(AtomicFile, ALinkAtTheTargetIsReplacedNotFollowed) {
    fs::path victim = dir / "victim";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, dir / "hive.json");
    EXPECT_EQ(kvo::win::replaceFileAtomically((dir / "hive.json").string(), "new"), "");
    EXPECT_FALSE(fs::is_symlink(dir / "hive.json"));
    EXPECT_EQ(readWhole(dir / "hive.json"), "new");
    EXPECT_EQ(readWhole(victim), "keep");
}

TEST_F(AtomicFile, FailureNamesTheStepAndLeavesNothing) {
    // The parent folder "no" does not exist, so the very first step fails. An empty result means
    // success, so the text tells which step went wrong.
    std::string error = kvo::win::replaceFileAtomically((dir / "no" / "hive.json").string(), "x");
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    EXPECT_EQ(entries(), 0u);
    // A target that is a folder: the temporary is written, the rename fails
    // and the temporary goes again.
    fs::create_directory(dir / "hive.json");
    error = kvo::win::replaceFileAtomically((dir / "hive.json").string(), "x");
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    // The one entry left is the folder hive.json itself.
    EXPECT_EQ(entries(), 1u);
}

// The near misses each break one part of the pattern: no leading dot, four characters instead of
// twelve after "tmp-", and no suffix at all.
TEST(AtomicFileNames, TemporariesAreRecognised) {
    struct Case {
        const char* name;
        bool temporary;
    } cases[] = {{".hive.json.tmp-0123456789ab", true},
                 {"hive.json.tmp-0123456789ab", false},
                 {".hive.json.tmp-0123", false},
                 {".hive.json", false},
                 {"", false}};
    for (const Case& c : cases) EXPECT_EQ(kvo::win::isAtomicTemporaryName(c.name), c.temporary) << c.name;
}
