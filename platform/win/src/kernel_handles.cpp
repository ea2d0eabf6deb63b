// The handle table, the wait lock and WaitFor*.
#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <vector>

#include "kernel_internal.h"

namespace kvo::win {

KernelObject::~KernelObject() = default;

namespace detail {

std::mutex& waitMutex() {
    static std::mutex* m = new std::mutex;  // never destroyed: threads may outlive static destruction
    return *m;
}

std::condition_variable& waitCondition() {
    static std::condition_variable* c = new std::condition_variable;
    return *c;
}

namespace {

// Handle values are multiples of 4 from 0x100 upward and are not reused
// until the 30-bit space wraps, so a stale handle fails instead of reaching
// a newer object. They stay far from INVALID_HANDLE_VALUE and the pseudo
// handles (-1, -2).
constexpr std::uintptr_t kFirstHandle = 0x100;
constexpr std::uintptr_t kHandleStep = 4;
constexpr std::uintptr_t kHandleLimit = std::uintptr_t(1) << 30;

struct HandleTable {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> handles;
    std::unordered_map<const KernelObject*, std::size_t> handleCounts;
    std::uintptr_t next = kFirstHandle;
};

HandleTable& table() {
    static HandleTable* t = new HandleTable;
    return *t;
}

// A thread blocked in WaitFor*. PulseEvent finds waiters through this list.
struct WaitRecord {
    const std::vector<std::shared_ptr<KernelObject>>* objects;
    bool waitAll;
    int pulsedIndex = -1;
};

std::vector<WaitRecord*>& waiters() {
    static auto* w = new std::vector<WaitRecord*>;
    return *w;
}

// Tests the wait predicate and consumes the signals that satisfy it.
// Answers the index that satisfied the wait, or -1.
int trySatisfy(const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll) {
    if (waitAll) {
        for (auto& o : objects)
            if (!o->isSignalled()) return -1;
        for (auto& o : objects) o->onWaitSatisfied();
        return 0;
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->isSignalled()) {
            objects[i]->onWaitSatisfied();
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

void pulseLocked(EventObject* event) {
    for (WaitRecord* w : waiters()) {
        if (w->pulsedIndex >= 0) continue;
        const auto& objects = *w->objects;
        auto it = std::find_if(objects.begin(), objects.end(), [&](auto& o) { return o.get() == event; });
        if (it == objects.end()) continue;
        if (w->waitAll) {
            bool othersReady = std::all_of(objects.begin(), objects.end(),
                                           [&](auto& o) { return o.get() == event || o->isSignalled(); });
            if (!othersReady) continue;
            for (auto& o : objects)
                if (o.get() != event) o->onWaitSatisfied();
            w->pulsedIndex = 0;
        } else {
            w->pulsedIndex = static_cast<int>(it - objects.begin());
        }
        if (!event->manualReset()) break;  // an auto-reset pulse releases one waiter
    }
    event->resetLocked();
    waitCondition().notify_all();
}

}  // namespace detail

using namespace detail;

void lockWaitState() { waitMutex().lock(); }
void unlockWaitState() { waitMutex().unlock(); }
void notifyWaiters() { waitCondition().notify_all(); }

HANDLE insertHandle(std::shared_ptr<KernelObject> object) {
    if (!object) return nullptr;
    auto& t = table();
    std::lock_guard g(t.lock);
    // Skip values still in use after a wrap (practically never).
    while (t.handles.count(t.next)) {
        t.next += kHandleStep;
        if (t.next >= kHandleLimit) t.next = kFirstHandle;
    }
    std::uintptr_t value = t.next;
    t.next += kHandleStep;
    if (t.next >= kHandleLimit) t.next = kFirstHandle;
    ++t.handleCounts[object.get()];
    t.handles.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> lookupHandle(HANDLE h) {
    if (h == KVO_PSEUDO_THREAD_HANDLE) return currentThreadObject();
    auto& t = table();
    std::lock_guard g(t.lock);
    auto it = t.handles.find(reinterpret_cast<std::uintptr_t>(h));
    return it == t.handles.end() ? nullptr : it->second;
}

std::size_t openHandleCount() {
    auto& t = table();
    std::lock_guard g(t.lock);
    return t.handles.size();
}

bool waitForState(const std::function<bool()>& ready, DWORD milliseconds) {
    std::unique_lock lock(waitMutex());
    if (milliseconds == INFINITE) {
        waitCondition().wait(lock, ready);
        return true;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    return waitCondition().wait_until(lock, deadline, ready);
}

}  // namespace kvo::win

using namespace kvo::win;
using namespace kvo::win::detail;

extern "C" {

BOOL CloseHandle(HANDLE h) {
    if (h == KVO_PSEUDO_THREAD_HANDLE) return TRUE;  // pseudo handles need no closing
    std::shared_ptr<KernelObject> object;
    bool last = false;
    {
        auto& t = table();
        std::lock_guard g(t.lock);
        auto it = t.handles.find(reinterpret_cast<std::uintptr_t>(h));
        if (it == t.handles.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        object = std::move(it->second);
        t.handles.erase(it);
        auto count = t.handleCounts.find(object.get());
        if (--count->second == 0) {
            t.handleCounts.erase(count);
            last = true;
        }
    }
    // Outside the table lock: the object may close or wait on other handles.
    if (last) object->onLastHandleClosed();
    return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                     DWORD desiredAccess, BOOL inheritHandle, DWORD options) {
    // One process: only the current-process pseudo handle names a process.
    if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess() || !target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto object = lookupHandle(source);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *target = insertHandle(std::move(object));
    if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
    return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // The wait keeps its objects alive even if another thread closes a handle.
    std::vector<std::shared_ptr<KernelObject>> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto o = lookupHandle(handles[i]);
        if (!o) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(o));
    }
    if (waitAll) {
        // Windows refuses the same object twice in a wait-all.
        std::vector<const KernelObject*> raw;
        for (auto& o : objects) raw.push_back(o.get());
        std::sort(raw.begin(), raw.end());
        if (std::adjacent_find(raw.begin(), raw.end()) != raw.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    WaitRecord record{&objects, waitAll != FALSE};
    std::unique_lock lock(waitMutex());
    auto& list = waiters();
    list.push_back(&record);
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        if (record.pulsedIndex >= 0) {
            result = WAIT_OBJECT_0 + DWORD(record.pulsedIndex);
            break;
        }
        int index = trySatisfy(objects, record.waitAll);
        if (index >= 0) {
            result = WAIT_OBJECT_0 + DWORD(index);
            break;
        }
        if (milliseconds == 0) break;
        if (milliseconds == INFINITE) {
            waitCondition().wait(lock);
        } else if (waitCondition().wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look: the state may have changed just as time ran out.
            if (record.pulsedIndex >= 0)
                result = WAIT_OBJECT_0 + DWORD(record.pulsedIndex);
            else if ((index = trySatisfy(objects, record.waitAll)) >= 0)
                result = WAIT_OBJECT_0 + DWORD(index);
            break;
        }
    }
    list.erase(std::find(list.begin(), list.end(), &record));
    return result;
}

DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                               BOOL alertable) {
    // No asynchronous procedure calls exist here, so alertable waits are plain waits.
    return WaitForMultipleObjects(count, handles, waitAll, milliseconds);
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) { return WaitForMultipleObjects(1, &h, FALSE, milliseconds); }

DWORD WaitForSingleObjectEx(HANDLE h, DWORD milliseconds, BOOL alertable) {
    return WaitForMultipleObjects(1, &h, FALSE, milliseconds);
}

}  // extern "C"
