// Winsock started for the life of the object: socket calls fail before, as
// on Windows (the station starts sockets at launch). Shared by every area's
// tests that open sockets (library kvo_test_sockets).
#pragma once

namespace kvo::test {

class SocketsStarted {
public:
    SocketsStarted();
    ~SocketsStarted();
    SocketsStarted(const SocketsStarted&) = delete;
    SocketsStarted& operator=(const SocketsStarted&) = delete;
};

}  // namespace kvo::test
