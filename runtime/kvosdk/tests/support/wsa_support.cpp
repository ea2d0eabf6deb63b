// Kept apart: the Winsock stand-in must not meet the C library's socket
// headers, which the simulator's headers bring in.
#include <winsock2.h>

#include "link_support.h"

namespace kvo::sdktest {

SocketsStarted::SocketsStarted() {
    WSADATA data;
    WSAStartup(0x0202, &data);
}

SocketsStarted::~SocketsStarted() { WSACleanup(); }

}  // namespace kvo::sdktest
