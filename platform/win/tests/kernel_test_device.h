// Helpers for the kernel tests: a handle closed at scope end, and a
// device-like FileObject whose reads wait for data that a "device" delivers
// later and whose writes are recorded.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "kvo/win/kernel.h"

namespace kvo::win::testing {

// Closes a handle at scope end so a failed assertion leaks nothing.
struct Handle {
    HANDLE h;
    explicit Handle(HANDLE value) : h(value) {}
    ~Handle() {
        if (h) CloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    operator HANDLE() const { return h; }
};

class QueueDevice : public FileObject {
public:
    const char* kindName() const override { return "test-device"; }

    BOOL read(void* buffer, DWORD size, DWORD* done, OVERLAPPED* ov) override {
        if (ov) return pending_.add(buffer, size, ov);
        // A plain read waits for the device like the real drivers do.
        OVERLAPPED local{};
        pending_.add(buffer, size, &local);
        waitForState([&] { return HasOverlappedIoCompleted(&local); }, INFINITE);
        *done = static_cast<DWORD>(local.InternalHigh);
        if (local.Internal != 0) {
            SetLastError(static_cast<DWORD>(local.Internal));
            return FALSE;
        }
        return TRUE;
    }

    BOOL write(const void* buffer, DWORD size, DWORD* done, OVERLAPPED* ov) override {
        {
            std::lock_guard g(lock_);
            written_.emplace_back(static_cast<const char*>(buffer), size);
        }
        *done = size;
        if (ov) completeOverlapped(ov, 0, size);
        return TRUE;
    }

    BOOL cancelIo() override {
        pending_.cancelThread(GetCurrentThreadId());
        return TRUE;
    }
    BOOL cancelIoEx(OVERLAPPED* ov) override {
        if ((ov ? pending_.cancelRequest(ov) : pending_.cancelAll()) == 0) {
            SetLastError(ERROR_NOT_FOUND);
            return FALSE;
        }
        return TRUE;
    }

    // The device side: hands `data` to the oldest waiting read.
    bool deliver(const std::string& data) {
        return pending_.completeNext(data.data(), static_cast<DWORD>(data.size()));
    }
    bool idle() const { return pending_.empty(); }
    std::vector<std::string> written() {
        std::lock_guard g(lock_);
        return written_;
    }

private:
    PendingReads pending_;
    std::mutex lock_;
    std::vector<std::string> written_;
};

}  // namespace kvo::win::testing
