// A module built by kvo_add_module, seen from the host: the library entry
// runs the application inside the module's state, a failing InitInstance
// fails the load after ExitInstance, resources load from the loaded module
// and from its file, lookups fall back to the runtimes, and DllCanUnloadNow
// follows the module's threads.
#include <gtest/gtest.h>

#include <afxwin.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "kvo/win/kernel.h"
#include "kvo/win/resource.h"
#include "kvo/win/settings.h"
#include "probe_resource.h"

namespace {

namespace fs = std::filesystem;
using kvo::res::ResId;

const std::wstring kModule = [] {
    std::string p = KVO_PROBE_MODULE;
    return std::wstring(p.begin(), p.end());
}();

class ProbeModule : public ::testing::Test {
protected:
    void SetUp() override {
        log_ = fs::temp_directory_path() / ("kvo_rc_probe_" + std::to_string(::getpid()) + ".log");
        fs::remove(log_);
        kvo::win::setSetting("KVO_RCTEST_LOG", log_.string());
        kvo::win::setSetting("KVO_RCTEST_FAIL_INIT", std::nullopt);
    }
    void TearDown() override {
        kvo::win::setSetting("KVO_RCTEST_LOG", std::nullopt);
        kvo::win::setSetting("KVO_RCTEST_FAIL_INIT", std::nullopt);
        fs::remove(log_);
    }
    std::string log() const {
        std::ifstream in(log_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static bool mapped() { return kvo::win::isLibraryMapped(KVO_PROBE_MODULE); }

    fs::path log_;
};

TEST_F(ProbeModule, LoadRunsTheApplicationInsideItsOwnState) {
    HMODULE h = LoadLibraryW(kModule.c_str());
    ASSERT_NE(h, nullptr) << kvo::win::lastLoadError();
    // InitInstance saw its own app, handles and strings...
    EXPECT_EQ(log(), "init state-ok string-ok\n");
    // ...and the loading thread is back on the host's state.
    EXPECT_EQ(AfxGetModuleState(), AfxGetAppModuleState());
    EXPECT_EQ(AfxGetApp(), nullptr);

    wchar_t buf[64];
    EXPECT_EQ(LoadStringW(h, IDS_PROBE_NAME, buf, 64), 19);
    EXPECT_STREQ(buf, L"Probe module string");

    HRSRC r = FindResourceW(h, MAKEINTRESOURCE(IDD_PROBE), RT_DIALOG);
    ASSERT_NE(r, nullptr);
    auto* bytes = static_cast<const std::byte*>(LockResource(LoadResource(h, r)));
    auto dlg = kvo::res::DialogTemplate::parse({bytes, SizeofResource(h, r)});
    ASSERT_EQ(dlg.controls.size(), 2u);
    EXPECT_EQ(dlg.caption, L"Probe");
    EXPECT_EQ(dlg.controls[0].className, L"EDIT");
    EXPECT_EQ(dlg.controls[1].className, L"SysListView32");
    EXPECT_EQ(dlg.controls[1].id, DWORD(IDC_PROBE_LIST));

    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(log(), "init state-ok string-ok\nexit\n");
    EXPECT_FALSE(mapped());
    EXPECT_FALSE(kvo::res::hasResources(h));
}

TEST_F(ProbeModule, FailingInitInstanceRunsExitInstanceAndFailsTheLoad) {
    kvo::win::setSetting("KVO_RCTEST_FAIL_INIT", "1");
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(kModule.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DLL_INIT_FAILED));
    EXPECT_EQ(log(), "init state-ok string-ok\nexit\n");  // ExitInstance exactly once
    EXPECT_FALSE(mapped());
    EXPECT_EQ(AfxGetModuleState(), AfxGetAppModuleState());

    // The next load starts afresh.
    kvo::win::setSetting("KVO_RCTEST_FAIL_INIT", std::nullopt);
    HMODULE h = LoadLibraryW(kModule.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(log(), "init state-ok string-ok\nexit\ninit state-ok string-ok\nexit\n");
}

TEST_F(ProbeModule, ResourcesReadFromTheFileWithoutLoadingIt) {
    auto img = kvo::res::ResourceImage::fromFile(KVO_PROBE_MODULE);
    EXPECT_EQ(img.loadString(IDS_PROBE_NAME), L"Probe module string");
    EXPECT_NE(img.find(ResId(WORD{5}), ResId(WORD{IDD_PROBE})), nullptr);
    EXPECT_FALSE(mapped());
    EXPECT_EQ(log(), "");  // nothing of the module ran
}

TEST_F(ProbeModule, StringsFallBackToTheRuntimes) {
    static char baseAnchor, sdkAnchor;
    auto base = reinterpret_cast<HMODULE>(&baseAnchor);
    auto sdk = reinterpret_cast<HMODULE>(&sdkAnchor);
    kvo::res::ResourceImageBuilder b;
    b.addString(IDS_PROBE_NAME, 0x0409, L"base 100");
    b.addString(900, 0x0409, L"base 900");
    b.addString(901, 0x0409, L"base 901");
    kvo::res::registerImage(base, kvo::res::ResourceImage::parse(b.build()));
    kvo::res::ResourceImageBuilder s;
    s.addString(901, 0x0409, L"sdk 901");
    kvo::res::registerImage(sdk, kvo::res::ResourceImage::parse(s.build()));
    kvo::res::setRuntimeChain({sdk, base});

    HMODULE h = LoadLibraryW(kModule.c_str());
    ASSERT_NE(h, nullptr);
    std::wstring text;
    EXPECT_TRUE(kvo::res::loadString(h, IDS_PROBE_NAME, text));
    EXPECT_EQ(text, L"Probe module string");  // the module's own first
    EXPECT_TRUE(kvo::res::loadString(h, 900, text));
    EXPECT_EQ(text, L"base 900");
    EXPECT_TRUE(kvo::res::loadString(h, 901, text));
    EXPECT_EQ(text, L"sdk 901");  // the SDK runtime before the base
    EXPECT_FALSE(kvo::res::loadString(h, 902, text));
    // Plain LoadString stays within the module.
    wchar_t buf[16];
    EXPECT_EQ(LoadStringW(h, 900, buf, 16), 0);
    // AfxFindResourceHandle names the module that holds it.
    {
        AFX_MODULE_STATE state(TRUE);
        state.m_hCurrentInstanceHandle = state.m_hCurrentResourceHandle = h;
        AFX_MANAGE_STATE(&state);
        EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(IDD_PROBE), RT_DIALOG), h);
        // Strings 896..911 form block 57: the SDK runtime holds one (901), so it comes first.
        EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(57), RT_STRING), sdk);
    }
    EXPECT_TRUE(FreeLibrary(h));

    kvo::res::setRuntimeChain({});
    kvo::res::unregisterImages(base);
    kvo::res::unregisterImages(sdk);
}

TEST_F(ProbeModule, CanUnloadNowWaitsForTheModulesThreads) {
    HMODULE h = LoadLibraryW(kModule.c_str());
    ASSERT_NE(h, nullptr);
    // Through void(*)(): the entry points are not FARPROC-shaped.
    auto entry = [&](const char* name) {
        return reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(h, name)));
    };
    auto canUnload = entry("DllCanUnloadNow");
    auto startThread = entry("DllRegisterServer");
    ASSERT_TRUE(canUnload && startThread);
    EXPECT_EQ(canUnload(), S_OK);

    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, L"KvoRcProbeStop");
    ASSERT_NE(stop, nullptr);
    ASSERT_EQ(startThread(), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);
    SetEvent(stop);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (canUnload() != S_OK && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(canUnload(), S_OK);
    CloseHandle(stop);
    EXPECT_TRUE(FreeLibrary(h));
}

}  // namespace
