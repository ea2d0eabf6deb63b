// Entry of every test program. It pins the environment every test relies on
// before any test code runs, so a test binary started by hand behaves as it
// does under ctest: no traffic can leave the loopback range, and the locale
// is the neutral one unless a test sets its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

// fontconfig, behind cairo's text, keeps caches for the life of the process
// that LeakSanitizer reports at exit; they are not ours.
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
    setenv("KVO_NET_LOOPBACK_ONLY", "1", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
