// Winsock started for the life of the object: socket calls fail before, as
// on Windows (the station starts sockets at launch).
#pragma once

namespace tavra_test {

class SocketsStarted {
public:
    SocketsStarted();
    ~SocketsStarted();
    SocketsStarted(const SocketsStarted&) = delete;
    SocketsStarted& operator=(const SocketsStarted&) = delete;
};

}  // namespace tavra_test
