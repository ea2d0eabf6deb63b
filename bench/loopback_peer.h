// A loopback instrument for the exchange benchmark, on the C library's
// sockets (kept apart from the runtime's Winsock stand-in): it echoes every
// fixed-size request back at once. Also the floor client: a bare socket
// that sends a request and blocks until the echo is back.
#pragma once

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

    int m_Listener = -1;
    std::uint16_t m_Port = 0;
    std::size_t m_FrameSize;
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
