// Per-thread message queues: sent messages across threads, posted and thread
// messages, WM_QUIT, WM_PAINT and WM_TIMER synthesis, the keyboard state,
// focus and activation.
//
// Queue state lives under the kernel wait lock, so a thread blocked in
// MsgWaitForMultipleObjects wakes for a kernel object or a message alike.
#include <algorithm>
#include <unordered_map>

#include "internal.h"
#include "kvo/win/kernel_object.h"

namespace kvo::user::detail {
namespace {

using kvo::win::WaitStateGuard;

// One message sent to another thread. Sender and receiver share it through shared_ptr, so either
// side may finish with it first. Whoever sets done first settles the answer, and later results are
// dropped.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool done = false;
    bool noReply = false;  // SendNotifyMessage: nobody waits
    LRESULT result = 0;
};

// A timer in a thread's queue. Nothing is posted when it expires; takeMessage compares due, in
// GetTickCount64 milliseconds, with the clock and makes the WM_TIMER on the spot.
struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT interval = 0;
    ULONGLONG due = 0;
    TIMERPROC proc = nullptr;
};

// The message state of one thread. The map holds it by shared_ptr and so does a waiting sender,
// which can therefore still read alive after the thread has ended.
struct Queue {
    DWORD threadId = 0;
    bool alive = true;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> incoming;
    std::vector<std::shared_ptr<SentMessage>> handling;  // sent messages being processed, innermost last
    // WM_QUIT is a flag and not an entry in posted, so it can be held back until no matching
    // posted message is left.
    bool quit = false;
    int quitCode = 0;
    // A hint that some window may need painting. findPaintWindow checks the windows themselves and
    // lowers the flag when it finds none.
    bool paintPending = false;
    std::vector<Timer> timers;
    LONG messageTime = 0;
    // Supplies ids for timers without a window; window timers use the id their caller picks.
    UINT_PTR nextTimerId = 1;
};

// Guarded by the wait lock.
std::unordered_map<DWORD, std::shared_ptr<Queue>>& queues() {
    static auto* q = new std::unordered_map<DWORD, std::shared_ptr<Queue>>;
    return *q;
}

// The calling thread's queue, created on first use and retired when the
// thread ends: senders still waiting get 0.
struct QueueHolder {
    std::shared_ptr<Queue> queue;
    ~QueueHolder() {
        if (!queue) return;
        // The windows go first, before the wait lock is taken, while the queue is still
        // registered.
        dropThreadWindows(queue->threadId);
        WaitStateGuard g;
        queue->alive = false;
        // result is still 0 in a message that was never started, so that is what its sender reads
        // once done is set.
        for (auto& s : queue->incoming) s->done = true;
        queue->incoming.clear();
        queues().erase(queue->threadId);
        kvo::win::notifyWaiters();
    }
};

// Registers the queue under the thread's id, which is what lets other threads find it. The first
// call takes the wait lock itself, so callers fetch the queue before they take that lock.
Queue& myQueue() {
    static thread_local QueueHolder holder;
    if (!holder.queue) {
        auto q = std::make_shared<Queue>();
        q->threadId = GetCurrentThreadId();
        WaitStateGuard g;
        queues()[q->threadId] = q;
        holder.queue = q;
    }
    return *holder.queue;
}

// Call with the wait lock held. Null means the thread has not yet used a queue or has ended.
std::shared_ptr<Queue> queueOf(DWORD threadId) {
    auto it = queues().find(threadId);
    return it == queues().end() ? nullptr : it->second;
}

// Keys held down as this thread sees them, keyed by virtual-key code. Being thread-local, the
// table needs no lock.
std::unordered_map<int, bool>& keyState() {
    static thread_local std::unordered_map<int, bool> keys;
    return keys;
}

// The window's procedure and thread, or false when the window is gone.
bool windowTarget(HWND hwnd, WNDPROC& proc, DWORD& threadId) {
    std::lock_guard g(treeLock());
    Window* w = findWindow(hwnd);
    if (!w) return false;
    // Both values are copied out so that the caller can run the procedure, or take the wait lock,
    // with the tree lock released.
    proc = w->proc;
    threadId = w->threadId;
    return true;
}

// Runs every sent message waiting for this thread. Answers whether any ran.
bool processIncoming() {
    Queue& q = myQueue();
    bool any = false;
    for (;;) {
        std::shared_ptr<SentMessage> s;
        {
            WaitStateGuard g;
            if (q.incoming.empty()) break;
            s = q.incoming.front();
            q.incoming.pop_front();
            // The procedure may wait on another thread and so re-enter this function. Nested
            // messages stack up behind this one and are popped before it, so pop_back below
            // removes the right entry.
            q.handling.push_back(s);
        }
        any = true;
        WNDPROC proc;
        DWORD tid;
        LRESULT r = 0;
        // Runs without the wait lock, since the procedure may post, send or wait. A window
        // destroyed in the meantime leaves the answer at 0.
        if (windowTarget(s->hwnd, proc, tid) && proc) r = CallWindowProcW(proc, s->hwnd, s->msg, s->wParam, s->lParam);
        WaitStateGuard g;
        q.handling.pop_back();
        // done may already be set by ReplyMessage or by a sender that timed out; the procedure's
        // return value must not overwrite that answer.
        if (!s->done) {
            s->result = r;
            s->done = true;
        }
        kvo::win::notifyWaiters();
    }
    return any;
}

bool matches(const MSG& m, HWND filter, UINT lo, UINT hi) {
    // The filter value -1 selects messages that belong to no window, such as those from
    // PostThreadMessageW.
    if (filter == reinterpret_cast<HWND>(-1)) {
        if (m.hwnd) return false;
    } else if (filter && m.hwnd != filter) {
        return false;
    }
    // A range of 0 to 0 means no range filter. Otherwise both ends count: 0x100 to 0x108 takes
    // WM_KEYDOWN (0x100) but not WM_TIMER (0x113).
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

bool inRange(UINT msg, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi); }

// Updates the key table as a key message is taken off the queue, not when it is posted, so
// GetKeyState agrees with the input the thread has processed so far.
void noteKey(const MSG& m) {
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) keyState()[static_cast<int>(m.wParam)] = true;
    if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) keyState()[static_cast<int>(m.wParam)] = false;
}

// Finds a visible window of this thread that needs painting; clears the
// pending flag when there is none.
HWND findPaintWindow(HWND filter);

// One attempt to take a message: sent messages run first, then posted
// messages, WM_QUIT, WM_PAINT and due timers.
bool takeMessage(MSG* out, HWND filter, UINT lo, UINT hi, UINT remove) {
    // Runs before the wait lock is taken, because it calls window procedures. Those can post
    // messages or destroy windows, which the steps below then see.
    processIncoming();
    Queue& q = myQueue();
    {
        WaitStateGuard g;
        for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
            if (!matches(*it, filter, lo, hi)) continue;
            *out = *it;
            // The message was copied first because erase invalidates the iterator; from here on
            // the code reads the copy.
            if (remove & PM_REMOVE) q.posted.erase(it);
            q.messageTime = static_cast<LONG>(out->time);
            if (remove & PM_REMOVE) noteKey(*out);
            return true;
        }
        if (q.quit && (!filter || filter == reinterpret_cast<HWND>(-1)) && inRange(WM_QUIT, lo, hi)) {
            *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), {}};
            // A peek without removal leaves the flag up, so WM_QUIT can be seen again; removing it
            // delivers it once.
            if (remove & PM_REMOVE) q.quit = false;
            return true;
        }
    }
    if (inRange(WM_PAINT, lo, hi) && filter != reinterpret_cast<HWND>(-1)) {
        bool pending;
        {
            WaitStateGuard g;
            pending = q.paintPending;
        }
        if (pending) {
            // The wait lock is released by now. findPaintWindow takes the tree lock and then the
            // wait lock, and calling it with the wait lock held would reverse that order.
            if (HWND h = findPaintWindow(filter)) {
                *out = MSG{h, WM_PAINT, 0, 0, GetTickCount(), {}};
                // Nothing is cleared even with PM_REMOVE: WM_PAINT keeps coming for as long as the
                // window stays marked invalid.
                return true;
            }
        }
    }
    if (inRange(WM_TIMER, lo, hi)) {
        WaitStateGuard g;
        ULONGLONG now = GetTickCount64();
        for (auto& t : q.timers) {
            if (t.due > now) continue;
            // With filter -1, timers that have a window are skipped; with a window filter, timers
            // of other windows are.
            if (filter == reinterpret_cast<HWND>(-1) ? t.hwnd != nullptr : (filter && t.hwnd != filter)) continue;
            *out = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), static_cast<DWORD>(now), {}};
            // The next tick counts from now and not from the missed due time, so late ticks do not
            // pile up. A 100 ms timer due at 1000 and taken at 1350 is next due at 1450, with one
            // message for the whole gap.
            if (remove & PM_REMOVE) t.due = now + t.interval;
            q.messageTime = static_cast<LONG>(now);
            return true;
        }
    }
    return false;
}

// Time until the next timer is due (INFINITE: none). Wait lock held.
DWORD nextTimerDelay(const Queue& q) {
    ULONGLONG now = GetTickCount64();
    ULONGLONG best = ~0ull;
    // An overdue timer counts as 0. With the clock at 4900 and timers due at 5000 and 5200 the
    // result is 100.
    for (const auto& t : q.timers) best = std::min(best, t.due > now ? t.due - now : 0);
    // The cap keeps a very long delay from being mistaken for INFINITE, which is reserved for
    // having no timers.
    return best == ~0ull ? INFINITE : static_cast<DWORD>(std::min<ULONGLONG>(best, 0x7FFFFFFF));
}

// Something for this thread to look at. Wait lock held.
bool queueReady(const Queue& q, DWORD wakeMask) {
    // Sent messages count whatever the mask says, since their senders are blocked until this
    // thread runs them.
    if (!q.incoming.empty()) return true;
    if ((wakeMask & (QS_POSTMESSAGE | QS_KEY | QS_MOUSE)) && !q.posted.empty()) return true;
    if ((wakeMask & QS_POSTMESSAGE) && q.quit) return true;
    if ((wakeMask & QS_PAINT) && q.paintPending) return true;
    return false;
}

// Blocks until the queue has something or `ms` pass.
void waitForQueue(DWORD ms, DWORD wakeMask = QS_ALLINPUT) {
    Queue& q = myQueue();
    DWORD limit = ms;
    {
        WaitStateGuard g;
        // queueReady does not look at timers. The wait is instead cut short at the next due time,
        // and the caller finds the timer when it looks again.
        if (wakeMask & QS_TIMER) limit = std::min(limit, nextTimerDelay(q));
    }
    kvo::win::waitForState([&] { return queueReady(q, wakeMask); }, limit);
}

// Blocks until something GetMessage with this filter would take may be
// there: a sent message, a matching posted message, WM_QUIT, a paint or a
// due timer. Posted messages the filter leaves do not wake it.
void waitForMatching(HWND filter, UINT lo, UINT hi) {
    // Returning is no promise of a message: the limit may have run out or a sent message may have
    // arrived. GetMessageW therefore goes back to takeMessage after this.
    Queue& q = myQueue();
    DWORD limit = INFINITE;
    {
        WaitStateGuard g;
        if (inRange(WM_TIMER, lo, hi)) limit = nextTimerDelay(q);
    }
    kvo::win::waitForState(
        [&] {
            if (!q.incoming.empty()) return true;
            for (const MSG& m : q.posted)
                if (matches(m, filter, lo, hi)) return true;
            if (q.quit && inRange(WM_QUIT, lo, hi)) return true;
            return q.paintPending && inRange(WM_PAINT, lo, hi);
        },
        limit);
}

HWND findPaintWindow(HWND filter) {
    std::lock_guard g(treeLock());
    DWORD me = GetCurrentThreadId();
    HWND found = nullptr;
    bool anyInvalid = false;
    std::function<void(HWND)> walk;
    // Parents paint before their children.
    std::vector<HWND> roots;
    {
        // Top-level windows are listed first, from the top of the z-order down, and their trees
        // are then walked in that order.
        HWND top = GetTopWindow(nullptr);
        while (top) {
            roots.push_back(top);
            top = GetWindow(top, GW_HWNDNEXT);
        }
    }
    walk = [&](HWND h) {
        if (found) return;
        Window* w = findWindow(h);
        // A hidden window ends the walk for its whole subtree, so its children are not painted
        // either.
        if (!w || !(w->style & WS_VISIBLE)) return;
        if (w->invalid && w->threadId == me) {
            // Recorded before the filter is applied, so that an invalid window the filter rejects
            // still keeps the pending flag up.
            anyInvalid = true;
            if (!filter || filter == h) {
                found = h;
                return;
            }
        }
        for (HWND c : w->children) walk(c);
    };
    for (HWND r : roots) walk(r);
    // The flag is lowered once this thread has no visible invalid window at all. Lowering it
    // merely because the filter matched none would lose the paint of another window.
    if (!found && !anyInvalid) {
        WaitStateGuard w;
        myQueue().paintPending = false;
    }
    return found;
}

}  // namespace

// Notifies under the wait lock, so a thread blocked in GetMessageW tests its condition again and
// sees the flag. A thread without a queue is skipped.
void setPaintPending(DWORD threadId) {
    WaitStateGuard g;
    if (auto q = queueOf(threadId)) {
        q->paintPending = true;
        kvo::win::notifyWaiters();
    }
}

void ensureThreadQueue() { myQueue(); }

// The thread id is not used: every waiter is woken and tests its own condition again.
void threadWindowsChanged(DWORD) {
    WaitStateGuard g;
    kvo::win::notifyWaiters();
}

// Drops what is still queued for a window: posted messages, timers and sent messages not yet
// started. A sent message already in handling is left to finish in processIncoming.
void removeWindowFromQueues(HWND hwnd, DWORD threadId) {
    WaitStateGuard g;
    auto q = queueOf(threadId);
    if (!q) return;
    auto& p = q->posted;
    p.erase(std::remove_if(p.begin(), p.end(), [&](const MSG& m) { return m.hwnd == hwnd; }), p.end());
    auto& t = q->timers;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
    // Senders waiting on the window get 0 rather than waiting forever.
    for (auto it = q->incoming.begin(); it != q->incoming.end();) {
        if ((*it)->hwnd == hwnd) {
            (*it)->done = true;
            it = q->incoming.erase(it);
        } else {
            ++it;
        }
    }
    kvo::win::notifyWaiters();
}

}  // namespace kvo::user::detail

using namespace kvo::user::detail;
using kvo::win::WaitStateGuard;

namespace kvo::user {
// Writes the calling thread's key table directly, without a key message.
void setKeyDown(int vk, bool down) { keyState()[vk] = down; }

// Looks at posted messages alone; sent messages, paints and timers are not counted.
bool isMessageQueued(HWND hwnd, UINT msg) {
    WNDPROC proc;
    DWORD tid;
    if (!hwnd || !windowTarget(hwnd, proc, tid)) return false;
    WaitStateGuard g;
    auto q = queueOf(tid);
    if (!q) return false;
    return std::any_of(q->posted.begin(), q->posted.end(),
                       [&](const MSG& m) { return m.hwnd == hwnd && m.message == msg; });
}
}  // namespace kvo::user

namespace {

// Sends across threads; `timeout` INFINITE for SendMessage. Answers false
// on time-out or when the receiver went away.
bool sendToOtherThread(HWND hwnd, DWORD threadId, UINT msg, WPARAM wp, LPARAM lp, DWORD timeout, LRESULT& result) {
    // Fetched before the wait lock is taken, and needed so that other threads can send to this one
    // while it waits.
    Queue& me = myQueue();
    auto s = std::make_shared<SentMessage>();
    s->hwnd = hwnd;
    s->msg = msg;
    s->wParam = wp;
    s->lParam = lp;
    std::shared_ptr<Queue> target;
    {
        WaitStateGuard g;
        // The shared_ptr keeps the target's queue readable in the wait below even if that thread
        // ends and leaves the map.
        target = queueOf(threadId);
        if (!target || !target->alive) {
            result = 0;
            return false;
        }
        target->incoming.push_back(s);
        kvo::win::notifyWaiters();
    }
    // An absolute deadline makes time spent on nested messages count. A 200 ms timeout begun at
    // tick 1000 ends at 1200, so a round that starts at 1150 waits 50 ms.
    ULONGLONG deadline = timeout == INFINITE ? ~0ull : GetTickCount64() + timeout;
    for (;;) {
        bool incoming = false;
        bool done = false;
        DWORD wait = INFINITE;
        if (deadline != ~0ull) {
            ULONGLONG now = GetTickCount64();
            wait = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        }
        kvo::win::waitForState(
            [&] {
                done = s->done || !target->alive;
                incoming = !me.incoming.empty();
                return done || incoming;
            },
            wait);
        // The reply is tested before incoming work, so an answered send returns at once and leaves
        // new messages for later.
        if (done) break;
        // While waiting, this thread answers messages sent to it, so two
        // threads sending to each other do not deadlock.
        if (incoming) {
            processIncoming();
            continue;
        }
        if (deadline != ~0ull && GetTickCount64() >= deadline) {
            WaitStateGuard g;
            auto& in = target->incoming;
            // If the receiver has not started the message, this removes it and it will not run at
            // all. The shared_ptr keeps it valid if it has started.
            in.erase(std::remove(in.begin(), in.end(), s), in.end());
            s->done = true;  // a receiver that already started answers into the void
            return false;
        }
    }
    WaitStateGuard g;
    result = s->result;
    return target->alive || s->done;
}

}  // namespace

extern "C" {

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!proc) return 0;
    return proc(hwnd, msg, wParam, lParam);
}

// A window of the calling thread is called directly, with no queue involved. For another thread's
// window the caller blocks, and may run window procedures for messages sent to it meanwhile.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc;
    DWORD tid;
    if (!windowTarget(hwnd, proc, tid)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (tid == GetCurrentThreadId()) return CallWindowProcW(proc, hwnd, msg, wParam, lParam);
    LRESULT r = 0;
    sendToOtherThread(hwnd, tid, msg, wParam, lParam, INFINITE, r);
    return r;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            DWORD_PTR* result) {
    WNDPROC proc;
    DWORD tid;
    if (!windowTarget(hwnd, proc, tid)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LRESULT r = 0;
    if (tid == GetCurrentThreadId()) {
        // The timeout covers waiting on another thread; a procedure on the calling thread simply
        // runs to its end.
        r = CallWindowProcW(proc, hwnd, msg, wParam, lParam);
    } else if (!sendToOtherThread(hwnd, tid, msg, wParam, lParam, timeout, r)) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    // The message's answer goes out separately, so an answer of 0 can be told apart from a failed
    // send.
    if (result) *result = static_cast<DWORD_PTR>(r);
    return 1;
}

// On the calling thread the procedure runs before this returns. For another thread the message is
// queued and the call returns without waiting; processIncoming runs it there.
BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc;
    DWORD tid;
    if (!windowTarget(hwnd, proc, tid)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (tid == GetCurrentThreadId()) {
        CallWindowProcW(proc, hwnd, msg, wParam, lParam);
        return TRUE;
    }
    auto s = std::make_shared<SentMessage>();
    *s = SentMessage{hwnd, msg, wParam, lParam, false, true, 0};
    WaitStateGuard g;
    auto q = queueOf(tid);
    if (!q) return FALSE;
    // The queue's shared_ptr is what keeps the message alive here, as no sender holds on to it.
    q->incoming.push_back(s);
    kvo::win::notifyWaiters();
    return TRUE;
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Without a window the message becomes a thread message for the caller itself.
    if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), msg, wParam, lParam);
    WNDPROC proc;
    DWORD tid;
    if (!windowTarget(hwnd, proc, tid)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    WaitStateGuard g;
    auto q = queueOf(tid);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    // The time stamped here is what GetMessageTime reports once the message is taken.
    q->posted.push_back(MSG{hwnd, msg, wParam, lParam, GetTickCount(), {}});
    kvo::win::notifyWaiters();
    return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A thread may post to itself before it has a queue, so one is made now, ahead of the lock.
    // Another thread without a queue is an error, because it cannot be given one from here.
    if (threadId == GetCurrentThreadId()) myQueue();
    WaitStateGuard g;
    auto q = queueOf(threadId);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    q->posted.push_back(MSG{nullptr, msg, wParam, lParam, GetTickCount(), {}});
    kvo::win::notifyWaiters();
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    Queue& q = myQueue();
    WaitStateGuard g;
    // A second call before WM_QUIT is taken just replaces the exit code; the thread still gets a
    // single WM_QUIT.
    q.quit = true;
    q.quitCode = exitCode;
    kvo::win::notifyWaiters();
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
    if (!msg) return FALSE;
    if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Even when this answers FALSE, messages sent by other threads have been run, so polling keeps
    // those senders from stalling.
    return takeMessage(msg, hwnd, filterMin, filterMax, removeMsg) ? TRUE : FALSE;
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    for (;;) {
        // Tested again on each round, because a sent message run during the last one may have
        // destroyed the window. The answer is then -1, which a loop testing for nonzero takes as
        // true.
        if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !IsWindow(hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
        if (takeMessage(msg, hwnd, filterMin, filterMax, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
        waitForMatching(hwnd, filterMin, filterMax);
    }
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg) return 0;
    // Comes before the window test because timers set without a window have a null hwnd and would
    // be dropped there. takeMessage put the callback address into lParam.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;
    WNDPROC proc;
    DWORD tid;
    if (!windowTarget(msg->hwnd, proc, tid)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A window procedure runs on the thread that owns the window, so a message for another
    // thread's window is refused.
    if (tid != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    return CallWindowProcW(proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Makes a character message from a key-down message, using this thread's key table for the
// modifiers. It expects the key message to be off the queue already; otherwise the character would
// land ahead of it.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    int vk = static_cast<int>(msg->wParam);
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    wchar_t ch = 0;
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl)
            ch = static_cast<wchar_t>(vk - 'A' + 1);
        else
            ch = static_cast<wchar_t>((shift != ((GetKeyState(VK_CAPITAL) & 1) != 0)) ? vk : vk + 32);
    } else if (vk >= '0' && vk <= '9') {
        ch = static_cast<wchar_t>(vk);
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        // VK_NUMPAD0 is 0x60, so numpad 5 (0x65) gives '0' + 5, which is '5'.
        ch = static_cast<wchar_t>('0' + vk - VK_NUMPAD0);
    } else {
        switch (vk) {
        case VK_SPACE: ch = L' '; break;
        case VK_RETURN: ch = L'\r'; break;
        case VK_BACK: ch = 8; break;
        case VK_TAB: ch = 9; break;
        case VK_ESCAPE: ch = 27; break;
        case VK_DECIMAL: ch = L'.'; break;
        case VK_SUBTRACT: ch = L'-'; break;
        case VK_ADD: ch = L'+'; break;
        case VK_MULTIPLY: ch = L'*'; break;
        case VK_DIVIDE: ch = L'/'; break;
        case 0xBC: ch = shift ? L'<' : L','; break;
        case 0xBD: ch = shift ? L'_' : L'-'; break;
        case 0xBE: ch = shift ? L'>' : L'.'; break;
        // A key with no character adds nothing to the queue, and FALSE tells the caller so.
        default: return FALSE;
        }
    }
    // The system variant is kept, so Alt+F arrives as WM_SYSCHAR and not as ordinary text.
    UINT charMsg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    Queue& q = myQueue();
    WaitStateGuard g;
    // The character comes right after the key that made it.
    q.posted.push_front(MSG{msg->hwnd, charMsg, static_cast<WPARAM>(ch), msg->lParam, msg->time, msg->pt});
    kvo::win::notifyWaiters();
    return TRUE;
}

BOOL WaitMessage() {
    // The default mask includes timers, so this also returns when the next timer falls due.
    waitForQueue(INFINITE);
    return TRUE;
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags) {
    // At most 63 handles are accepted, since the queue itself takes the index after the last
    // handle in the return value.
    if (count > MAXIMUM_WAIT_OBJECTS - 1 || (count && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<kvo::win::KernelObject>> objects;
    for (DWORD i = 0; i < count; ++i) {
        // Holding the objects themselves, not the handles, keeps them alive if another thread
        // closes a handle during the wait.
        auto o = kvo::win::lookupHandle(handles[i]);
        if (!o) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(o));
    }
    Queue& q = myQueue();
    bool waitAll = (flags & MWMO_WAITALL) != 0;
    ULONGLONG deadline = milliseconds == INFINITE ? ~0ull : GetTickCount64() + milliseconds;
    for (;;) {
        // WAIT_TIMEOUT doubles as the mark that the condition below has not been met in this
        // round.
        DWORD answer = WAIT_TIMEOUT;
        DWORD wait = INFINITE;
        {
            WaitStateGuard g;
            if (wakeMask & QS_TIMER) wait = nextTimerDelay(q);
        }
        if (deadline != ~0ull) {
            ULONGLONG now = GetTickCount64();
            // The shorter limit wins: with a timer due in 30 ms and 100 ms left, the wait is 30
            // ms. The loop then decides which of the two ran out.
            wait = std::min<DWORD>(wait, now >= deadline ? 0 : static_cast<DWORD>(deadline - now));
        }
        kvo::win::waitForState(
            [&] {
                if (waitAll) {
                    bool all = std::all_of(objects.begin(), objects.end(), [](auto& o) { return o->isSignalled(); });
                    // Signals are consumed once all objects and the queue are ready together.
                    // Consuming them one by one could take an auto-reset event and then still go
                    // on waiting.
                    if (all && queueReady(q, wakeMask)) {
                        for (auto& o : objects) o->onWaitSatisfied();
                        answer = WAIT_OBJECT_0;
                        return true;
                    }
                    return false;
                }
                for (DWORD i = 0; i < objects.size(); ++i)
                    if (objects[i]->isSignalled()) {
                        // Of several signalled objects the lowest index wins and only that one is
                        // consumed. Objects are tested before the queue, so a message does not
                        // hide a signalled handle.
                        objects[i]->onWaitSatisfied();
                        answer = WAIT_OBJECT_0 + i;
                        return true;
                    }
                if (queueReady(q, wakeMask)) {
                    answer = WAIT_OBJECT_0 + count;
                    return true;
                }
                return false;
            },
            wait);
        if (answer != WAIT_TIMEOUT) return answer;
        if ((wakeMask & QS_TIMER) && count == 0) {
            WaitStateGuard g;
            if (nextTimerDelay(q) == 0) return WAIT_OBJECT_0 + count;
        } else if (wakeMask & QS_TIMER) {
            WaitStateGuard g;
            if (nextTimerDelay(q) == 0) return WAIT_OBJECT_0 + count;
        }
        if (deadline != ~0ull && GetTickCount64() >= deadline) return WAIT_TIMEOUT;
    }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
    return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

DWORD GetQueueStatus(UINT flags) {
    Queue& q = myQueue();
    WaitStateGuard g;
    DWORD s = 0;
    if (!q.posted.empty() || q.quit) s |= QS_POSTMESSAGE;
    if (!q.incoming.empty()) s |= QS_SENDMESSAGE;
    if (q.paintPending) s |= QS_PAINT;
    if (!q.timers.empty() && nextTimerDelay(q) == 0) s |= QS_TIMER;
    s &= flags;
    // The same bits go into both words: with a message posted and flags QS_POSTMESSAGE (8), the
    // result is 0x00080008.
    return MAKELONG(s, s);
}

BOOL InSendMessage() {
    Queue& q = myQueue();
    WaitStateGuard g;
    // handling is filled by processIncoming alone, so a direct call within the same thread does
    // not count as a sent message.
    return !q.handling.empty();
}

BOOL ReplyMessage(LRESULT result) {
    Queue& q = myQueue();
    WaitStateGuard g;
    // Replies to the innermost message being handled. Its sender is released now while the
    // procedure runs on, and processIncoming ignores the later return value. A second reply
    // answers FALSE.
    if (q.handling.empty() || q.handling.back()->done) return FALSE;
    q.handling.back()->result = result;
    q.handling.back()->done = true;
    kvo::win::notifyWaiters();
    return TRUE;
}

// Gives the time of the last posted or timer message seen, whether taken or peeked; WM_QUIT and
// WM_PAINT do not change it.
LONG GetMessageTime() {
    Queue& q = myQueue();
    WaitStateGuard g;
    return q.messageTime;
}

DWORD GetMessagePos() { return 0; }

UINT RegisterWindowMessageW(LPCWSTR name) {
    static std::mutex m;
    static std::map<std::wstring, UINT> names;
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard g(m);
    auto key = upper(name);
    auto it = names.find(key);
    if (it != names.end()) return it->second;
    // Ids follow the number of names: the first is 0xC100 and the second 0xC101. Names are not
    // removed, so a count is not used twice.
    UINT id = 0xC000 + static_cast<UINT>(names.size()) + 0x100;  // clipboard formats use the low part
    names.emplace(key, id);
    return id;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    Queue* q = &myQueue();
    if (hwnd) {
        WNDPROC wp;
        DWORD tid;
        if (!windowTarget(hwnd, wp, tid)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (tid != GetCurrentThreadId()) {
            WaitStateGuard g;
            auto other = queueOf(tid);
            if (!other) return 0;
            q = other.get();
        }
    }
    // Very short intervals are raised to 10 ms, so an elapse of 0 does not leave the timer due all
    // the time.
    elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
    WaitStateGuard g;
    // Without a window the caller's id is ignored and a fresh one is returned, which KillTimer
    // needs later.
    if (!hwnd) id = q->nextTimerId++;
    for (auto& t : q->timers)
        if (t.hwnd == hwnd && t.id == id) {
            t.interval = elapse;
            t.due = GetTickCount64() + elapse;
            t.proc = proc;
            return hwnd ? 1 : id;
        }
    q->timers.push_back(Timer{hwnd, id, elapse, GetTickCount64() + elapse, proc});
    kvo::win::notifyWaiters();
    // 0 means failure, so a window timer whose id is 0 reports 1 instead.
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    DWORD tid = GetCurrentThreadId();
    if (hwnd) {
        WNDPROC wp;
        // Overwrites tid with the window's own thread, since its timers live in that thread's
        // queue.
        if (!windowTarget(hwnd, wp, tid)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
    }
    WaitStateGuard g;
    auto q = queueOf(tid);
    if (!q) return FALSE;
    auto& t = q->timers;
    auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
    if (it == t.end()) return FALSE;
    t.erase(it);
    // A WM_TIMER already posted for it is not delivered any more.
    return TRUE;
}

SHORT GetKeyState(int key) {
    auto& k = keyState();
    auto it = k.find(key);
    // A held key gives a negative value, which is why callers test for less than 0.
    return (it != k.end() && it->second) ? static_cast<SHORT>(0xFF80) : 0;
}

SHORT GetAsyncKeyState(int key) { return GetKeyState(key) < 0 ? static_cast<SHORT>(0x8000) : 0; }

BOOL MessageBeep(UINT) { return TRUE; }

HWND GetFocus() { return threadFocus(); }

HWND SetFocus(HWND hwnd) {
    if (hwnd) {
        WNDPROC wp;
        DWORD tid;
        if (!windowTarget(hwnd, wp, tid)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (tid != GetCurrentThreadId()) return nullptr;
        HWND top = GetAncestor(hwnd, GA_ROOT);
        // Activation comes first. Its messages may move the focus, which is why the previous focus
        // is read after this.
        if (top && threadActive() != top) SetActiveWindow(top);
    }
    HWND prev = threadFocus();
    if (prev == hwnd) return prev;
    if (prev && IsWindow(prev)) SendMessageW(prev, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The WM_KILLFOCUS handler may have destroyed the new window, so it is checked again before it
    // gets the focus.
    if (hwnd && !IsWindow(hwnd)) return prev;
    threadFocus() = hwnd;
    if (hwnd) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(prev), 0);
    return prev;
}

HWND GetActiveWindow() { return threadActive(); }

HWND SetActiveWindow(HWND hwnd) {
    if (hwnd) {
        // Activation applies to top-level windows, so a child is replaced by its root.
        hwnd = GetAncestor(hwnd, GA_ROOT);
        if (!hwnd) return nullptr;
    }
    HWND prev = threadActive();
    if (prev == hwnd) return prev;
    // Set before any message goes out, so handlers that ask for the active window already see the
    // new one.
    threadActive() = hwnd;
    if (prev && IsWindow(prev)) {
        SendMessageW(prev, WM_NCACTIVATE, FALSE, 0);
        SendMessageW(prev, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    }
    // The handlers above may have activated another window or destroyed this one. The last test
    // keeps a stale activation from being announced.
    if (hwnd && IsWindow(hwnd) && threadActive() == hwnd) {
        SendMessageW(hwnd, WM_NCACTIVATE, TRUE, 0);
        SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(prev));
    }
    return prev;
}

HWND GetForegroundWindow() { return threadActive(); }
BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd) != hwnd || threadActive() == hwnd; }

namespace {
// Kept per thread, so one thread's capture is not visible to another.
thread_local HWND captureWindow = nullptr;
}
HWND GetCapture() { return captureWindow; }
HWND SetCapture(HWND hwnd) {
    HWND prev = captureWindow;
    captureWindow = hwnd;
    return prev;
}
BOOL ReleaseCapture() {
    HWND prev = captureWindow;
    // Cleared before the message is sent, so the handler already finds no capture.
    captureWindow = nullptr;
    if (prev && IsWindow(prev)) SendMessageW(prev, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

}  // extern "C"
