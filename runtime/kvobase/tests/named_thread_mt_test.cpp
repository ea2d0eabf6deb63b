/*
 * Tests KvoStartNamedThread from the start call to the thread's exit. Each started thread runs
 * workerProc on a Worker that the test owns: the thread fills in its fields, then waits for the go
 * event, which lets a test inspect the name, source, line and live counts while the thread still
 * exists. Setting go releases the thread, and the test reads the Worker's fields after waiting on
 * the thread handle.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <string>

#include "kvo/base/threads.h"
#include "kvo/mfc/module_state.h"
#include "kvo/win/kernel.h"
#include "kvo/win/module.h"
#include "kvobase.h"

namespace {

struct Worker {
    // Manual reset and initially unset: once set it stays set, so a test may signal it before the
    // thread reaches its wait.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    char osName[64] = {};
    void* seen = nullptr;
    AFX_MODULE_STATE* state = nullptr;
    ~Worker() { CloseHandle(go); }
};

DWORD WINAPI workerProc(LPVOID parameter) {
    auto* w = static_cast<Worker*>(parameter);
    w->seen = parameter;
    w->state = AfxGetModuleState();
    pthread_getname_np(pthread_self(), w->osName, sizeof w->osName);
    // The fields above are written before this wait, and the tests read them after the thread has
    // ended, so they need no lock.
    WaitForSingleObject(w->go, INFINITE);
    return 42;
}

HMODULE moduleOf(const void* p) { return kvo::win::moduleOfAddress(p); }

}  // namespace

TEST(NamedThread, RunsNamedAndCountsAgainstTheLibraryOfItsProcedure) {
    Worker w;
    const HMODULE program = moduleOf(reinterpret_cast<const void*>(&workerProc));
    const HMODULE runtime = moduleOf(reinterpret_cast<const void*>(&KvoCoefficientToPrefix));
    // With one module for both, the two live counts could not show which library the thread is
    // charged to.
    ASSERT_NE(program, runtime);
    const std::size_t before = kvo::win::liveThreadCount(program);
    const std::size_t runtimeBefore = kvo::win::liveThreadCount(runtime);

    // The same variable goes into the call and the later check, so the comparison does not hang on
    // the number itself.
    const int line = __LINE__ + 1;
    HANDLE h = KvoStartNamedThread(L"FCThreadFunction-long-name", L"Pemra_FRC\\CPemra_FRC", line, workerProc, &w);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(kvo::win::threadName(h), L"FCThreadFunction-long-name");  // kept whole
    EXPECT_EQ(kvo::win::liveThreadCount(program), before + 1);
    EXPECT_EQ(kvo::win::liveThreadCount(runtime), runtimeBefore);

    auto running = kvo::base::runningNamedThreads();
    auto it = std::find_if(running.begin(), running.end(),
                           [&](const auto& t) { return t.name == L"FCThreadFunction-long-name"; });
    ASSERT_NE(it, running.end());
    EXPECT_EQ(it->sourceFile, L"Pemra_FRC\\CPemra_FRC");
    EXPECT_EQ(it->line, line);
    EXPECT_EQ(it->module, program);
    EXPECT_EQ(it->threadId, GetThreadId(h));

    SetEvent(w.go);
    ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(w.seen, &w);
    // The OS saw the name from the first instruction, cut to 15 bytes.
    EXPECT_STREQ(w.osName, "FCThreadFunctio");
    EXPECT_EQ(std::string(w.osName), kvo::win::osThreadName(L"FCThreadFunction-long-name"));
    CloseHandle(h);
    EXPECT_EQ(kvo::win::liveThreadCount(program), before);
    running = kvo::base::runningNamedThreads();
    EXPECT_TRUE(std::none_of(running.begin(), running.end(),
                             [](const auto& t) { return t.name == L"FCThreadFunction-long-name"; }));
}

TEST(NamedThread, NarrowSourceAndRefusals) {
    Worker w;
    HANDLE h = KvoStartNamedThread(L"Gantu_SearchXPortThreadProc", "Gantu\\CGantuRWConfigDlg", 7, workerProc, &w);
    ASSERT_NE(h, nullptr);
    auto running = kvo::base::runningNamedThreads();
    auto it = std::find_if(running.begin(), running.end(),
                           [&](const auto& t) { return t.name == L"Gantu_SearchXPortThreadProc"; });
    ASSERT_NE(it, running.end());
    EXPECT_EQ(it->sourceFile, L"Gantu\\CGantuRWConfigDlg");
    EXPECT_EQ(it->line, 7);
    SetEvent(w.go);
    ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    CloseHandle(h);

    // Cleared first so that an error code left by an earlier call cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(KvoStartNamedThread(L"none", L"src", 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(NamedThread, ProcedureRunsInTheStartersModuleState) {
    static AFX_MODULE_STATE moduleState(TRUE);  // stands in for a module's own state
    struct Case {
        AFX_MODULE_STATE* starter;  // null: the starter runs in the host's state
        AFX_MODULE_STATE* expected;
    };
    const Case cases[] = {{&moduleState, &moduleState}, {nullptr, AfxGetAppModuleState()}};
    for (const Case& c : cases) {
        Worker w;
        SetEvent(w.go);
        HANDLE h;
        {
            // The starter's state is switched only inside this block, and the thread may run on
            // after it ends, so the expected state has to be the one in force at the start call.
            AFX_MAINTAIN_STATE2 entry(c.starter);
            h = KvoStartNamedThread(L"stateful", L"src", 1, workerProc, &w);
        }
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
        CloseHandle(h);
        EXPECT_EQ(w.state, c.expected);
    }
}
