// Loopback instruments for the exchange benchmark, on the C library's
// sockets (kept apart from the runtime's Winsock stand-in): one echoes every
// fixed-size request back at once, one streams frames on a fixed period.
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

class EchoPeer {
public:
    // Listens on `address` (127.0.0.N) at a free port; echoes `frameSize`
    // bytes for each `frameSize` received, one client at a time.
    EchoPeer(const std::string& address, std::size_t frameSize);
    ~EchoPeer();
    EchoPeer(const EchoPeer&) = delete;
    EchoPeer& operator=(const EchoPeer&) = delete;
    std::uint16_t port() const { return m_Port; }

private:
    void serve();

    std::uint16_t m_Port = 0;  // before the listener, which sets it
    int m_Listener = -1;
    std::size_t m_FrameSize;
    std::thread m_Thread;
};

// Sends `frameSize` bytes every `period` to its one client, from the
// client's connection until the peer is destroyed: another instrument's
// traffic for an exchange to be timed against.
class StreamPeer {
public:
    StreamPeer(const std::string& address, std::size_t frameSize, std::chrono::microseconds period);
    ~StreamPeer();
    StreamPeer(const StreamPeer&) = delete;
    StreamPeer& operator=(const StreamPeer&) = delete;
    std::uint16_t port() const { return m_Port; }

private:
    void serve();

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
