// The kvo-midl program as the build runs it: outputs, depfile, and a
// failing exit with "file:line: error:" on stderr.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "kvo/com/typelib.h"

namespace {

namespace fs = std::filesystem;

// Runs the built kvo-midl program through the shell and checks what a build would see: exit
// status, stderr text and the files left behind. Each test gets a temporary folder from the
// fixture, which also holds the captured stderr and is removed afterwards. Commands go through
// run, which hands back the status and the error text. One test compiles the sample fixture and
// reads its outputs back; the other expects failures.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class MidlCli : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kvo-midl-XXXXXX").string();
        // mkdtemp fills in the X characters in place, so dir may be set only after it succeeds. A
        // failure here makes gtest skip the test body.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Runs kvo-midl with the arguments; answers the exit status, stderr in `err`.
    int run(const std::string& args, std::string& err) {
        fs::path errFile = dir / "stderr.txt";
        // The program path and the stderr path are quoted here, but args is pasted in as it
        // stands, so callers must quote their own paths.
        std::string cmd = std::string("'") + KVO_MIDL_EXE + "' " + args + " 2>'" + errFile.string() + "'";
        int status = std::system(cmd.c_str());
        err = slurp(errFile);
        // system returns a wait status, not the exit code. The -1 matches no expected code, so an
        // abnormal end fails the test.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(MidlCli, WritesLibraryHeaderAndDepfile) {
    fs::path tlb = dir / "sample.tlb", header = dir / "sample_h.h", dep = dir / "sample.d";
    std::string err;
    int rc = run("-I " KVO_MIDL_FIXTURES "/imports --tlb '" + tlb.string() + "' --header '" + header.string() +
                     "' --depfile '" + dep.string() + "' " KVO_MIDL_FIXTURES "/sample.idl",
                 err);
    ASSERT_EQ(rc, 0) << err;
    std::string bytes = slurp(tlb);
    auto lib = kvo::com::parseTypeLibrary(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(lib.name, "SampleLib");
    EXPECT_NE(slurp(header).find("struct IGauge : public IDispatch"), std::string::npos);
    std::string rule = slurp(dep);
    // rfind with position 0 is a prefix test: the rule must begin with the library path and a
    // colon.
    EXPECT_EQ(rule.rfind(tlb.string() + ":", 0), 0u) << rule;
    EXPECT_NE(rule.find("sample.idl"), std::string::npos) << rule;
    EXPECT_NE(rule.find("imports/host.idl"), std::string::npos) << rule;
    EXPECT_FALSE(fs::exists(tlb.string() + ".tmp"));
}

TEST_F(MidlCli, FailsWithLocatedMessages) {
    struct Case {
        const char* name;
        const char* source;
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"bad type", "[object, uuid(11111111-2222-3333-4444-555555555555)]\ninterface IA : IUnknown {\n"
                     "  HRESULT A([in] gizmo g);\n};\n",
         "", "bad.idl:3: error: unknown type 'gizmo'"},
        {"no library for --tlb", "[object, uuid(11111111-2222-3333-4444-555555555555)]\ninterface IA : IUnknown {};\n",
         "--tlb out.tlb", "no library block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path idl = dir / "bad.idl";
        std::ofstream(idl) << c.source;
        fs::path header = dir / "bad_h.h";
        std::string err;
        int rc = run(std::string(c.args) + (c.args[0] ? " " : "") + "--header '" + header.string() + "' '" +
                         idl.string() + "'",
                     err);
        EXPECT_EQ(rc, 1);
        // A substring search, because the message is preceded by the temporary folder, which
        // differs on each run.
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    std::string err;
    // Status 2 marks a wrong command line, as opposed to 1 for a failed compile.
    EXPECT_EQ(run("--bogus x.idl", err), 2);
    EXPECT_NE(err.find("usage"), std::string::npos);
}

}  // namespace
