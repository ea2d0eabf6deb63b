// Demo mode belongs to the module whose state is current: switching one
// module leaves another alone, a runtime thread that entered a module's
// state sees that module's setting, and code outside any module sees "off".
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CtrlApp.h"
#include "kvo/base/assert.h"
#include "kvo/mfc/module_state.h"

namespace {

// A module as far as the runtime can tell: its own framework state with its
// own application object registered in it.
struct DemoFakeModule {
    AFX_MODULE_STATE state{TRUE};
    CCtrlApp* app = nullptr;

    explicit DemoFakeModule(const wchar_t* name) {
        AFX_MANAGE_STATE(&state);
        app = new CCtrlApp(name);
    }
    ~DemoFakeModule() {
        AFX_MANAGE_STATE(&state);
        delete app;
    }
};

TEST(DemoMode, EachModuleKeepsItsOwnSetting) {
    DemoFakeModule a(L"A"), b(L"B");
    {
        AFX_MANAGE_STATE(&a.state);
        EXPECT_EQ(GetCtrlApp(), a.app);
        EXPECT_FALSE(IsDemoMode());
        SetDemoMode(2);
        EXPECT_EQ(GetDemoMode(), 2);
        EXPECT_TRUE(IsDemoMode());
    }
    {
        AFX_MANAGE_STATE(&b.state);
        EXPECT_EQ(GetCtrlApp(), b.app);
        EXPECT_EQ(GetDemoMode(), 0);
        EXPECT_FALSE(IsDemoMode());
        SetDemoMode(1);
    }
    {
        AFX_MANAGE_STATE(&a.state);
        EXPECT_EQ(GetDemoMode(), 2);
        SetDemoMode(0);
        EXPECT_FALSE(IsDemoMode());
    }
    AFX_MANAGE_STATE(&b.state);
    EXPECT_EQ(GetDemoMode(), 1);
}

TEST(DemoMode, OutsideAnyModuleItIsOffAndCannotBeSet) {
    ASSERT_EQ(GetCtrlApp(), nullptr);
    kvo::base::AssertCapture asserts;
    SetDemoMode(1);
    EXPECT_EQ(GetDemoMode(), 0);
    EXPECT_FALSE(IsDemoMode());
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].expression, L"app != nullptr");
}

TEST(DemoMode, AModuleStateWithoutACtrlAppCountsAsNoApplication) {
    AFX_MODULE_STATE state(TRUE);
    AFX_MANAGE_STATE(&state);
    CWinApp plain(L"plain");
    ASSERT_EQ(AfxGetApp(), &plain);
    EXPECT_EQ(GetCtrlApp(), nullptr);
    kvo::base::AssertCapture asserts;
    SetDemoMode(1);
    EXPECT_FALSE(IsDemoMode());
    EXPECT_EQ(asserts.count(), 1u);
}

TEST(DemoMode, ARuntimeThreadInTheModuleStateSeesTheSettingChangedByAnother) {
    DemoFakeModule m(L"M");
    std::atomic<bool> sawOn{false};
    std::atomic<bool> stop{false};
    std::thread poller([&] {
        AFX_MANAGE_STATE(&m.state);
        while (!stop.load()) {
            if (IsDemoMode()) sawOn.store(true);
            std::this_thread::yield();
        }
    });
    std::thread station([&] {
        AFX_MANAGE_STATE(&m.state);
        SetDemoMode(1);
    });
    station.join();
    for (int i = 0; i < 2000 && !sawOn.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.store(true);
    poller.join();
    EXPECT_TRUE(sawOn.load());
    // A thread that never entered the module's state still sees "off".
    bool seenOutside = true;
    std::thread([&] { seenOutside = IsDemoMode(); }).join();
    EXPECT_FALSE(seenOutside);
}

}  // namespace
