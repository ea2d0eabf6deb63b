// Kept in a file of its own: the Winsock stand-in must not meet the C
// library's socket headers, which the simulator's headers bring in.
#include "sockets_started.h"

#include <winsock2.h>

namespace kvo::test {

SocketsStarted::SocketsStarted() {
    WSADATA data;
    WSAStartup(0x0202, &data);
}

SocketsStarted::~SocketsStarted() { WSACleanup(); }

}  // namespace kvo::test
