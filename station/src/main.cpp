// station: the data-station stand-in's command-line program.
#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include <objbase.h>

#include "kvo/station/commands.h"

#ifdef KVO_STATION_HAS_NET
#include <winsock2.h>
#endif

// fontconfig, behind cairo's text in the plot, keeps caches for the life of
// the process that LeakSanitizer reports at exit; they are not ours.
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);

    // A file-size limit (ulimit -f) refuses the write that would pass it
    // (EFBIG), as a full disk does: the file ends with its last whole row,
    // told, and the run goes on. The signal's default would kill the station
    // in the middle of a row.
    signal(SIGXFSZ, SIG_IGN);
    // A reader of the station's output that goes away (`| head`, a log
    // viewer closed, a `tee` gone with the terminal) ends only the printing:
    // the write fails (EPIPE) and the stream stops, where the signal's
    // default would kill the station mid-run with the pump still delivering.
    signal(SIGPIPE, SIG_IGN);

    // The data station starts sockets at launch; modules rely on it and
    // never call WSAStartup themselves.
#ifdef KVO_STATION_HAS_NET
    WSADATA wsaData{};
    const bool socketsStarted = WSAStartup(MAKEWORD(2, 2), &wsaData) == 0;
    if (!socketsStarted) std::cerr << "station: WSAStartup failed (" << WSAGetLastError() << ")\n";
#endif
    const HRESULT comStarted = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    const int code = kvo::station::runStation(args, std::cout, std::cerr);

    if (SUCCEEDED(comStarted)) CoUninitialize();
#ifdef KVO_STATION_HAS_NET
    if (socketsStarted) WSACleanup();
#endif
    return code;
}
