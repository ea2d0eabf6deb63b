// How long a computation took, counted in the processor time its thread got:
// tests of how work grows with its input compare such times, which a loaded
// machine (other tests, builds beside them) does not stretch as it stretches
// the wall clock.
#pragma once

#include <time.h>

namespace kvo::test {

inline double threadProcessorSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace kvo::test
