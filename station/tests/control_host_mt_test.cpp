// The runtime's refresh message posted from one of its threads: the control
// refreshes on its own window thread, when that thread reads its messages.
#include <thread>

#include "control_host_support.h"

namespace kvo::station::testing {
namespace {

TEST_F(ControlHostTest, RefreshPostedFromAWorkerRunsOnTheControlsThread) {
    ASSERT_EQ(m_host->host(m_control), S_OK);
    HWND window = m_host->controlWindow();
    ASSERT_NE(window, nullptr);

    DWORD workerId = 0;
    BOOL posted = FALSE;
    std::thread worker([&] {
        workerId = GetCurrentThreadId();
        posted = PostMessageW(window, 0x0900, 0, 0);
    });
    worker.join();
    ASSERT_TRUE(posted);
    EXPECT_EQ(read(&ITestControl::GetRefreshCount), 0);  // nothing runs on the poster's thread

    kvo::user::drive::pump();
    EXPECT_EQ(read(&ITestControl::GetRefreshCount), 1);
    EXPECT_EQ(static_cast<DWORD>(read(&ITestControl::GetRefreshThread)), GetCurrentThreadId());
    EXPECT_NE(static_cast<DWORD>(read(&ITestControl::GetRefreshThread)), workerId);
    EXPECT_EQ(kvo::user::drive::text(GetDlgItem(window, IDC_STATUS)), L"Refreshed 1");
}

}  // namespace
}  // namespace kvo::station::testing
