// A loopback instrument for the exchange benchmark, on the C library's
// sockets (kept apart from the runtime's Winsock stand-in): it echoes every
// fixed-size request back at once, or streams frames on a fixed period.
// Also the floor client: a bare socket that sends a request and blocks until
// the echo is back.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace kvo::bench {

class LoopbackPeer {
public:
    // Listens on `address` (127.0.0.N) at a free port. Without a period it
    // echoes `frameSize` bytes for each `frameSize` received, one client at a
    // time; with one it sends its one client `frameSize` bytes every period,
    // from the connection until the peer is destroyed (another instrument's
    // traffic for an exchange to be timed against).
    LoopbackPeer(const std::string& address, std::size_t frameSize,
                 std::chrono::microseconds streamPeriod = std::chrono::microseconds(0));
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;
    std::uint16_t port() const { return m_Port; }

private:
    void echo();
    void stream();

    std::uint16_t m_Port = 0;  // before the listener, which sets it
    int m_Listener = -1;
    std::size_t m_FrameSize;
    std::chrono::microseconds m_Period;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

// A connected bare socket (TCP_NODELAY, as the runtime's pipe).
class RawClient {
public:
    RawClient(const std::string& address, std::uint16_t port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    // Sends `size` bytes and blocks until as many came back; false on failure.
    bool pingPong(const std::uint8_t* request, std::uint8_t* reply, std::size_t size);

private:
    int m_Socket = -1;
};

}  // namespace kvo::bench
