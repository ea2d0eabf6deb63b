// Helpers of the TCP pipe tests that need the C library's sockets or the
// Winsock stand-in, each kept in a translation unit of its own (the two must
// not meet).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sockets_started.h"

namespace kvo::tcppipetest {

// Winsock started for the life of the object (socket calls fail before).
using SocketsStarted = kvo::test::SocketsStarted;

// The process's open descriptors, once the count stayed put for 100 ms
// (at most 2 s).
int settledFdCount();

// A listener on `address` whose accept queue is full and never drained:
// the kernel answers no further connection attempt, so a connect waits
// until its time-out.
class SilentListener {
public:
    explicit SilentListener(const std::string& address);
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    std::uint16_t port() const { return m_Port; }

private:
    int m_Listen = -1;
    std::vector<int> m_Fillers;
    std::uint16_t m_Port = 0;
};

}  // namespace kvo::tcppipetest
