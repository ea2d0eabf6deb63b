// Threads: CreateThread over detached pthreads, exit codes, suspension at
// start, names, priorities, and per-module accounting of live threads.
#include <dlfcn.h>
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "kernel_internal.h"

namespace kvo::win::detail {

namespace {

class ThreadObject : public KernelObject {
public:
    bool isSignalled() const override { return finished; }
    const char* kindName() const override { return "thread"; }

    // Guarded by the wait lock.
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD suspendCount = 0;
    DWORD tid = 0;

    // Set before the thread runs, read-only afterwards.
    LPTHREAD_START_ROUTINE start = nullptr;
    unsigned (*crtStart)(void*) = nullptr;
    void* parameter = nullptr;
    HMODULE module = nullptr;
    bool adopted = false;  // a thread we did not start (main thread, std::thread)

    // Guarded by `lock`. The pthread is valid while osAlive is true: the
    // thread clears it under this lock before it ends.
    std::mutex lock;
    pthread_t pthread{};
    bool osAlive = true;
    std::wstring name;
    int priority = THREAD_PRIORITY_NORMAL;
};

// Thrown by ExitThread in a thread we started; the start trampoline
// catches it, so the thread's stack unwinds normally.
struct ThreadExitRequest {
    DWORD code;
};

// Per-thread slot with the calling thread's object. A TSD destructor (in
// this library, which stays loaded) finishes adopted threads; threads we
// start clear their slot themselves.
pthread_key_t threadKey;
pthread_once_t threadKeyOnce = PTHREAD_ONCE_INIT;

using ThreadRef = std::shared_ptr<ThreadObject>;

void finishThread(ThreadObject& t, DWORD code);

void releaseAdopted(void* slot) {
    auto* ref = static_cast<ThreadRef*>(slot);
    if ((*ref)->adopted) finishThread(**ref, (*ref)->exitCode == STILL_ACTIVE ? 0 : (*ref)->exitCode);
    delete ref;
}

void makeThreadKey() { pthread_key_create(&threadKey, releaseAdopted); }

ThreadRef* currentSlot() {
    pthread_once(&threadKeyOnce, makeThreadKey);
    return static_cast<ThreadRef*>(pthread_getspecific(threadKey));
}

struct ModuleThreads {
    std::mutex lock;
    std::map<HMODULE, std::size_t> live;
};
ModuleThreads& moduleThreads() {
    static auto* m = new ModuleThreads;
    return *m;
}

void countModuleThread(HMODULE module, int delta) {
    if (!module) return;
    auto& m = moduleThreads();
    std::lock_guard g(m.lock);
    auto& n = m.live[module];
    n += delta;
    if (n == 0) m.live.erase(module);
}

HMODULE moduleOfCode(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info)) return nullptr;
    return reinterpret_cast<HMODULE>(info.dli_fbase);
}

void finishThread(ThreadObject& t, DWORD code) {
    {
        std::lock_guard g(t.lock);
        t.osAlive = false;
    }
    // The module no longer runs code on this thread: it may unload once the
    // handle is signalled, so the count drops first.
    countModuleThread(t.module, -1);
    {
        std::lock_guard g(waitMutex());
        t.exitCode = code;
        t.finished = true;
    }
    waitCondition().notify_all();
}

void* threadMain(void* arg) {
    auto* slot = static_cast<ThreadRef*>(arg);
    ThreadObject& t = **slot;
    pthread_setspecific(threadKey, slot);
    {
        std::unique_lock lock(waitMutex());
        t.tid = static_cast<DWORD>(gettid());
        waitCondition().notify_all();
        waitCondition().wait(lock, [&] { return t.suspendCount == 0; });
    }
    DWORD code = 0;
    try {
        code = t.crtStart ? t.crtStart(t.parameter) : t.start(t.parameter);
    } catch (const ThreadExitRequest& exit) {
        code = exit.code;
    }
    finishThread(t, code);
    pthread_setspecific(threadKey, nullptr);
    delete slot;  // may destroy the object if every handle is closed
    return nullptr;
}

ThreadRef adoptCurrentThread() {
    auto t = std::make_shared<ThreadObject>();
    t->adopted = true;
    t->tid = static_cast<DWORD>(gettid());
    t->pthread = pthread_self();
    pthread_setspecific(threadKey, new ThreadRef(t));
    return t;
}

ThreadRef currentThread() {
    if (ThreadRef* slot = currentSlot()) return *slot;
    return adoptCurrentThread();
}

std::shared_ptr<ThreadObject> threadOf(HANDLE h) {
    auto t = std::dynamic_pointer_cast<ThreadObject>(lookupHandle(h));
    if (!t) SetLastError(ERROR_INVALID_HANDLE);
    return t;
}

HANDLE startThread(SIZE_T stackSize, LPTHREAD_START_ROUTINE start, unsigned (*crtStart)(void*), void* parameter,
                   DWORD flags, DWORD* threadId, HMODULE owner = nullptr) {
    if (!start && !crtStart) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    pthread_once(&threadKeyOnce, makeThreadKey);
    auto t = std::make_shared<ThreadObject>();
    t->start = start;
    t->crtStart = crtStart;
    t->parameter = parameter;
    t->module = owner                 ? owner
                : crtStart            ? moduleOfCode(reinterpret_cast<const void*>(crtStart))
                                      : moduleOfCode(reinterpret_cast<const void*>(start));
    t->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize) {
        long page = sysconf(_SC_PAGESIZE);
        SIZE_T size = std::max<SIZE_T>(stackSize, PTHREAD_STACK_MIN);
        size = (size + page - 1) / page * page;
        pthread_attr_setstacksize(&attr, size);
    }
    countModuleThread(t->module, +1);
    auto* slot = new ThreadRef(t);
    HANDLE h = insertHandle(t);
    int rc;
    {
        // Under the object's lock so that a name set right after creation
        // never sees an unset pthread_t.
        std::lock_guard g(t->lock);
        rc = pthread_create(&t->pthread, &attr, threadMain, slot);
    }
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete slot;
        countModuleThread(t->module, -1);
        CloseHandle(h);
        SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The id is the kernel's thread id, which only the thread can tell.
    {
        std::unique_lock lock(waitMutex());
        waitCondition().wait(lock, [&] { return t->tid != 0; });
        if (threadId) *threadId = t->tid;
    }
    return h;
}

// The first 15 bytes of the UTF-8 name (the OS limit), cut at a character
// boundary.
std::string cutForOs(const std::string& utf8) {
    constexpr std::size_t kMax = 15;
    if (utf8.size() <= kMax) return utf8;
    std::size_t end = kMax;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    return utf8.substr(0, end);
}

}  // namespace

std::shared_ptr<KernelObject> currentThreadObject() { return currentThread(); }

}  // namespace kvo::win::detail

namespace kvo::win {

using namespace detail;

std::string osThreadName(const std::wstring& name) { return cutForOs(toUtf8(name)); }

bool setThreadName(HANDLE thread, std::wstring name) {
    auto t = threadOf(thread);
    if (!t) return false;
    std::string osName = osThreadName(name);
    std::lock_guard g(t->lock);
    t->name = std::move(name);
    if (t->osAlive) pthread_setname_np(t->pthread, osName.c_str());
    return true;
}

std::wstring threadName(HANDLE thread) {
    auto t = threadOf(thread);
    if (!t) return {};
    std::lock_guard g(t->lock);
    return t->name;
}

HANDLE createModuleThread(HMODULE owner, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD creationFlags,
                          LPDWORD threadId) {
    return startThread(0, start, nullptr, parameter, creationFlags, threadId, owner);
}

std::size_t liveThreadCount(HMODULE module) {
    auto& m = moduleThreads();
    std::lock_guard g(m.lock);
    auto it = m.live.find(module);
    return it == m.live.end() ? 0 : it->second;
}

}  // namespace kvo::win

using namespace kvo::win;
using namespace kvo::win::detail;

extern "C" {

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
    return startThread(stackSize, start, nullptr, parameter, creationFlags, threadId);
}

uintptr_t _beginthreadex(void*, unsigned stackSize, unsigned (*start)(void*), void* arg, unsigned initFlag,
                         unsigned* threadId) {
    DWORD id = 0;
    HANDLE h = startThread(stackSize, nullptr, start, arg, initFlag, &id);
    if (h && threadId) *threadId = id;
    return reinterpret_cast<uintptr_t>(h);
}

void ExitThread(DWORD exitCode) {
    ThreadRef t = currentThread();
    if (!t->adopted) throw ThreadExitRequest{exitCode};
    {
        std::lock_guard g(waitMutex());
        t->exitCode = exitCode;  // the TSD destructor signals the object with it
    }
    t.reset();
    pthread_exit(nullptr);
}

void _endthreadex(unsigned exitCode) { ExitThread(exitCode); }

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    auto t = threadOf(thread);
    if (!t) return FALSE;
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard g(waitMutex());
    *exitCode = t->finished ? t->exitCode : STILL_ACTIVE;
    return TRUE;
}

DWORD ResumeThread(HANDLE thread) {
    auto t = threadOf(thread);
    if (!t) return DWORD(-1);
    DWORD previous;
    {
        std::lock_guard g(waitMutex());
        previous = t->suspendCount;
        if (previous > 0) --t->suspendCount;
    }
    if (previous == 1) waitCondition().notify_all();
    return previous;
}

HANDLE GetCurrentThread() { return KVO_PSEUDO_THREAD_HANDLE; }

HANDLE GetCurrentProcess() { return (HANDLE)(LONG_PTR)-1; }

namespace {
// The kernel's id of the calling thread, asked once per thread: gettid is a
// system call every time, and critical sections ask for their owner on every
// entry (hundreds of times a second in an idle station). A forked child keeps
// the forking thread's cache, so the fork handler forgets it there.
thread_local DWORD t_currentTid = 0;
const int forgetTidInChild = pthread_atfork(nullptr, nullptr, [] { t_currentTid = 0; });
}  // namespace

DWORD GetCurrentThreadId() {
    (void)forgetTidInChild;
    if (t_currentTid == 0) t_currentTid = static_cast<DWORD>(gettid());
    return t_currentTid;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD GetThreadId(HANDLE thread) {
    auto t = threadOf(thread);
    if (!t) return 0;
    std::lock_guard g(waitMutex());
    return t->tid;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    // Recorded only: normal users cannot raise priorities on Linux, and the
    // instruments' timing does not depend on it.
    switch (priority) {
        case THREAD_PRIORITY_IDLE:
        case THREAD_PRIORITY_LOWEST:
        case THREAD_PRIORITY_BELOW_NORMAL:
        case THREAD_PRIORITY_NORMAL:
        case THREAD_PRIORITY_ABOVE_NORMAL:
        case THREAD_PRIORITY_HIGHEST:
        case THREAD_PRIORITY_TIME_CRITICAL:
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    auto t = threadOf(thread);
    if (!t) return FALSE;
    std::lock_guard g(t->lock);
    t->priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE thread) {
    auto t = threadOf(thread);
    if (!t) return THREAD_PRIORITY_ERROR_RETURN;
    std::lock_guard g(t->lock);
    return t->priority;
}

HRESULT SetThreadDescription(HANDLE thread, PCWSTR description) {
    if (!description) return E_INVALIDARG;
    return setThreadName(thread, description) ? S_OK : E_HANDLE;
}

HRESULT GetThreadDescription(HANDLE thread, PWSTR* description) {
    if (!description) return E_INVALIDARG;
    *description = nullptr;
    auto t = threadOf(thread);
    if (!t) return E_HANDLE;
    std::wstring name = threadName(thread);
    auto* copy = static_cast<wchar_t*>(std::malloc((name.size() + 1) * sizeof(wchar_t)));
    if (!copy) return E_OUTOFMEMORY;
    std::wmemcpy(copy, name.c_str(), name.size() + 1);
    *description = copy;
    return S_OK;
}

}  // extern "C"
