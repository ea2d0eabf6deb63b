// Winsock side of the test helpers.
#include <winsock2.h>

#include "tcp_test_peers.h"

namespace kvo::tcppipetest {

SocketsStarted::SocketsStarted() {
    WSADATA data;
    WSAStartup(0x0202, &data);
}

SocketsStarted::~SocketsStarted() { WSACleanup(); }

}  // namespace kvo::tcppipetest
