// A quadratic path shows as time, not as a crash: each target that takes it
// holds one input to a budget linear in its size (a quarter second plus a
// microsecond a byte, so a megabyte gets 1.25 s, far below libFuzzer's 10 s
// time-out) and traps beyond it, so that the slow input is kept and reported.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>

namespace kvo::fuzz {

class InputTimeLimit {
public:
    explicit InputTimeLimit(std::size_t bytes)
        : m_budget(std::chrono::milliseconds(250) + std::chrono::microseconds(bytes)),
          m_start(std::chrono::steady_clock::now()) {}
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
