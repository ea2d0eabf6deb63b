// The kvo-rc program: outputs, dependency file, and how it reports errors.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kvo/win/resource.h"

namespace {

namespace fs = std::filesystem;

// status holds the exit code, or -1 when the program could not be started or was ended by a
// signal, so a crash cannot pass for one of the codes the tests expect.
struct Run {
    int status;
    std::string output;  // standard error and output together
};

// The shell splits args as it stands, so callers must pass paths without blanks. The redirection
// joins standard error to the pipe, which lets one string hold the messages of both streams.
Run runRc(const std::string& args) {
    std::string cmd = std::string(KVO_RC_PROGRAM) + " " + args + " 2>&1";
    Run r{-1, {}};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
    // pclose waits for the program and returns a wait status, not an exit code, hence the decoding
    // below.
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// A file that cannot be opened yields an empty string, so the searches in the tests then fail
// instead of throwing.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class RcCommand : public ::testing::Test {
protected:
    // Process id and test name in the path keep tests that run in parallel out of each other's
    // files.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("kvo_rc_cmd_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "inc");
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(RcCommand, WritesSourceImageAndDependencies) {
    std::ofstream(dir_ / "inc" / "ids.h") << "#define IDS_X 42\n";
    std::ofstream(dir_ / "m.rc") << "#include \"ids.h\"\n#if FLAVOUR == 3\nSTRINGTABLE { IDS_X \"forty-two\" }\n#endif\n";
    // Both options matter to the result: ids.h lies in inc, not beside m.rc, and without FLAVOUR=3
    // the condition drops the string table.
    auto r = runRc("-I " + (dir_ / "inc").string() + " -DFLAVOUR=3 -o " + (dir_ / "m_rc.cpp").string() + " --image " +
                   (dir_ / "m.bin").string() + " --depfile " + (dir_ / "m.d").string() + " " + (dir_ / "m.rc").string());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");

    auto img = kvo::res::ResourceImage::fromFile(dir_ / "m.bin");
    EXPECT_EQ(img.loadString(42), L"forty-two");
    std::string cpp = slurp(dir_ / "m_rc.cpp");
    EXPECT_NE(cpp.find("section(\".kvo_rsrc\")"), std::string::npos);
    EXPECT_NE(cpp.find("kvo::res::registerModuleImage"), std::string::npos);
    EXPECT_NE(cpp.find("kvo::res::unregisterModuleImage"), std::string::npos);
    std::string dep = slurp(dir_ / "m.d");
    // rfind with position 0 matches at the start alone, so the rule's target must open the file.
    EXPECT_EQ(dep.rfind((dir_ / "m_rc.cpp").string() + ":", 0), 0u) << dep;
    EXPECT_NE(dep.find((dir_ / "inc" / "ids.h").string()), std::string::npos) << dep;

    // An unchanged result leaves the output untouched (no needless rebuilds).
    auto before = fs::last_write_time(dir_ / "m_rc.cpp");
    ASSERT_EQ(runRc("-I " + (dir_ / "inc").string() + " -DFLAVOUR=3 -o " + (dir_ / "m_rc.cpp").string() + " " +
                    (dir_ / "m.rc").string())
                  .status,
              0);
    // An equal time stamp shows that the second run did not rewrite the file.
    EXPECT_EQ(fs::last_write_time(dir_ / "m_rc.cpp"), before);
}

TEST_F(RcCommand, ErrorsAndWarningsNameFileAndLine) {
    std::ofstream(dir_ / "bad.rc") << "STRINGTABLE\nBEGIN\n  1 \"a\"\n  2 IDS_UNKNOWN\nEND\n";
    auto r = runRc("-o " + (dir_ / "bad.cpp").string() + " " + (dir_ / "bad.rc").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, (dir_ / "bad.rc").string() + ":4: error: expected a string but found 'IDS_UNKNOWN'\n");
    EXPECT_FALSE(fs::exists(dir_ / "bad.cpp"));

    std::ofstream(dir_ / "warn.rc") << "1 VERSIONINFO\nBEGIN\nEND\n";
    r = runRc("-o " + (dir_ / "warn.cpp").string() + " " + (dir_ / "warn.rc").string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, (dir_ / "warn.rc").string() + ":1: warning: VERSIONINFO is not compiled (skipped)\n");

    EXPECT_EQ(runRc("").status, 2);  // usage
    EXPECT_EQ(runRc("--bogus x.rc").status, 2);
}

}  // namespace
