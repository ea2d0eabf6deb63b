// Module states: switching per thread and per scope, the application object
// registering in the state current at its construction, and the resource
// handle lookups that follow the current state.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <cstring>
#include <thread>

#include "kvo/win/resource.h"

namespace {

TEST(ModuleState, ScopesNestAndRestore) {
    AFX_MODULE_STATE* host = AfxGetModuleState();
    EXPECT_EQ(host, AfxGetAppModuleState());
    // Both states are declared outside the scopes that switch to them, so they outlive every guard
    // that makes them current.
    AFX_MODULE_STATE a(TRUE), b(TRUE);
    {
        AFX_MANAGE_STATE(&a);
        EXPECT_EQ(AfxGetModuleState(), &a);
        {
            AFX_MANAGE_STATE(&b);
            EXPECT_EQ(AfxGetModuleState(), &b);
        }
        // Leaving the inner scope brings back the state that was current on entry, here a, and not
        // the host's.
        EXPECT_EQ(AfxGetModuleState(), &a);
    }
    EXPECT_EQ(AfxGetModuleState(), host);
}

TEST(ModuleState, EachThreadHasItsOwnCurrentState) {
    AFX_MODULE_STATE mine(TRUE);
    AFX_MANAGE_STATE(&mine);
    AFX_MODULE_STATE* seenOnOtherThread = nullptr;
    // The join comes before the result is read, so the write in the other thread has finished. A
    // new thread starts in the application's state and does not inherit the one its creator has
    // switched to.
    std::thread([&] { seenOnOtherThread = AfxGetModuleState(); }).join();
    EXPECT_EQ(seenOnOtherThread, AfxGetAppModuleState());
    EXPECT_EQ(AfxGetModuleState(), &mine);
}

TEST(ModuleState, ApplicationRegistersInTheCurrentState) {
    static char moduleAnchor;
    // The address of a static byte serves as a module handle that no other object shares.
    auto module = reinterpret_cast<HINSTANCE>(&moduleAnchor);
    AFX_MODULE_STATE state(TRUE);
    // The handles are set before the application object is constructed, because its m_hInstance is
    // expected to be this module.
    state.m_hCurrentInstanceHandle = state.m_hCurrentResourceHandle = module;
    AFX_MANAGE_STATE(&state);
    {
        CWinApp app(L"Probe");
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_EQ(app.m_hInstance, module);
        EXPECT_STREQ(app.m_pszAppName, L"Probe");
        // The state holds the same name pointer as the application, so it must be cleared when the
        // application goes, as the checks after the block confirm.
        EXPECT_EQ(state.m_lpszCurrentAppName, app.m_pszAppName);
        EXPECT_EQ(AfxGetAppModuleState()->m_pCurrentWinApp, nullptr);  // the host's is untouched
        EXPECT_TRUE(app.InitInstance());
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
    EXPECT_EQ(state.m_lpszCurrentAppName, nullptr);
}

TEST(ModuleState, ResourceHandlesFollowTheCurrentState) {
    static char instAnchor, resAnchor, baseAnchor;
    auto inst = reinterpret_cast<HINSTANCE>(&instAnchor);
    auto res = reinterpret_cast<HINSTANCE>(&resAnchor);
    auto base = reinterpret_cast<HINSTANCE>(&baseAnchor);
    // Builds an image in memory from the given strings and, on request, a dialog with id 50, then
    // returns it parsed.
    auto image = [](std::initializer_list<std::pair<UINT, const wchar_t*>> strings, bool withDialog) {
        kvo::res::ResourceImageBuilder b;
        for (auto [id, text] : strings) b.addString(id, 0x0409, text);
        if (withDialog) b.add(RT_DIALOG, kvo::res::ResId(WORD{50}), 0x0409, kvo::res::DialogTemplate{}.encode());
        return kvo::res::ResourceImage::parse(b.build());
    };
    // String 1 exists in two modules with different texts and string 40 only in the base, so the
    // text that comes back tells which module answered.
    kvo::res::registerImage(inst, image({{1, L"instance"}}, true));
    kvo::res::registerImage(res, image({{1, L"satellite"}}, false));
    kvo::res::registerImage(base, image({{40, L"base"}}, false));
    kvo::res::setRuntimeModule(kvo::res::Runtime::Base, base);

    AFX_MODULE_STATE state(TRUE);
    state.m_hCurrentInstanceHandle = state.m_hCurrentResourceHandle = inst;
    {
        AFX_MANAGE_STATE(&state);
        // Only the resource handle is replaced. The instance handle stays at inst, which is why
        // the dialog can still be found there below.
        AfxSetResourceHandle(res);
        EXPECT_EQ(AfxGetResourceHandle(), res);
        EXPECT_EQ(AfxGetInstanceHandle(), inst);
        // CString::LoadString reads the current resource handle.
        CString s;
        EXPECT_TRUE(s.LoadString(1));
        EXPECT_EQ(s, L"satellite");
        EXPECT_TRUE(s.LoadString(40));  // through the runtime chain
        EXPECT_EQ(s, L"base");
        // The dialog is only in the instance; block 3 (ids 32..47) only in the base.
        EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(50), RT_DIALOG), inst);
        // Strings are stored in blocks of 16 and looked up by block number: id 40 gives 40 / 16 +
        // 1 = 3.
        EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(3), RT_STRING), base);
        EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(77), RT_DIALOG), res);  // nowhere: the resource handle
    }
    EXPECT_EQ(AfxGetResourceHandle(), AfxGetAppModuleState()->m_hCurrentResourceHandle);

    // The runtime slot is emptied before the images are unregistered, so it does not go on naming
    // a module whose images are gone.
    kvo::res::setRuntimeModule(kvo::res::Runtime::Base, nullptr);
    for (HINSTANCE h : {inst, res, base}) kvo::res::unregisterImages(h);
}

}  // namespace
