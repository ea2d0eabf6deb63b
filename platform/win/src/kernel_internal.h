// Shared inside kvowin between the kernel-object sources.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "kvo/win/codepage.h"
#include "kvo/win/error.h"
#include "kvo/win/kernel.h"
#include "kvo/win/kernel_object.h"

namespace kvo::win::detail {

// The wait lock and its condition variable (see kernel_object.h).
std::mutex& waitMutex();
std::condition_variable& waitCondition();

#define KVO_PSEUDO_THREAD_HANDLE ((HANDLE)(LONG_PTR)-2)

// The object behind the calling thread; threads not started by CreateThread
// get one on first use, signalled when they end.
std::shared_ptr<KernelObject> currentThreadObject();

// Events (needed by the overlapped-request helpers).
class EventObject : public KernelObject {
public:
    EventObject(bool manualReset, bool initialState, std::wstring name);
    ~EventObject() override;
    bool isSignalled() const override { return signalled_; }
    void onWaitSatisfied() override {
        if (!manualReset_) signalled_ = false;
    }
    const char* kindName() const override { return "event"; }

    // All called with the wait lock held.
    void setLocked() { signalled_ = true; }
    void resetLocked() { signalled_ = false; }
    bool manualReset() const { return manualReset_; }

private:
    const bool manualReset_;
    bool signalled_;
    const std::wstring name_;
};

// Sets the event behind `h` with the wait lock held; false if `h` is no event.
bool setEventLocked(HANDLE h);
bool resetEventLocked(HANDLE h);

// Waits release waiters registered here for PulseEvent: each waiter's
// record answers which object a pulse satisfied.
void pulseLocked(EventObject* event);


// errno of a failed POSIX call as a Win32 error code.
DWORD win32ErrorFromErrno(int error);

}  // namespace kvo::win::detail
