// What this process uses, for the throughput programs that compare a
// station or module with bare readers in the same process: resident memory
// and CPU time so far. Callable from any thread.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace kvo::bench {

inline double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// User and system time of every thread, in seconds.
inline double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace kvo::bench
