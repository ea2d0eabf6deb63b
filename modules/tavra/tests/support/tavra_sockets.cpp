// Kept apart: the Winsock stand-in must not meet the C library's socket
// headers, which the simulator's headers bring in.
#include <winsock2.h>

#include "tavra_sockets.h"

namespace tavra_test {

SocketsStarted::SocketsStarted() {
    WSADATA data;
    WSAStartup(0x0202, &data);
}

SocketsStarted::~SocketsStarted() { WSACleanup(); }

}  // namespace tavra_test
