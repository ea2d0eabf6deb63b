// Threads: names, exit codes, waits on thread handles, detaching, suspended
// start, per-module accounting.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "kernel_test_device.h"
#include "kvo/win/kernel.h"

namespace {

using kvo::win::testing::Handle;
using kvo::win::liveThreadCount;
using kvo::win::osThreadName;
using kvo::win::setThreadName;
using kvo::win::threadName;

// Runs real threads and checks their names, exit codes, handles, ids and per-module counts. A test
// usually passes its start routine a pointer to an object on its own stack, and the thread reads
// its orders or leaves its results there, so the test has to wait for the thread before that
// object goes out of scope. Events or a suspended start hold a thread at a known point while the
// test looks at it.
struct OsName {
    char name[64] = {};
};

// Asks pthread for the name from inside the thread, so the test sees what the system holds and not
// what the library has recorded.
DWORD readOwnOsName(LPVOID arg) {
    pthread_getname_np(pthread_self(), static_cast<OsName*>(arg)->name, sizeof(OsName::name));
    return 0;
}

TEST(Threads, NamedThreadGetsCutOsNameAndKeepsWholeName) {
    OsName seen;
    DWORD id = 0;
    // Starts suspended so that the name is in place before the routine reads it; a running thread
    // could read too early.
    Handle t(CreateThread(nullptr, 0, readOwnOsName, &seen, CREATE_SUSPENDED, &id));
    ASSERT_TRUE(t.h);
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(setThreadName(t, L"FCThreadFunction"));
    ASSERT_EQ(ResumeThread(t), 1u);
    ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    // Linux keeps at most 15 bytes of a thread name plus the terminator, so the last of the 16
    // letters is dropped.
    EXPECT_STREQ(seen.name, "FCThreadFunctio");
    EXPECT_EQ(threadName(t), L"FCThreadFunction");

    PWSTR description = nullptr;
    ASSERT_EQ(GetThreadDescription(t, &description), S_OK);
    EXPECT_STREQ(description, L"FCThreadFunction");
    // The description is a copy that the caller owns and must free.
    free(description);
}

// The limit counts UTF-8 bytes, but a character is never split. Eight 2-byte characters take 16
// bytes, so seven remain (14 bytes), while five 3-byte characters fill the 15 exactly.
TEST(Threads, OsNameIsCutAtCharacterBoundaryWithin15Bytes) {
    struct Case {
        const wchar_t* name;
        const char* os;
    } cases[] = {
        {L"", ""},
        {L"Poll", "Poll"},
        {L"FCThreadFunctio", "FCThreadFunctio"},                     // exactly 15 bytes
        {L"FCThreadFunction", "FCThreadFunctio"},                    // 16 -> 15
        {L"ABCDEFGHIJKLMN\u00e9", "ABCDEFGHIJKLMN"},                 // 2-byte char would end at byte 16
        {L"\u0158\u0158\u0158\u0158\u0158\u0158\u0158\u0158", "\u0158\u0158\u0158\u0158\u0158\u0158\u0158"},
        {L"\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac", "\u20ac\u20ac\u20ac\u20ac\u20ac"},  // 3-byte chars: 15 fits
        {L"ABCDEFGHIJKL\U0001F600", "ABCDEFGHIJKL"},                 // 4-byte char would end at byte 16
    };
    for (const auto& c : cases) EXPECT_EQ(osThreadName(c.name), c.os) << std::string(c.os);
}

// Holds a thread until `go` is set and then gives it its exit code. It must outlive the thread,
// which reads `code` only after the wait.
struct Gate {
    HANDLE go;
    DWORD code;
};

DWORD waitThenReturn(LPVOID arg) {
    auto* gate = static_cast<Gate*>(arg);
    WaitForSingleObject(gate->go, INFINITE);
    return gate->code;
}

TEST(Threads, WaitAllOnTwoThreadsReturnsWhenBothEndWithTheirExitCodes) {
    // The events are manual-reset and start unset, so both threads stay blocked until the test
    // releases each one.
    Handle goA(CreateEventW(nullptr, TRUE, FALSE, nullptr)), goB(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Gate a{goA, 11}, b{goB, 22};
    Handle ta(CreateThread(nullptr, 0, waitThenReturn, &a, 0, nullptr));
    Handle tb(CreateThread(nullptr, 0, waitThenReturn, &b, 0, nullptr));
    HANDLE both[] = {ta, tb};

    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(ta, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    SetEvent(goA);
    // Waiting for the first thread alone makes the next checks certain: exactly one of the two has
    // ended.
    ASSERT_EQ(WaitForSingleObject(ta, 5000), WAIT_OBJECT_0);
    // One thread ended is not enough for wait-all, but is for wait-any.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 50), WAIT_TIMEOUT);
    // Wait-any answers WAIT_OBJECT_0 plus the index of the signalled handle, and `ta` is at index
    // 0.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(tb, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    SetEvent(goB);
    ASSERT_EQ(WaitForMultipleObjects(2, both, TRUE, 5000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(ta, &code));
    EXPECT_EQ(code, 11u);
    ASSERT_TRUE(GetExitCodeThread(tb, &code));
    EXPECT_EQ(code, 22u);
    // A thread handle stays signalled: waits on it succeed again.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
}

// Atomic because two threads may unwind at the same time. The test resets it before it starts
// them.
std::atomic<int> unwoundLocals{0};
struct CountsUnwind {
    ~CountsUnwind() { ++unwoundLocals; }
};

// Exits one call below the start routine, so both this frame and its caller's have to be unwound.
void exitFromNestedCall(DWORD code) {
    CountsUnwind local;
    ExitThread(code);
}

DWORD endsWithExitThread(LPVOID) {
    CountsUnwind local;
    exitFromNestedCall(7);
    // Differs from the 7 passed to ExitThread, so a thread that wrongly came back here would show
    // in its exit code.
    return 1;  // not reached
}

unsigned endsWithEndThreadEx(void*) {
    CountsUnwind local;
    _endthreadex(9);
}

unsigned crtReturns(void* arg) { return *static_cast<unsigned*>(arg); }

TEST(Threads, ExitCodesFromReturnExitThreadAndEndThreadEx) {
    unwoundLocals = 0;
    // The thread reads this through a pointer, so it has to stay alive until the loop below has
    // waited for that thread.
    unsigned forty = 40;
    unsigned id = 0;
    Handle byExitThread(CreateThread(nullptr, 0, endsWithExitThread, nullptr, 0, nullptr));
    Handle byEndThreadEx(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, endsWithEndThreadEx, nullptr, 0, &id)));
    Handle byReturn(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 64 * 1024, crtReturns, &forty, 0, nullptr)));
    EXPECT_NE(id, 0u);
    struct Case {
        HANDLE h;
        DWORD code;
    } cases[] = {{byExitThread, 7}, {byEndThreadEx, 9}, {byReturn, 40}};
    for (auto& c : cases) {
        ASSERT_EQ(WaitForSingleObject(c.h, 5000), WAIT_OBJECT_0);
        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeThread(c.h, &code));
        EXPECT_EQ(code, c.code);
    }
    // Leaving a thread early still unwinds its stack.
    EXPECT_EQ(unwoundLocals.load(), 3);
}

// `done` stands in for the thread handle, which the test closes early and can no longer wait on.
struct DetachProbe {
    HANDLE go;
    HANDLE done;
    std::atomic<bool> finishedWork{false};
};

DWORD detachedWork(LPVOID arg) {
    auto* p = static_cast<DetachProbe*>(arg);
    WaitForSingleObject(p->go, INFINITE);
    // Set before the event, so whoever wakes on `done` finds it true.
    p->finishedWork = true;
    SetEvent(p->done);
    return 0;
}

TEST(Threads, CloseHandleOfRunningThreadDetachesIt) {
    Handle go(CreateEventW(nullptr, TRUE, FALSE, nullptr)), done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    DetachProbe probe{go, done};
    // Counted after both events exist, so the thread's handle is the only one that can change the
    // number.
    const auto before = kvo::win::openHandleCount();
    HANDLE t = CreateThread(nullptr, 0, detachedWork, &probe, 0, nullptr);
    ASSERT_TRUE(t);
    ASSERT_TRUE(CloseHandle(t));
    EXPECT_EQ(kvo::win::openHandleCount(), before);
    // The handle is gone, the thread is not.
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // The thread is still blocked on `go`, so work seen as finished here would mean it had not
    // waited.
    EXPECT_FALSE(probe.finishedWork);

    SetEvent(go);
    ASSERT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(probe.finishedWork);
}

// The fields are atomic because the test reads `ran` while the thread still exists.
struct Report {
    std::atomic<DWORD> ownId{0};
    std::atomic<bool> ran{false};
};

DWORD reportsOwnId(LPVOID arg) {
    auto* r = static_cast<Report*>(arg);
    r->ownId = GetCurrentThreadId();
    r->ran = true;
    return 0;
}

TEST(Threads, SuspendedThreadRunsOnlyAfterResumeAndKnowsItsId) {
    Report report;
    DWORD id = 0;
    Handle t(CreateThread(nullptr, 0, reportsOwnId, &report, CREATE_SUSPENDED, &id));
    ASSERT_TRUE(t.h);
    EXPECT_EQ(WaitForSingleObject(t, 100), WAIT_TIMEOUT);
    EXPECT_FALSE(report.ran);
    // The id is known from creation on, before the thread has run any code.
    EXPECT_EQ(GetThreadId(t), id);

    // Priorities are recorded; values Windows does not know are refused.
    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_FALSE(SetThreadPriority(t, 5));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // The refused call must leave the earlier priority in place.
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_ABOVE_NORMAL);

    // ResumeThread returns the suspend count from before the call: 1 for this thread, and 0 once
    // it is no longer suspended.
    EXPECT_EQ(ResumeThread(t), 1u);
    ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(report.ran);
    EXPECT_EQ(report.ownId.load(), id);
    EXPECT_EQ(ResumeThread(t), 0u);
}

// The id is kept per thread once asked; a forked child is another thread
// and must not answer the id its parent's thread kept.
TEST(Threads, AForkedChildAnswersItsOwnThreadId) {
    // Asking before the fork makes the parent keep its id, which is the state the child must not
    // inherit.
    const DWORD parent = GetCurrentThreadId();
    ASSERT_EQ(parent, static_cast<DWORD>(gettid()));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit code, 0 when its id is its own. _exit ends it without
    // running the exit handlers and the rest of the test program copied from the parent.
    if (child == 0) _exit(GetCurrentThreadId() == static_cast<DWORD>(gettid()) && GetCurrentThreadId() != parent ? 0 : 1);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child answered its parent's thread id";
    EXPECT_EQ(GetCurrentThreadId(), parent);
}

DWORD waitsOnGate(LPVOID arg) { return WaitForSingleObject(static_cast<HANDLE>(arg), INFINITE); }

TEST(Threads, ModuleCountsItsThreadsUntilTheyEnd) {
    Dl_info info{};
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&waitsOnGate), &info));
    // The base address that dladdr reports serves as the module's handle.
    auto module = reinterpret_cast<HMODULE>(info.dli_fbase);
    // Threads detached by earlier tests may still be on their way out.
    for (int i = 0; i < 500 && liveThreadCount(module) != 0; ++i) Sleep(10);
    const std::size_t before = 0;
    // The loop above gives up after 500 x 10 ms; if threads are still counted then, the test stops
    // here, since later counts build on zero.
    ASSERT_EQ(liveThreadCount(module), before);

    Handle gate(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Handle t1(CreateThread(nullptr, 0, waitsOnGate, gate.h, 0, nullptr));
    HANDLE t2 = CreateThread(nullptr, 0, waitsOnGate, gate.h, 0, nullptr);
    EXPECT_EQ(liveThreadCount(module), before + 2);
    CloseHandle(t2);  // a detached thread still counts
    EXPECT_EQ(liveThreadCount(module), before + 2);

    // The count belongs to the module of the start routine, not the caller.
    Dl_info libInfo{};
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&CreateThread), &libInfo));
    // Without two separate modules, the zero count below would prove nothing about which one is
    // charged.
    ASSERT_NE(libInfo.dli_fbase, info.dli_fbase);
    EXPECT_EQ(liveThreadCount(reinterpret_cast<HMODULE>(libInfo.dli_fbase)), 0u);

    // A library starting threads on a module's behalf names the module.
    static int fakeModuleAnchor;
    // Only the address matters: it gives a handle value that differs from the base of the test's
    // module.
    auto owner = reinterpret_cast<HMODULE>(&fakeModuleAnchor);
    Handle forOwner(kvo::win::createModuleThread(owner, waitsOnGate, gate.h, 0, nullptr));
    EXPECT_EQ(liveThreadCount(owner), 1u);
    // waitsOnGate lives in this module, yet a thread with a named owner is charged to that owner
    // alone.
    EXPECT_EQ(liveThreadCount(module), before + 2);

    // The event is manual-reset, so this one call releases all three threads; an auto-reset event
    // would let only one through.
    SetEvent(gate);
    ASSERT_EQ(WaitForSingleObject(forOwner, 5000), WAIT_OBJECT_0);
    // Checked without polling: the count must already have dropped when the thread's handle is
    // signalled.
    EXPECT_EQ(liveThreadCount(owner), 0u);
    ASSERT_EQ(WaitForSingleObject(t1, 5000), WAIT_OBJECT_0);
    // t2 has no handle left to wait on; its count drops when it ends.
    for (int i = 0; i < 500 && liveThreadCount(module) != before; ++i) Sleep(10);
    EXPECT_EQ(liveThreadCount(module), before);
}

// Sets and reads the name through the pseudo handle, which stands for whichever thread uses it.
DWORD namesItself(LPVOID arg) {
    SetThreadDescription(GetCurrentThread(), L"self-named worker");
    auto* out = static_cast<std::wstring*>(arg);
    *out = threadName(GetCurrentThread());
    return 0;
}

TEST(Threads, CurrentThreadPseudoHandleNamesTheCaller) {
    std::wstring seen;
    Handle t(CreateThread(nullptr, 0, namesItself, &seen, 0, nullptr));
    ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(seen, L"self-named worker");
    // The real handle gives the same name, also after the thread has ended, so the pseudo handle
    // did reach this thread's record.
    EXPECT_EQ(threadName(t), L"self-named worker");
    // Closing the pseudo handle is harmless; it never enters the table.
    EXPECT_TRUE(CloseHandle(GetCurrentThread()));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
}

}  // namespace
