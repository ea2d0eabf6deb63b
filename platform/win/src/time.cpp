// Tick counts, the performance counter and sleeping, all from
// CLOCK_MONOTONIC.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <charconv>
#include <mutex>

#include "kernel_internal.h"
#include "kvo/win/settings.h"

namespace {

// The performance counter ticks at 10 MHz, as it does on most Windows
// machines. Code that multiplies the counter by 1000 before dividing by the
// frequency then stays far from 64-bit overflow even after years of uptime.
constexpr LONGLONG kCounterFrequency = 10'000'000;

std::int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::int64_t monotonicMs() { return monotonicNs() / 1'000'000; }

// Tick count = monotonic milliseconds + delta. One atomic, so readers never
// see half of an update.
std::atomic<std::int64_t> tickDelta{0};
std::once_flag tickSettingRead;

void readTickSetting() {
    std::call_once(tickSettingRead, [] {
        auto value = kvo::win::setting("KVO_TICK_OFFSET");
        if (!value || value->empty()) return;
        std::uint64_t start = 0;
        auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), start);
        if (ec != std::errc() || end != value->data() + value->size()) return;  // ignore malformed values
        tickDelta.store(std::int64_t(start) - monotonicMs());
    });
}

}  // namespace

namespace kvo::win {

void setTickOffsetForTests(std::optional<ULONGLONG> startMs) {
    readTickSetting();  // a later first use must not overwrite this
    tickDelta.store(startMs ? std::int64_t(*startMs) - monotonicMs() : 0);
}

}  // namespace kvo::win

extern "C" {

ULONGLONG GetTickCount64() {
    readTickSetting();
    return static_cast<ULONGLONG>(monotonicMs() + tickDelta.load());
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

DWORD timeGetTime() { return GetTickCount(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    count->QuadPart = monotonicNs() / (1'000'000'000 / kCounterFrequency);
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    frequency->QuadPart = kCounterFrequency;
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == INFINITE) {
        for (;;) ::pause();
    }
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    // An absolute deadline keeps the total right across signal interruptions.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += long(milliseconds % 1000) * 1'000'000;
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_nsec -= 1'000'000'000;
        ++deadline.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

DWORD SleepEx(DWORD milliseconds, BOOL) {
    // No asynchronous procedure calls exist, so an alertable sleep is a sleep.
    Sleep(milliseconds);
    return 0;
}

}  // extern "C"
