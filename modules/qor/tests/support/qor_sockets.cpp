// Kept apart: the Winsock stand-in must not meet the C library's socket
// headers, which the simulator's headers bring in.
#include <winsock2.h>

#include "qor_link_module.h"

namespace qor_test {

SocketsStarted::SocketsStarted() {
    WSADATA data;
    WSAStartup(0x0202, &data);
}

SocketsStarted::~SocketsStarted() { WSACleanup(); }

}  // namespace qor_test
