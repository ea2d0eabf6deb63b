// A library with static state and an entry point, loaded by the tests.
#include <windows.h>

#include "probe.h"

namespace {
// Reports its static construction, entry calls and static destruction through probe(), so the
// program that loads it can check their order. The call counter lives in static data and starts
// from zero each time the library is mapped afresh.
int g_constructed = 0;
int g_counter = 0;

struct StaticObject {
    StaticObject() {
        ++g_constructed;
        probe("counter:static-ctor");
    }
    ~StaticObject() { probe("counter:static-dtor"); }
} g_static;
}  // namespace

extern "C" KVO_API BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Exactly 1 means the static constructor has already run, once.
        probe(g_constructed == 1 ? "counter:attach-after-ctor" : "counter:attach-before-ctor");
        probe(kvo::win::moduleOfAddress(&g_counter) == instance ? "counter:own-handle" : "counter:foreign-handle");
    } else if (reason == DLL_PROCESS_DETACH) {
        probe("counter:detach");
    }
    return TRUE;
}

extern "C" KVO_API int TestIncrement() { return ++g_counter; }
extern "C" KVO_API HMODULE TestOwnModule() { return kvo::win::moduleOfAddress(&g_counter); }
