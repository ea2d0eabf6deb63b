// A quadratic path shows as time, not as a crash: each target holds the
// parse of one input to a budget linear in its size (a quarter second plus
// four microseconds a byte: a megabyte gets 4.25 s, below libFuzzer's 10 s
// time-out and several times what the instrumented linear parse takes) and
// traps beyond it, so that the slow input is kept and reported. The seeds
// are a megabyte of short names, where a scan of the siblings costs tens of
// seconds. The time counted is the thread's processor time, so that a busy
// machine running eight targets at once does not trip a linear input.
//
// An input over its budget runs a second time, and only a second run over
// it traps. The address sanitizer keeps freed blocks in a quarantine of
// 256 MB and, each time it overflows, hands a tenth of it (some hundreds of
// thousands of blocks) back to the allocator at once, on the thread that
// freed the block that overflowed it: the input that happens to free that
// block is charged for them, up to a third of a second on a loaded machine,
// once in some thousands of inputs, whatever the input is. A path that is
// really slow is slow again; the sanitizer's round is not due again so soon.
#pragma once

#include <time.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <type_traits>
#include <utility>

namespace kvo::fuzz {

using Duration = std::chrono::nanoseconds;

inline Duration BudgetFor(std::size_t bytes) {
    return std::chrono::milliseconds(250) + std::chrono::microseconds(4 * bytes);
}

inline Duration ThreadTime() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

namespace detail {

inline long long Milliseconds(Duration d) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Whether run `run` (1 or 2), begun at `start`, went over the budget; the
// second run over it traps.
inline bool OverBudget(Duration start, Duration budget, int run) {
    const Duration spent = ThreadTime() - start;
    if (spent <= budget) return false;
    std::fprintf(stderr, "input took %lld ms of processor time, budget %lld ms%s\n", Milliseconds(spent),
                 Milliseconds(budget), run == 1 ? "; run again" : "");
    if (run > 1) __builtin_trap();
    return true;
}

}  // namespace detail

// Runs `work` (which must do the same again when called again) within
// `budget` of the thread's processor time and answers what it answers, or
// lets what it throws go on.
template <class Work>
decltype(auto) WithinTimeBudget(Duration budget, Work&& work) {
    using Result = std::invoke_result_t<Work&>;
    for (int run = 1;; ++run) {
        const Duration start = ThreadTime();
        std::exception_ptr thrown;
        if constexpr (std::is_void_v<Result>) {
            try {
                work();
            } catch (...) {
                thrown = std::current_exception();
            }
            if (detail::OverBudget(start, budget, run)) continue;
            if (thrown) std::rethrow_exception(thrown);
            return;
        } else {
            try {
                Result result = work();
                if (!detail::OverBudget(start, budget, run)) return result;
                continue;
            } catch (...) {
                thrown = std::current_exception();
            }
            if (detail::OverBudget(start, budget, run)) continue;
            std::rethrow_exception(thrown);
        }
    }
}

}  // namespace kvo::fuzz
