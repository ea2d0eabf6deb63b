// Kept apart: the runtime's Winsock stand-in must not meet the C library's
// socket headers, which the loopback peer uses.
#include <winsock2.h>

namespace kvo::bench {

void startSockets() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(0x0202, &data) == 0;
    }();
    (void)started;
}

}  // namespace kvo::bench
