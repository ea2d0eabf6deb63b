// The process-wide kernel-object handle table.
//
// Every HANDLE the platform hands out (events, threads, overlapped-request
// events, serial ports, HID devices, files) names a KernelObject in one
// table. Waiting works on any mix of kinds: objects change their signalled
// state under the table's wait lock and wake every waiter, and waiters
// re-test their own predicate. The other platform libraries (serial, hid)
// add their own kinds by deriving from KernelObject / FileObject.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kvo/win/types.h"

struct OVERLAPPED;

namespace kvo::win {

class KVO_API KernelObject {
public:
    virtual ~KernelObject();

    // Signalled state as WaitFor* sees it. Called with the wait lock held.
    virtual bool isSignalled() const = 0;
    // A satisfied wait consumes the signal of auto-reset objects.
    // Called with the wait lock held, only after isSignalled() was true.
    virtual void onWaitSatisfied() {}
    // CloseHandle on the last handle of this object.
    virtual void onLastHandleClosed() {}
    // Short kind name for diagnostics ("event", "thread", "serial", "hid").
    virtual const char* kindName() const = 0;
};

// Objects that ReadFile / WriteFile / CancelIo / GetOverlappedResult reach.
// Each call returns a BOOL and sets the thread's last error as Windows does
// (ERROR_IO_PENDING for an overlapped request still running).
class KVO_API FileObject : public KernelObject {
public:
    bool isSignalled() const override { return true; }
    virtual BOOL read(void* buffer, DWORD size, DWORD* done, OVERLAPPED* ov) = 0;
    virtual BOOL write(const void* buffer, DWORD size, DWORD* done, OVERLAPPED* ov) = 0;
    // Cancels the calling thread's requests; a cancelled read has written
    // nothing into the caller's buffer once this returns.
    virtual BOOL cancelIo() { return TRUE; }
    // CancelIoEx: `ov` null cancels every request on the object, from any
    // thread; without a request to cancel it answers FALSE with
    // ERROR_NOT_FOUND. The default treats it as cancelIo.
    virtual BOOL cancelIoEx(OVERLAPPED* ov) { return cancelIo(); }
    virtual BOOL flushBuffers() { return TRUE; }
};

// Wakes every thread blocked in WaitFor*; call after changing the state that
// isSignalled() reads. The lock guards signalled state of all objects.
KVO_API void lockWaitState();
KVO_API void unlockWaitState();
KVO_API void notifyWaiters();

struct WaitStateGuard {
    WaitStateGuard() { lockWaitState(); }
    ~WaitStateGuard() { unlockWaitState(); }
    WaitStateGuard(const WaitStateGuard&) = delete;
    WaitStateGuard& operator=(const WaitStateGuard&) = delete;
};

// Handle table. insertHandle returns a new handle that owns one reference;
// lookupHandle answers null for a handle that is not (or no longer) open.
KVO_API HANDLE insertHandle(std::shared_ptr<KernelObject> object);
KVO_API std::shared_ptr<KernelObject> lookupHandle(HANDLE h);
template <class T>
std::shared_ptr<T> lookupHandleAs(HANDLE h) {
    return std::dynamic_pointer_cast<T>(lookupHandle(h));
}
// Number of open handles (tests check that cycles leave none behind).
KVO_API std::size_t openHandleCount();

// Blocks until `ready` (evaluated with the wait lock held, after every
// notifyWaiters) answers true or `milliseconds` pass (INFINITE: no limit).
// Answers the last value of `ready`. For FileObject implementations whose
// blocking calls wait on state they change under the wait lock.
KVO_API bool waitForState(const std::function<bool()>& ready, DWORD milliseconds);

}  // namespace kvo::win
