// A window thread blocked in a transaction while the polling thread raises
// status notices (message 0x0900) for its window: the poll goes on, nothing
// waits on the window thread, and the notices are handled once the call
// returns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <windows.h>

#include "kvo/sdk/device_link.h"
#include "kvo/sim/faults.h"
#include "support/link_support.h"

namespace {

using namespace std::chrono_literals;

constexpr UINT kStatusNotice = 0x0900;

// Set by the window thread around each exchangeTag call and read by noticeProc, which can then
// tell a notice handled inside a transaction from one handled by the message loop after it.
std::atomic<bool> g_inTransaction{false};
std::atomic<int> g_handled{0};
std::atomic<int> g_handledInside{0};

// A posted notice gets here only when the thread that owns the window dispatches it, so
// g_handledInside can grow only if the transaction itself pumps messages.
LRESULT CALLBACK noticeProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kStatusNotice) {
        ++g_handled;
        if (g_inTransaction) ++g_handledInside;
        return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

TEST(StatusNotices, AWindowThreadInSendAndWaitDoesNotHoldUpThePollingThread) {
    kvo::sdktest::SocketsStarted sockets;
    auto layer = kvo::sdktest::syncWordLayer();
    kvo::sdktest::Peer peer(kvo::sdktest::Peer::Kind::Tcp, layer, 180);
    kvo::sdktest::FakeHost host(layer);
    host.poller->exchange = false;  // the poll itself only raises notices
    host.pipeFactory = [&] { return peer.makePipe(); };
    std::atomic<HWND> window{nullptr};
    std::atomic<int> posted{0};
    host.poller->afterPoll = [&] {
        // PostMessageW queues the notice and returns, where SendMessageW would hold the poll until
        // the window thread handled it. A null handle means that no window is ready, and only
        // successful posts are counted.
        if (HWND h = window.load(); h && PostMessageW(h, kStatusNotice, 0, 0)) ++posted;
    };
    kvo::sdk::DeviceLink link(host.device(), host);
    link.start(0);
    ASSERT_TRUE(kvo::sdktest::waitFor([&] { return link.isConnected(); }));

    kvo::sim::FaultPlan slow;
    slow.delay = 150ms;  // every reply takes longer than several poll periods
    peer.endpoint().faults().set(slow);

    int pollsWhileBlocked = 0;
    int matched = 0;
    // An ASSERT that fails in here leaves only the lambda. The main thread still joins and stops
    // the link, and the count of matched replies then fails the test.
    std::thread ui([&] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = noticeProc;
        wc.lpszClassName = L"KvoNoticeTarget";
        ASSERT_NE(RegisterClassW(&wc), 0);
        HWND h = CreateWindowExW(0, L"KvoNoticeTarget", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(h, nullptr);
        window = h;
        for (int i = 0; i < 6; ++i) {
            const int pollsBefore = host.poller->polls;
            g_inTransaction = true;
            if (kvo::sdktest::exchangeTag(host.device(), *layer, "ui" + std::to_string(i), 1000)) ++matched;
            g_inTransaction = false;
            // The difference is taken before the message loop runs, so only polls made during the
            // call count.
            pollsWhileBlocked += host.poller->polls - pollsBefore;
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        }
        // Cleared before the last drain so that later polls post nothing. A poll that loaded the
        // handle just before may still post, and such a notice can be lost with the window, so the
        // handled count may stay below the posted one.
        window = nullptr;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        DestroyWindow(h);
        UnregisterClassW(L"KvoNoticeTarget", nullptr);
    });
    // The thread is joined before the link stops because its exchanges need a running link.
    ui.join();
    link.stop();

    EXPECT_EQ(matched, 6);
    EXPECT_GE(pollsWhileBlocked, 6) << "the polling thread kept its period while the window thread waited";
    EXPECT_GT(g_handled, 0);
    EXPECT_EQ(g_handledInside, 0) << "notices wait in the queue until the call returns";
    EXPECT_LE(g_handled, posted.load());
}

}  // namespace
