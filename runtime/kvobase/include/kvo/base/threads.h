// Diagnostics of the worker threads started with KvoStartNamedThread.
#pragma once

#include <string>
#include <vector>

#include "kvo/win/types.h"

namespace kvo::base {

struct NamedThreadInfo {
    std::wstring name;        // whole, as given
    std::wstring sourceFile;  // the starting code, as given
    int line = 0;
    DWORD threadId = 0;
    HMODULE module = nullptr;  // the library the thread counts against
};

// Threads started by KvoStartNamedThread whose procedure has not returned.
KVO_API std::vector<NamedThreadInfo> runningNamedThreads();

}  // namespace kvo::base
