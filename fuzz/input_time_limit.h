// A quadratic path shows as time, not as a crash: each target holds the
// parse of one input to a budget linear in its size (a quarter second plus
// four microseconds a byte: a megabyte gets 4.25 s, below libFuzzer's 10 s
// time-out and several times what the instrumented linear parse takes on a
// busy machine) and traps beyond it, so that the slow input is kept and
// reported. The seeds are a megabyte of short names, where a scan of the
// siblings costs tens of seconds.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>

namespace kvo::fuzz {

class InputTimeLimit {
public:
    explicit InputTimeLimit(std::size_t bytes)
        : InputTimeLimit(std::chrono::milliseconds(250) + std::chrono::microseconds(4 * bytes)) {}
    explicit InputTimeLimit(std::chrono::steady_clock::duration budget)
        : m_budget(budget), m_start(std::chrono::steady_clock::now()) {}
    ~InputTimeLimit() {
        auto spent = std::chrono::steady_clock::now() - m_start;
        if (spent > m_budget) {
            std::fprintf(stderr, "input took %lld ms, budget %lld ms\n",
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count()),
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(m_budget).count()));
            __builtin_trap();
        }
    }
    InputTimeLimit(const InputTimeLimit&) = delete;
    InputTimeLimit& operator=(const InputTimeLimit&) = delete;

private:
    std::chrono::steady_clock::duration m_budget;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace kvo::fuzz
