// A library whose entry point refuses the load.
#include <windows.h>

#include "probe.h"

namespace {
// Refuses its own load by returning FALSE on attach, and reports each stage so a test can see
// which teardown steps still follow.
struct StaticObject {
    StaticObject() { probe("failing:static-ctor"); }
    ~StaticObject() { probe("failing:static-dtor"); }
} g_static;
}  // namespace

extern "C" KVO_API BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        probe("failing:attach");
        return FALSE;
    }
    probe("failing:detach");
    return TRUE;
}

extern "C" KVO_API int TestNeverCalled() { return 42; }
