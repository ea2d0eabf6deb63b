// A quadratic path shows as time, not as a crash: each target holds the
// parse of one input to a budget linear in its size (a quarter second plus
// four microseconds a byte: a megabyte gets 4.25 s, below libFuzzer's 10 s
// time-out and several times what the instrumented linear parse takes) and
// traps beyond it, so that the slow input is kept and reported. The seeds
// are a megabyte of short names, where a scan of the siblings costs tens of
// seconds. The time counted is the thread's processor time, so that a busy
// machine running eight targets at once does not trip a linear input.
#pragma once

#include <time.h>

#include <chrono>
#include <cstddef>
#include <cstdio>

namespace kvo::fuzz {

class InputTimeLimit {
public:
    using Duration = std::chrono::nanoseconds;

    explicit InputTimeLimit(std::size_t bytes)
        : InputTimeLimit(std::chrono::milliseconds(250) + std::chrono::microseconds(4 * bytes)) {}
    explicit InputTimeLimit(Duration budget) : m_budget(budget), m_start(threadTime()) {}
    ~InputTimeLimit() {
        Duration spent = threadTime() - m_start;
        if (spent > m_budget) {
            std::fprintf(stderr, "input took %lld ms of processor time, budget %lld ms\n",
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count()),
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(m_budget).count()));
            __builtin_trap();
        }
    }
    InputTimeLimit(const InputTimeLimit&) = delete;
    InputTimeLimit& operator=(const InputTimeLimit&) = delete;

    static Duration threadTime() {
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    }

private:
    Duration m_budget;
    Duration m_start;
};

}  // namespace kvo::fuzz
