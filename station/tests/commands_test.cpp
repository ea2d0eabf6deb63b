/*
 * Runs whole station commands in-process through runStation and compares the exit code, standard
 * output and error output. Most tests first prepare files in the fixture's folder or write keys
 * under HKEY_CLASSES_ROOT, then call run() and look at what was printed. The modules command gets
 * the most attention: its listing has to stay intact on the output stream while problems go to the
 * error stream and turn the exit code into a failure. The registry is state shared by the steps of
 * a test, so the order of key writes and runs matters.
 */
#include "kvo/station/commands.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>
#include <windows.h>

#include "kvo/station/text.h"
#include "station_test_support.h"

namespace kvo::station {
namespace {

struct RunResult {
    int code;
    std::string out;
    std::string err;
};

// Gives each command fresh string streams, so the texts in a RunResult belong to that one run and
// can be compared between runs.
RunResult run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = runStation(args, out, err);
    return {code, out.str(), err.str()};
}

class StationCommands : public testing::RegistryTest {};

TEST_F(StationCommands, UsageAndExitCodes) {
    const RunResult help = run({"-h"});
    EXPECT_EQ(help.code, ExitOk);
    EXPECT_NE(help.out.find("usage: station"), std::string::npos);
    EXPECT_TRUE(help.err.empty());

    // A usage error is its line and where the help is, not the whole usage.
    struct Case {
        std::vector<std::string> args;
        // Compared as a prefix: the show row, which stops in the middle of the output, only fixes
        // how the error begins.
        std::string err;
    };
    const Case cases[] = {
        {{}, "station: no command given\n(`station -h` shows the usage)\n"},
        {{"bogus"}, "station: unknown command bogus\n(`station -h` shows the usage)\n"},
        {{"register"}, "station: register needs a module path\n(`station register -h` shows the usage)\n"},
        {{"--nope", "modules"}, "station: unknown option --nope\n(`station -h` shows the usage)\n"},
        {{"run", "tavra", "--bogus"}, "station: unknown run option --bogus\n(`station run -h` shows the usage)\n"},
        {{"show", "tavra"}, "station: show needs a window"},
    };
    for (const Case& c : cases) {
        const RunResult bad = run(c.args);
        EXPECT_EQ(bad.code, ExitUsage);
        EXPECT_EQ(bad.err.substr(0, c.err.size()), c.err);
        // Together with the prefix check this keeps the full usage from being appended after the
        // short hint.
        EXPECT_EQ(bad.err.find("usage: station"), std::string::npos) << bad.err;
        EXPECT_TRUE(bad.out.empty());
    }
}

TEST_F(StationCommands, HelpAfterACommandShowsThatCommandsUsage) {
    struct Case {
        std::vector<std::string> args;
        std::string first;  // the usage's first words
        std::string also;   // and a part only that command's usage has
    };
    // The second row has a complete-looking option before -h, which shows that help is recognised
    // after other arguments and not just directly behind the command.
    const Case cases[] = {
        {{"run", "--help"}, "usage: station run MODEL", "4 stopped by the user"},
        {{"run", "tavra", "--tcp", "1.2.3.4", "-h"}, "usage: station run MODEL", "--serial DEVICE"},
        {{"discover", "-h"}, "usage: station", "discover MODEL"},
        {{"show", "tavra", "monitor", "--help"}, "usage: station", "show MODEL WINDOW"},
        {{"report", "-h"}, "usage: station", "report MODEL"},
        {{"register", "-h"}, "usage: station [--registry DIR] register PATH", "DllRegisterServer"},
        {{"modules", "--help"}, "usage: station [--registry DIR] modules", "type library"},
    };
    for (const Case& c : cases) {
        const RunResult help = run(c.args);
        EXPECT_EQ(help.code, ExitOk) << c.args.front();
        EXPECT_EQ(help.out.substr(0, c.first.size()), c.first) << c.args.front();
        EXPECT_NE(help.out.find(c.also), std::string::npos) << c.args.front() << ": " << help.out;
        // The heading "commands:" stands for the full usage here, so its absence shows that only
        // the one command was explained.
        EXPECT_EQ(help.out.find("commands:"), std::string::npos) << "not the whole usage";
    }
    // After "--" a -h is an argument, not a request for help.
    EXPECT_EQ(run({"modules", "--", "-h"}).out.find("usage"), std::string::npos);
}

TEST_F(StationCommands, RegisterFailsForFilesThatAreNoModules) {
    // Two different failures: this file exists but cannot be loaded as a module, while the other
    // path does not exist at all.
    const std::string text = writeFile("plain.txt", "hello\n");
    const std::string missing = (m_folder.path() / "absent.so").string();
    for (const auto& command : {"register", "unregister"}) {
        // Both messages are expected from a single run, so the failure on the missing file must
        // not stop the command before it reaches the second path.
        const RunResult result = run({command, missing, text});
        EXPECT_EQ(result.code, ExitFailure);
        EXPECT_NE(result.err.find(missing + ": no such file"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("cannot load " + text), std::string::npos) << result.err;
    }
}

TEST_F(StationCommands, ModulesListsFilesAndReportsBadOnes) {
    const std::string good = writeTypeLibrary("good.tlb", testing::sampleLibrary());
    const std::string bad = writeFile("bad.tlb", "KVOTLB garbage");

    const RunResult ok = run({"modules", good});
    EXPECT_EQ(ok.code, ExitOk) << ok.err;
    EXPECT_EQ(ok.out, "module " + good + "\n" + testing::kSampleListing);

    // A bad file fails the command but the good ones are still listed.
    const RunResult mixed = run({"modules", bad, good});
    EXPECT_EQ(mixed.code, ExitFailure);
    EXPECT_EQ(mixed.out, ok.out);
    EXPECT_NE(mixed.err.find(bad), std::string::npos);
}

TEST_F(StationCommands, ModulesWithoutPathsListsTheRegisteredOnes) {
    // An empty registry is a normal state, reported on the output with ExitOk, unlike a registry
    // that cannot be read.
    const RunResult empty = run({"modules"});
    EXPECT_EQ(empty.code, ExitOk);
    EXPECT_EQ(empty.out, "no registered modules\n");

    const std::string good = writeTypeLibrary("registered.tlb", testing::sampleLibrary());
    // The key path is the usual COM layout: library id, version 2.5, language 0 and platform. The
    // module's path is the key's default value, which RegSetValueW sets, creating the key when
    // needed.
    const std::wstring key = L"TypeLib\\{01234567-89AB-CDEF-0123-456789ABCDEF}\\2.5\\0\\win64";
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, widen(good).c_str(), 0), ERROR_SUCCESS);
    const RunResult listed = run({"modules"});
    EXPECT_EQ(listed.code, ExitOk) << listed.err;
    EXPECT_EQ(listed.out, "module " + good + "\n" + testing::kSampleListing);
    // A registration whose file is gone fails the listing, the rest is shown.
    const std::string gone = (m_folder.path() / "gone.so").string();
    // A different library id keeps this entry beside the good one instead of overwriting it.
    const std::wstring stale = L"TypeLib\\{99999999-89AB-CDEF-0123-456789ABCDEF}\\1.0\\0\\win64";
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, stale.c_str(), REG_SZ, widen(gone).c_str(), 0), ERROR_SUCCESS);
    const RunResult withStale = run({"modules"});
    EXPECT_EQ(withStale.code, ExitFailure);
    // The good module's listing has to be unchanged to the byte; the missing file is named only in
    // the error output.
    EXPECT_EQ(withStale.out, listed.out);
    EXPECT_NE(withStale.err.find(gone), std::string::npos) << withStale.err;
}

// Texts from outside (a command-line word, a path in the registry) reach the
// terminal escaped and bounded, wherever the station prints them.
TEST_F(StationCommands, OutsideTextsArePrintedEscapedAndCut) {
    // The text holds terminal control sequences, a right-to-left override character in UTF-8 and
    // 60000 filler letters, so both escaping and cutting are exercised at once.
    const std::string hostile = "\x1B]0;OWNED\x07\x1B[2J\xE2\x80\xAE" + std::string(60000, 'x');
    const auto shownSafely = [](const std::string& text) {
        SCOPED_TRACE(text.substr(0, 200));
        EXPECT_EQ(text.find('\x1B'), std::string::npos);
        EXPECT_EQ(text.find('\x07'), std::string::npos);
        EXPECT_EQ(text.find("\xE2\x80\xAE"), std::string::npos);
        EXPECT_NE(text.find("\\x1B]0;OWNED\\x07\\x1B[2J\\u202E"), std::string::npos);
        EXPECT_NE(text.find("characters in all)"), std::string::npos);
        // The limit covers the whole message, against an input of more than 60000 bytes.
        EXPECT_LT(text.size(), 4000u);
    };
    const RunResult model = run({"run", hostile});
    EXPECT_NE(model.code, ExitOk);
    shownSafely(model.err);

    const std::wstring key = L"CLSID\\{01234567-89AB-CDEF-0123-456789ABCDE0}\\InprocServer32";
    // Only the first 200 bytes go through the path join; the remaining 59800 letters are appended
    // when the key is written, which brings the odd name back to 60000 bytes.
    const std::string gone = (m_folder.path() / hostile.substr(0, 200)).string();
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, widen(gone + std::string(59800, 'x')).c_str(), 0),
              ERROR_SUCCESS);
    const RunResult listed = run({"modules"});
    // The registered file does not exist, so its path ends up in the error output, and this is
    // where the escaping is checked.
    EXPECT_EQ(listed.code, ExitFailure);
    EXPECT_EQ(listed.err.find('\x1B'), std::string::npos) << listed.err.substr(0, 300);
    EXPECT_NE(listed.err.find("\\x1B]0;OWNED\\x07"), std::string::npos) << listed.err.substr(0, 300);
    EXPECT_LT(listed.err.size(), 4000u);
}

TEST_F(StationCommands, ModulesFailsWithTheReasonWhenTheRegistryCannotBeRead) {
    const std::string folder = (m_folder.path() / "registry").string();
    struct Case {
        const char* what;
        std::string registry;  // the folder's path
        // Run just before the command to bring the registry into the state under test; it does
        // nothing when the initializer has already created the file.
        std::function<void()> plant;
        const char* reason;
    } cases[] = {
        {"damaged hive", folder,
         [&] {
             std::filesystem::create_directories(folder);
             // The JSON breaks off inside the keys array. The temporary stream is closed at the
             // end of the statement, so the text is on disk before the command runs.
             std::ofstream(folder + "/HKEY_CLASSES_ROOT.json") << "{\"kvo-registry\": 1, \"root\": {\"keys\": [";
         },
         "is damaged"},
        {"registry path is a file", writeFile("plain-file", "x"), [] {}, "is a file, not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        ::testing::internal::CaptureStderr();  // the registry's own note on a damaged file
        const RunResult result = run({"--registry", c.registry, "modules"});
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.code, ExitFailure);
        // Not even "no registered modules" may be printed, since an unreadable registry says
        // nothing about what is registered.
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.registry), std::string::npos) << result.err;
    }
}

TEST_F(StationCommands, APartialRegistrationIsListedAsSuchAndFails) {
    // Classes are registered before the type library: a registration that
    // stopped after the first class has that class only.
    const std::string good = writeTypeLibrary("partial.tlb", testing::sampleLibrary());
    // This is the class id of the library's first class; Second and the type library are left
    // without keys, and those are the two names the listing must report as missing.
    const std::wstring first = L"CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32";
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, first.c_str(), REG_SZ, widen(good).c_str(), 0), ERROR_SUCCESS);
    const RunResult partial = run({"modules"});
    EXPECT_EQ(partial.code, ExitFailure);
    EXPECT_EQ(partial.out, "module " + good + "\n" + testing::kSampleListing +
                               "  partial registration, missing: coclass Second, type library\n");

    // With its type library written the registration ran to its end: a class
    // without a key is one that registers nothing by design.
    const std::wstring second = L"CLSID\\{66666666-7777-8888-9999-AAAAAAAAAAAA}\\InprocServer32";
    const std::wstring library = L"TypeLib\\{01234567-89AB-CDEF-0123-456789ABCDEF}\\2.5\\0\\win64";
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, library.c_str(), REG_SZ, widen(good).c_str(), 0), ERROR_SUCCESS);
    // Second still has no key, yet the run succeeds: once the type library key exists, a missing
    // class key no longer counts as partial.
    const RunResult byDesign = run({"modules"});
    EXPECT_EQ(byDesign.code, ExitOk) << byDesign.err;
    EXPECT_EQ(byDesign.out, "module " + good + "\n" + testing::kSampleListing);

    // Registered whole, it is listed plainly.
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, second.c_str(), REG_SZ, widen(good).c_str(), 0), ERROR_SUCCESS);
    const RunResult whole = run({"modules"});
    EXPECT_EQ(whole.code, ExitOk) << whole.err;
    EXPECT_EQ(whole.out, "module " + good + "\n" + testing::kSampleListing);
}

TEST_F(StationCommands, RegistryOptionChoosesTheRegistryFolder) {
    // Register a path in a second registry; only --registry reveals it.
    const std::string good = writeTypeLibrary("other.tlb", testing::sampleLibrary());
    const std::string other = (m_folder.path() / "other-registry").string();
    // The setting redirects the registry calls of this process, so the key written below lands in
    // the other folder.
    kvo::win::setSetting("KVO_REGISTRY_DIR", other);
    const std::wstring key = L"TypeLib\\{01234567-89AB-CDEF-0123-456789ABCDEF}\\2.5\\0\\win64";
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, widen(good).c_str(), 0), ERROR_SUCCESS);
    SetUp();  // back to this test's own, empty registry

    // Run before the --registry call, this shows that the key did not leak into the test's own
    // registry.
    EXPECT_EQ(run({"modules"}).out, "no registered modules\n");
    const RunResult listed = run({"--registry", other, "modules"});
    EXPECT_EQ(listed.code, ExitOk) << listed.err;
    EXPECT_NE(listed.out.find("module " + good), std::string::npos);
}

}  // namespace
}  // namespace kvo::station
