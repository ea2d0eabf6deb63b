// Reports events to the test program (kvoTestProbe, exported by win_tests).
#pragma once

extern "C" __attribute__((weak)) void kvoTestProbe(const char* event);

inline void probe(const char* event) {
    if (kvoTestProbe) kvoTestProbe(event);
}
