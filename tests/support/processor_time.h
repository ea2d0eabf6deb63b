// How long a computation took, counted in the processor time its thread got:
// tests of how work grows with its input compare such times, which a loaded
// machine (other tests, builds beside them) does not stretch as it stretches
// the wall clock.
#pragma once

#include <time.h>

// KVO_TEST_SANITIZED: 1 in the sanitizer builds, whose code runs several
// times slower (GCC says so by __SANITIZE_*__, clang by __has_feature).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KVO_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KVO_TEST_SANITIZED 1
#endif
#endif
#ifndef KVO_TEST_SANITIZED
#define KVO_TEST_SANITIZED 0
#endif

namespace kvo::test {

inline double threadProcessorSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace kvo::test
