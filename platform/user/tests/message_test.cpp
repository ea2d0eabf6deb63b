// Message queues: posting and reading, filters, WM_QUIT, timers, painting,
// SendMessage across threads, and waits on objects and messages together.
#include <atomic>
#include <thread>

#include "test_support.h"

using namespace usertest;

namespace {

// Runs `body` on a thread with its own queue; the thread ends when it returns.
struct Worker {
    // The thread is started in the constructor's body, after all members are initialized, so the
    // new thread can store into `id` at once.
    std::thread thread;
    // Zero means the queue is not ready yet. The thread stores its ID only after the peek that
    // makes the queue, so a nonzero value announces both.
    std::atomic<DWORD> id{0};
    // Returns only when the thread has its queue, so messages may be posted to it from then on.
    // The callable is copied into the thread, but what it captured by reference still belongs to
    // the test.
    template <class F>
    explicit Worker(F body) {
        thread = std::thread([this, body] {
            MSG m;
            PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
            id = GetCurrentThreadId();
            body();
        });
        while (!id) std::this_thread::yield();
    }
    // Joining here keeps the test's locals alive for as long as the body uses them: a Worker
    // declared after those locals is destroyed before them.
    ~Worker() {
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

TEST_F(WindowTest, PostedMessagesComeInOrderThroughTheLoop) {
    HWND h = own(makeWindow());
    PostMessageW(h, WM_USER + 1, 1, 0);
    PostMessageW(h, WM_USER + 1, 2, 0);
    // This message has no window, so the loop collects its wParam but DispatchMessageW hands it to
    // no window procedure. Hence three values in `got` and only two recorded window messages.
    PostThreadMessageW(GetCurrentThreadId(), WM_APP, 3, 0);
    PostQuitMessage(42);
    MSG m;
    std::vector<WPARAM> got;
    BOOL r;
    // GetMessageW returns 0 for WM_QUIT and -1 for an error, and either ends the loop. The check
    // on `r` afterwards tells them apart.
    while ((r = GetMessageW(&m, nullptr, 0, 0)) > 0) {
        got.push_back(m.wParam);
        DispatchMessageW(&m);
    }
    EXPECT_EQ(r, FALSE);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 42u);
    EXPECT_EQ(got, (std::vector<WPARAM>{1, 2, 3})) << "WM_QUIT waits behind posted messages";
    EXPECT_EQ(only({WM_USER + 1}).size(), 2u) << "window messages reach the window procedure";
    EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x12345), WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, PeekMessageFiltersAndNoRemove) {
    HWND a = own(makeWindow());
    HWND b = own(makeWindow());
    PostMessageW(a, WM_USER + 1, 1, 0);
    PostMessageW(b, WM_USER + 5, 2, 0);
    PostMessageW(b, WM_USER + 1, 3, 0);
    MSG m;
    struct Case {
        HWND filter;
        UINT lo, hi;
        UINT remove;
        bool found;
        WPARAM wParam;
    };
    // The cases run in order on one queue. The first sees message 2 and leaves it, the second
    // passes over it by range and takes 3, and the third takes 2. The same filter then finds
    // nothing, `a` yields 1, and the queue is empty. Bounds of 0 and 0 mean no range filter.
    for (auto c : {Case{b, 0, 0, PM_NOREMOVE, true, 2}, Case{b, WM_USER + 1, WM_USER + 1, PM_REMOVE, true, 3},
                   Case{nullptr, WM_USER + 2, WM_USER + 9, PM_REMOVE, true, 2},
                   Case{nullptr, WM_USER + 2, WM_USER + 9, PM_REMOVE, false, 0},
                   Case{a, 0, 0, PM_REMOVE, true, 1}, Case{nullptr, 0, 0, PM_REMOVE, false, 0}}) {
        BOOL r = PeekMessageW(&m, c.filter, c.lo, c.hi, c.remove);
        EXPECT_EQ(r != FALSE, c.found);
        // After a miss `m` holds nothing new, so its wParam is compared only when a message was
        // found.
        if (r && c.found) {
            EXPECT_EQ(m.wParam, c.wParam);
        }
    }
}

TEST_F(WindowTest, TimersFireWhenTheQueueIsRead) {
    HWND h = own(makeWindow());
    ASSERT_NE(SetTimer(h, 7, 20, nullptr), 0u);
    // A timer procedure must be a plain function pointer, so the lambda cannot capture and the
    // counter is static. It is reset because statics keep their value if the test is repeated.
    static int procCalls;
    procCalls = 0;
    // Without a window the ID passed in does not name the timer. The returned ID is the one to
    // give to KillTimer.
    UINT_PTR threadTimer = SetTimer(nullptr, 0, 15, [](HWND, UINT, UINT_PTR, DWORD) { ++procCalls; });
    ASSERT_NE(threadTimer, 0u);
    DWORD start = GetTickCount();
    int windowTicks = 0;
    MSG m;
    // Runs until both timers have fired twice, with about two seconds as the limit. The unsigned
    // subtraction stays right even if the tick count wraps.
    while ((windowTicks < 2 || procCalls < 2) && GetTickCount() - start < 2000) {
        ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
        if (m.message == WM_TIMER && m.hwnd == h) {
            EXPECT_EQ(m.wParam, 7u);
            ++windowTicks;
        }
        DispatchMessageW(&m);
    }
    EXPECT_GE(GetTickCount() - start, 20u);
    EXPECT_GE(windowTicks, 2);
    EXPECT_GE(procCalls, 2) << "a timer procedure is called by DispatchMessage";
    EXPECT_TRUE(KillTimer(h, 7));
    // The first call removed the timer, so a second one has nothing to kill.
    EXPECT_FALSE(KillTimer(h, 7));
    EXPECT_TRUE(KillTimer(nullptr, threadTimer));
    // Longer than both periods, 20 and 15 ms, so a timer that was still alive would have fired by
    // the peek.
    Sleep(40);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) << "killed timers stay quiet";
}

TEST_F(WindowTest, PaintComesWhenTheQueueIsEmptyAndBeginPaintValidates) {
    HWND h = own(makeWindow(nullptr, 0, WS_VISIBLE));
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);  // the first paint
    seen().clear();
    RECT part{10, 10, 20, 20};
    // The first paint left the window valid, so the update region is exactly this rectangle and
    // can be compared as it is.
    InvalidateRect(h, &part, TRUE);
    RECT upd;
    EXPECT_TRUE(GetUpdateRect(h, &upd, FALSE));
    EXPECT_TRUE(EqualRect(&upd, &part));
    PostMessageW(h, WM_USER + 1, 0, 0);
    // The paint was requested before the message was posted, yet the posted message must be read
    // first.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1)) << "posted messages come before WM_PAINT";
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
    DispatchMessageW(&m);  // DefWindowProc paints and validates
    EXPECT_FALSE(GetUpdateRect(h, &upd, FALSE));
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "a validated window needs no paint";

    // Hidden windows are not painted; UpdateWindow paints at once.
    ShowWindow(h, SW_HIDE);
    InvalidateRect(h, nullptr, FALSE);
    // The window is wholly invalid at this point, so only its being hidden keeps WM_PAINT away.
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
    ShowWindow(h, SW_SHOWNOACTIVATE);
    seen().clear();
    // UpdateWindow calls the window procedure directly; no message is read between this call and
    // the check.
    UpdateWindow(h);
    EXPECT_EQ(only({WM_PAINT}).size(), 1u);
    // The record is not cleared in between, so this second immediate paint raises the count from 1
    // to 2.
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(only({WM_PAINT}).size(), 2u);
}

TEST_F(WindowTest, SendMessageAcrossThreadsRunsOnTheWindowsThread) {
    std::atomic<HWND> remote{nullptr};
    std::atomic<bool> stop{false};
    // Static because the replacement window procedure is a lambda without captures and can reach
    // only static or global data.
    static std::atomic<DWORD> answeredOn;
    answeredOn = 0;
    static WNDPROC recorder = recordingProc;
    Worker w([&] {
        HWND h = makeWindow();
        // The unary plus turns the lambda into a function pointer, which the cast to LONG_PTR
        // needs.
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND x, UINT m, WPARAM wp, LPARAM lp) {
                              if (m == WM_USER) answeredOn = GetCurrentThreadId();
                              // Passing the message on keeps the usual answer, which is twice the
                              // wParam for WM_USER: 21 gives 42 and 5 gives 10.
                              return CallWindowProcW(recorder, x, m, wp, lp);
                          }));
        // Published only after the procedure is replaced, so the main thread cannot send before
        // answeredOn would be set.
        remote = h;
        MSG m;
        while (!stop) {
            // With no handles to wait for, WAIT_OBJECT_0 means that input has arrived. The 10 ms
            // limit lets the loop look at `stop` again when nothing comes.
            if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT) == WAIT_OBJECT_0)
                while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        }
        // A window can be destroyed only by the thread that created it.
        DestroyWindow(h);
    });
    while (!remote) std::this_thread::yield();
    EXPECT_EQ(SendMessageW(remote, WM_USER, 21, 0), 42);
    EXPECT_EQ(answeredOn.load(), w.id.load());
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutW(remote, WM_USER, 5, 0, SMTO_NORMAL, 1000, &result));
    EXPECT_EQ(result, 10u);
    // Must be set before `w` goes out of scope, as its destructor joins a loop that ends on
    // nothing else.
    stop = true;
}

TEST_F(WindowTest, SenderAnswersIncomingSendsWhileItWaits) {
    // The main thread sends to the worker's window; the worker, while
    // handling it, sends back to a main-thread window. Without serving
    // incoming sends while waiting this deadlocks.
    HWND local = own(makeWindow());
    // Static for the same reason as in the test above: the window procedure captures nothing.
    static HWND backTo;
    backTo = local;
    std::atomic<HWND> remote{nullptr};
    std::atomic<bool> stop{false};
    Worker w([&] {
        WNDCLASSW wc{};
        wc.lpszClassName = L"KvoBouncer";
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            // This runs on the worker while the main thread is still inside its own SendMessageW.
            // The local window doubles 4 to 8 and the 1 added here makes 9, so the answer shows
            // that both procedures ran.
            if (m == WM_USER + 7) return SendMessageW(backTo, WM_USER, wp, 0) + 1;
            return DefWindowProcW(h, m, wp, lp);
        };
        RegisterClassW(&wc);
        HWND h = CreateWindowExW(0, L"KvoBouncer", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        remote = h;
        MSG m;
        while (!stop) {
            // The result can be ignored, since the peek loop below copes with an empty queue. The
            // timeout is there to check `stop` regularly.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        }
        DestroyWindow(h);
        // The class can be removed only once its last window is destroyed.
        UnregisterClassW(L"KvoBouncer", nullptr);
    });
    while (!remote) std::this_thread::yield();
    EXPECT_EQ(SendMessageW(remote, WM_USER + 7, 4, 0), 9);
    auto onLocal = only({WM_USER});
    ASSERT_EQ(onLocal.size(), 1u);
    EXPECT_EQ(onLocal[0].first, local) << "answered on this thread during the wait";
    stop = true;
}

TEST_F(WindowTest, SendingToAWindowDestroyedMeanwhileDoesNotHang) {
    std::atomic<HWND> remote{nullptr};
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Worker w([&] {
        HWND h = makeWindow();
        remote = h;
        // Does not read its queue until the send is pending, then destroys the window.
        WaitForSingleObject(go, INFINITE);
        // The event is set just before the send, so this delay gives the main thread time to be
        // waiting when the window goes.
        Sleep(30);
        DestroyWindow(h);
    });
    while (!remote) std::this_thread::yield();
    SetEvent(go);
    DWORD start = GetTickCount();
    // A handled message would have answered 2, twice the wParam. Zero shows that the send ended
    // because its window was gone.
    EXPECT_EQ(SendMessageW(remote, WM_USER, 1, 0), 0);
    EXPECT_LT(GetTickCount() - start, 2000u);
    CloseHandle(go);
}

TEST_F(WindowTest, SendMessageTimeoutGivesUpOnABusyThread) {
    std::atomic<HWND> remote{nullptr};
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Worker w([&] {
        HWND h = makeWindow();
        remote = h;
        // The worker reads no messages while it waits here, which makes its thread look busy. The
        // limit of 5 seconds ends the wait even if the event is never set.
        WaitForSingleObject(release, 5000);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        DestroyWindow(h);
    });
    while (!remote) std::this_thread::yield();
    DWORD_PTR result = 99;
    // Clearing the error first makes sure the ERROR_TIMEOUT read below comes from this send.
    SetLastError(0);
    EXPECT_FALSE(SendMessageTimeoutW(remote, WM_USER, 1, 0, SMTO_NORMAL, 50, &result));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    SetEvent(release);
    CloseHandle(release);
}

TEST_F(WindowTest, MsgWaitWakesForObjectsAndMessages) {
    // An auto-reset event: the wait that succeeds also resets it. The last wait in this test can
    // therefore be ended only by the message.
    HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 20, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
    std::thread t([&] {
        Sleep(10);
        SetEvent(ev);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 2000, QS_ALLINPUT), static_cast<DWORD>(WAIT_OBJECT_0));
    t.join();
    // Taken here because GetCurrentThreadId inside the poster's lambda would name the poster
    // itself.
    DWORD me = GetCurrentThreadId();
    std::thread poster([me] {
        Sleep(10);
        PostThreadMessageW(me, WM_APP, 0, 0);
    });
    // Messages are reported as the index after the last handle: with one handle that is
    // WAIT_OBJECT_0 + 1.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 2000, QS_ALLINPUT), static_cast<DWORD>(WAIT_OBJECT_0 + 1));
    poster.join();
    MSG m;
    // The wait only reports the message; it stays queued until it is read.
    EXPECT_TRUE(PeekMessageW(&m, nullptr, WM_APP, WM_APP, PM_REMOVE));
    CloseHandle(ev);
}

TEST_F(WindowTest, TranslateMessageMakesCharacters) {
    HWND h = own(makeWindow());
    struct Case {
        int vk;
        std::vector<int> held;
        wchar_t ch;
    };
    for (const auto& c : std::vector<Case>{{'A', {}, L'a'},
                                           {'A', {VK_SHIFT}, L'A'},
                                           {'7', {}, L'7'},
                                           {VK_SPACE, {}, L' '},
                                           {VK_NUMPAD3, {}, L'3'},
                                           {VK_RETURN, {}, L'\r'}}) {
        for (int k : c.held) kvo::user::setKeyDown(k, true);
        MSG key{h, WM_KEYDOWN, static_cast<WPARAM>(c.vk), 1, 0, {}};
        // TranslateMessage leaves the key message as it is and posts a separate WM_CHAR, which the
        // filtered peek then fetches.
        EXPECT_TRUE(TranslateMessage(&key));
        MSG m;
        ASSERT_TRUE(PeekMessageW(&m, h, WM_CHAR, WM_CHAR, PM_REMOVE));
        EXPECT_EQ(static_cast<wchar_t>(m.wParam), c.ch) << c.vk;
        for (int k : c.held) kvo::user::setKeyDown(k, false);
    }
    MSG shift{h, WM_KEYDOWN, VK_SHIFT, 1, 0, {}};
    // Shift alone makes no character, so nothing is translated.
    EXPECT_FALSE(TranslateMessage(&shift));
    // Reading a key message updates the key state.
    PostMessageW(h, WM_KEYDOWN, VK_CONTROL, 1);
    MSG m;
    // The state follows the messages that have been read, not those merely posted, so this read
    // must come before GetKeyState.
    PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);
    // The high bit of the SHORT result means that the key is down, which makes the value negative.
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    PostMessageW(h, WM_KEYUP, VK_CONTROL, 1);
    PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

TEST_F(WindowTest, FocusMovesWithMessagesToBothSides) {
    HWND top = own(makeWindow());
    HWND a = makeWindow(top, 1), b = makeWindow(top, 2);
    SetFocus(a);
    // Drops the messages from the first SetFocus, so that exactly the two from the move are left
    // to compare.
    seen().clear();
    EXPECT_EQ(SetFocus(b), a);
    auto f = only({WM_KILLFOCUS, WM_SETFOCUS});
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0], (std::pair<HWND, UINT>{a, WM_KILLFOCUS}));
    EXPECT_EQ(f[1], (std::pair<HWND, UINT>{b, WM_SETFOCUS}));
    EXPECT_EQ(GetFocus(), b);
    EXPECT_EQ(GetActiveWindow(), top) << "focusing a child activates its top-level window";
    // Focus is per thread: another thread sees none of it.
    HWND other = reinterpret_cast<HWND>(1);
    std::thread([&] { other = GetFocus(); }).join();
    EXPECT_EQ(other, nullptr);
}

TEST_F(WindowTest, WindowsGoWhenTheirThreadEnds) {
    std::size_t before = kvo::user::windowCount();
    HWND left = nullptr;
    std::thread([&] {
        // Neither window is destroyed by the thread's own code, so the thread's end has to remove
        // both the parent and its child.
        left = makeWindow();
        makeWindow(left, 1);
    }).join();
    EXPECT_FALSE(IsWindow(left));
    EXPECT_EQ(kvo::user::windowCount(), before);
    EXPECT_EQ(SendMessageW(left, WM_USER, 1, 0), 0) << "and nobody waits on them";
}

TEST_F(WindowTest, FilteredGetMessageWaitsForAMatchingMessage) {
    HWND h = own(makeWindow());
    PostMessageW(h, WM_USER + 1, 1, 0);  // left alone by the filter below
    DWORD me = GetCurrentThreadId();
    std::thread poster([me] {
        Sleep(30);
        PostThreadMessageW(me, WM_APP + 5, 7, 0);
    });
    MSG m;
    DWORD start = GetTickCount();
    // The message already queued does not match the filter, so the call must block until the
    // poster's message arrives about 30 ms later.
    ASSERT_TRUE(GetMessageW(&m, nullptr, WM_APP + 5, WM_APP + 5));
    EXPECT_EQ(m.wParam, 7u);
    // The bound lies below the 30 ms sleep to allow for the coarse steps of GetTickCount.
    EXPECT_GE(GetTickCount() - start, 20u);
    poster.join();
    EXPECT_TRUE(PeekMessageW(&m, h, 0, 0, PM_REMOVE)) << "the other message is still queued";
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
}
