// Shared fixture of the window-framework tests: every test leaves no
// window, no pending message and no temporary object behind.
#pragma once

#include <gtest/gtest.h>

#include <afxcmn.h>

#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace mfctest {

namespace drive = kvo::user::drive;

inline void pumpAll() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        baseline_ = kvo::user::windowCount();
        kvo::user::clearMessageBoxLog();
    }
    void TearDown() override {
        pumpAll();
        CWnd::DeleteTempMap();
        CDC::DeleteTempMap();
        CGdiObject::DeleteTempMap();
        CMenu::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), baseline_) << "windows left behind";
    }

private:
    std::size_t baseline_ = 0;
};

}  // namespace mfctest
