// Events: manual and auto reset, optionally named within the process.
#include <map>

#include "kernel_internal.h"

namespace kvo::win::detail {

namespace {
// Named events of the process. Entries expire with their object.
struct EventNames {
    std::mutex lock;
    std::map<std::wstring, std::weak_ptr<EventObject>> byName;
};
// Allocated once and never freed, so an event destroyed during process exit can still lock the
// map.
EventNames& names() {
    static auto* n = new EventNames;
    return *n;
}
}  // namespace

EventObject::EventObject(bool manualReset, bool initialState, std::wstring name)
    : manualReset_(manualReset), signalled_(initialState), name_(std::move(name)) {}

// Takes the names lock, so the last reference to a named event must not be dropped while that lock
// is held. By now this object's own weak_ptr has expired, so a live entry belongs to a successor.
EventObject::~EventObject() {
    if (name_.empty()) return;
    auto& n = names();
    std::lock_guard g(n.lock);
    auto it = n.byName.find(name_);
    // A newer event of the same name may already have taken the entry.
    if (it != n.byName.end() && it->second.expired()) n.byName.erase(it);
}

// Takes no lock itself: the caller must hold waitMutex(), as changeEvent does around the same
// call. A bad handle gives false and leaves the last error alone.
bool setEventLocked(HANDLE h) {
    auto event = lookupHandleAs<EventObject>(h);
    if (!event) return false;
    event->setLocked();
    waitCondition().notify_all();
    return true;
}

// Same locking rule as setEventLocked, but nobody is notified, since a reset cannot release a
// waiter.
bool resetEventLocked(HANDLE h) {
    auto event = lookupHandleAs<EventObject>(h);
    if (!event) return false;
    event->resetLocked();
    return true;
}

}  // namespace kvo::win::detail

using namespace kvo::win;
using namespace kvo::win::detail;

namespace {

template <class Change>
BOOL changeEvent(HANDLE h, Change change) {
    auto event = lookupHandleAs<EventObject>(h);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard g(waitMutex());
        change(*event);
    }
    // The condition is shared by all events, so waking a single thread might pick one waiting for
    // something else.
    waitCondition().notify_all();
    return TRUE;
}

}  // namespace

extern "C" {

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    if (!name || !*name) {
        HANDLE h = insertHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE, L""));
        SetLastError(ERROR_SUCCESS);
        return h;
    }
    // Declared outside the locked block so that its reference is never released under the names
    // lock, which the destructor would take again.
    std::shared_ptr<EventObject> event;
    bool existed = false;
    {
        auto& n = names();
        std::lock_guard g(n.lock);
        // A new name yields an empty weak_ptr, which locks to null just like an expired one, so
        // both cases create the event. For a live event, manualReset and initialState are ignored.
        auto& slot = n.byName[name];
        event = slot.lock();
        existed = event != nullptr;
        if (!existed) {
            event = std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE, name);
            slot = event;
        }
    }
    HANDLE h = insertHandle(std::move(event));
    // Callers test for ERROR_ALREADY_EXISTS right after a successful call.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<EventObject> event;
    {
        auto& n = names();
        std::lock_guard g(n.lock);
        auto it = n.byName.find(name);
        // An entry whose event is already gone locks to null and is reported as not found.
        if (it != n.byName.end()) event = it->second.lock();
    }
    if (!event) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return insertHandle(std::move(event));
}

BOOL SetEvent(HANDLE h) {
    return changeEvent(h, [](EventObject& e) { e.setLocked(); });
}

BOOL ResetEvent(HANDLE h) {
    return changeEvent(h, [](EventObject& e) { e.resetLocked(); });
}

BOOL PulseEvent(HANDLE h) {
    return changeEvent(h, [](EventObject& e) { pulseLocked(&e); });
}

}  // extern "C"
