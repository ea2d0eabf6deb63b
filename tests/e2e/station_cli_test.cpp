// The station program, run as a child process, registering, listing and
// unregistering the test server in a registry of the test's own.
#include <filesystem>

#include "KvoTestServer_h.h"
#include "e2e_support.h"
#include "kvo/station/module.h"

namespace kvo::e2e {
namespace {

using kvo::station::narrow;

// Fixture whose helpers build the expected keys and printed text from the library's own GUID
// constants and the module path, so the tests compare whole strings and not fragments. The tests
// count on starting with an empty registry.
class StationProgram : public E2eTest {
protected:
    // Relative to HKEY_CLASSES_ROOT and without a trailing backslash, so callers append subkeys
    // such as L"\\1.0" directly.
    std::wstring libKey() const { return L"TypeLib\\" + guidText(LIBID_KvoTestServerLib); }
    // Made absolute because the program prints and registers the full path, however kTestServer
    // itself is spelled.
    std::string serverPath() const { return station::absoluteModulePath(kTestServer); }

    // The lines `station modules` prints for the test server.
    std::string expectedListing() const {
        auto g = [](REFGUID guid) { return narrow(guidText(guid)); };
        // Compared with the program's output as a whole, so the order of the coclasses, the
        // indentation and the last newline all count.
        return "module " + serverPath() + "\n" +
               "  type library KvoTestServerLib " + g(LIBID_KvoTestServerLib) +
               " version 1.0 \"KvoTestServer 1.0 Type Library\"\n" +
               "  coclass TestObject " + g(CLSID_TestObject) + " \"TestObject Class\"\n" +
               "  coclass TestPeer " + g(CLSID_TestPeer) + " \"TestPeer Class\"\n" +
               "  coclass TestReserved " + g(CLSID_TestReserved) + " \"TestReserved Class\"\n";
    }
};

// One sequence in which each step works on the registry the previous step left, so the steps
// cannot be reordered.
TEST_F(StationProgram, RegisterListAndUnregisterTheTestServer) {
    // Nothing registered yet.
    ProcessResult listed = station({"modules"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, "no registered modules\n");

    ProcessResult registered = station({"register", kTestServer});
    // Fatal, because the key checks below mean nothing unless the registration succeeded.
    ASSERT_EQ(registered.exitCode, 0) << registered.out << registered.err;
    EXPECT_EQ(registered.out, "DllRegisterServer " + serverPath() + ": 0x00000000 (S_OK: success)\n");

    // The type library's keys, the interface key and the module's marks.
    const std::wstring lib = libKey();
    EXPECT_EQ(stringValue(HKEY_CLASSES_ROOT, lib + L"\\1.0"), L"KvoTestServer 1.0 Type Library");
    // A type library's path is kept under its version, then the locale (0 is neutral), then the
    // platform.
    EXPECT_EQ(stringValue(HKEY_CLASSES_ROOT, lib + L"\\1.0\\0\\win64"), station::widen(serverPath()));
    EXPECT_EQ(stringValue(HKEY_CLASSES_ROOT, lib + L"\\CONTROLLER"), L"SDK");
    EXPECT_EQ(stringValue(HKEY_CLASSES_ROOT, lib + L"\\Kvo"), L"Control");
    const std::wstring itf = L"Interface\\" + guidText(IID_ITestObject);
    EXPECT_EQ(stringValue(HKEY_CLASSES_ROOT, itf), L"ITestObject");
    EXPECT_EQ(stringValue(HKEY_CLASSES_ROOT, itf + L"\\TypeLib"), guidText(LIBID_KvoTestServerLib));

    // Listed from the registry and from the file alike.
    listed = station({"modules"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, expectedListing());
    // With a path the listing comes from the file, and the same expected text shows that both
    // sources agree.
    listed = station({"modules", kTestServer});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, expectedListing());

    ProcessResult unregistered = station({"unregister", kTestServer});
    ASSERT_EQ(unregistered.exitCode, 0) << unregistered.out << unregistered.err;
    EXPECT_EQ(unregistered.out, "DllUnregisterServer " + serverPath() + ": 0x00000000 (S_OK: success)\n");
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, lib));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, itf));
    // The parent key is shared by all type libraries, so unregistering one must leave it in place.
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, L"TypeLib"));

    listed = station({"modules"});
    EXPECT_EQ(listed.out, "no registered modules\n");
}

// Works in two rounds: the first shows that the library key disappears when only known marks are
// under it, so its survival in the second is due to the foreign subkey alone.
TEST_F(StationProgram, UnregisterRemovesEveryMarkButKeepsForeignSubkeys) {
    ASSERT_EQ(station({"register", kTestServer}).exitCode, 0);
    const std::wstring lib = libKey();
    // Marks of other versions of the module go with it ...
    for (const wchar_t* mark : {L"QNB", L"ZRT"})
        ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, (lib + L"\\" + mark).c_str(), REG_SZ, L"x", 0), ERROR_SUCCESS);
    ASSERT_EQ(station({"unregister", kTestServer}).exitCode, 0);
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, lib));

    // ... but a subkey someone else wrote keeps the library key alive.
    ASSERT_EQ(station({"register", kTestServer}).exitCode, 0);
    // RegSetValueW creates the subkey if it is missing and sets its default value, so no separate
    // create call is needed.
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, (lib + L"\\Foreign").c_str(), REG_SZ, L"y", 0), ERROR_SUCCESS);
    ASSERT_EQ(station({"unregister", kTestServer}).exitCode, 0);
    // A subkey cannot exist without its parent, so this also proves that the library key survived.
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, lib + L"\\Foreign"));
    for (const wchar_t* gone : {L"\\1.0", L"\\CONTROLLER", L"\\Kvo"})
        EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, lib + gone)) << narrow(gone);
}

// Exit code 0 goes with help, 2 with a command line that is wrong in itself, and 1 with a
// well-formed command that fails while being carried out.
TEST_F(StationProgram, FailuresGiveExitCodesAndMessages) {
    const ProcessResult help = station({"-h"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: station"), std::string::npos);

    const ProcessResult usage = station({"register"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.err, "station: register needs a module path\n(`station register -h` shows the usage)\n");
    const ProcessResult runHelp = station({"run", "tavra", "--help"});
    EXPECT_EQ(runHelp.exitCode, 0);
    // rfind with position 0 matches only at the start, so the usage must be the first thing
    // printed.
    EXPECT_EQ(runHelp.out.rfind("usage: station run MODEL", 0), 0u) << runHelp.out;

    const std::string missing = (m_folder / "missing.so").string();
    const ProcessResult notFound = station({"register", missing});
    EXPECT_EQ(notFound.exitCode, 1);
    EXPECT_NE(notFound.err.find(missing), std::string::npos);

    // A module without entry points: the platform library itself.
    const ProcessResult noEntry = station({"register", KVO_WIN_LIBRARY});
    EXPECT_EQ(noEntry.exitCode, 1);
    // The code is a Win32 error wrapped as an HRESULT: 0x8007 marks the Win32 facility and 0x7F is
    // 127, ERROR_PROC_NOT_FOUND.
    EXPECT_NE(noEntry.err.find("0x8007007F (ERROR_PROC_NOT_FOUND"), std::string::npos) << noEntry.err;
    EXPECT_EQ(noEntry.err.find("still busy"), std::string::npos) << "nothing of it to wait for";

    // A module whose start-up (InitInstance) fails does not load.
    const ProcessResult failedStart = runProcess({kStation, "register", kTestStateA},
                                                 {{"KVO_REGISTRY_DIR", m_registry}, {"KVO_TEST_STATE_FAIL_START", "A"}});
    EXPECT_EQ(failedStart.exitCode, 1);
    // 1114 is ERROR_DLL_INIT_FAILED, what Windows reports when a library's initialization routine
    // fails.
    EXPECT_NE(failedStart.err.find("the module's start-up failed (error 1114)"), std::string::npos) << failedStart.err;
    // Loading failed before DllRegisterServer could be called, so there is no result line for it.
    EXPECT_EQ(failedStart.out, "");

    // A registry that cannot be written: its folder is a plain file.
    const std::string blocked = (m_folder / "blocked").string();
    { std::ofstream(blocked) << "not a folder"; }
    // A plain file in the folder's place blocks writing even for root, which permission bits would
    // not. The module itself loads, so the error has to name DllRegisterServer.
    const ProcessResult unwritable = station({"--registry", blocked, "register", kTestServer});
    EXPECT_EQ(unwritable.exitCode, 1) << unwritable.out << unwritable.err;
    EXPECT_NE(unwritable.err.find("DllRegisterServer"), std::string::npos) << unwritable.err;
}

}  // namespace
}  // namespace kvo::e2e
