/*
 * Runs a TCP echo or streaming server on its own thread, plus a blocking client to time against
 * it. Both ends move data through readAll and writeAll, which turn TCP's partial transfers into
 * whole frames and report a closed or failed connection as false. That false ends the connection
 * on the server side. Destruction sets the stop flag, shuts the listener and then joins the
 * thread, so an echo client must close its socket before its peer is destroyed.
 */
#include "loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace kvo::bench {

namespace {

sockaddr_in endpoint(const std::string& address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) throw std::runtime_error("bad address " + address);
    return a;
}

// Reads exactly `size` bytes; false at the peer's close or an error.
bool readAll(int socket, std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = recv(socket, data + done, size - done, 0);
        // Zero is an orderly close by the other end, even in the middle of a frame; a partial
        // frame is never reported as read.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int socket, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the whole process.
        const ssize_t n = send(socket, data + done, size - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Turns off Nagle's algorithm, which could otherwise hold a small frame back until earlier data is
// acknowledged and so distort the latencies.
void noDelay(int socket) {
    int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A listening socket on `address` at a free port, which `port` receives.
int listenOn(const std::string& address, std::uint16_t& port) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = endpoint(address, 0);
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 4) != 0) {
        close(listener);
        throw std::runtime_error("cannot listen on " + address);
    }
    socklen_t length = sizeof a;
    // Binding to port 0 lets the kernel pick a free port, so the number is known only by asking
    // the socket afterwards.
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
    return listener;
}

}  // namespace

LoopbackPeer::LoopbackPeer(const std::string& address, std::size_t frameSize, std::chrono::microseconds streamPeriod)
    : m_Listener(listenOn(address, m_Port)), m_FrameSize(frameSize), m_Period(streamPeriod) {
    m_Thread = std::thread([this] { m_Period.count() > 0 ? stream() : echo(); });
}

LoopbackPeer::~LoopbackPeer() {
    m_Stop = true;
    // Wakes a thread blocked in accept, which then fails and lets echo or stream return; join
    // would otherwise wait forever.
    shutdown(m_Listener, SHUT_RDWR);
    close(m_Listener);
    m_Thread.join();
}

void LoopbackPeer::echo() {
    std::vector<std::uint8_t> frame(m_FrameSize);
    for (;;) {
        const int client = accept(m_Listener, nullptr, nullptr);
        if (client < 0) return;  // the listener was shut down
        noDelay(client);
        while (readAll(client, frame.data(), frame.size()) && writeAll(client, frame.data(), frame.size())) {
        }
        close(client);
    }
}

void LoopbackPeer::stream() {
    const int client = accept(m_Listener, nullptr, nullptr);
    if (client < 0) return;  // the listener was shut down
    noDelay(client);
    const std::vector<std::uint8_t> frame(m_FrameSize, 'S');
    auto next = std::chrono::steady_clock::now();
    while (!m_Stop) {
        // Deadlines advance from the planned time, not from the wake-up: with a 5 ms period, a
        // frame sent at 7 ms is still followed by one due at 10 ms, so delays don't add up.
        next += m_Period;
        std::this_thread::sleep_until(next);
        if (!writeAll(client, frame.data(), frame.size())) break;
    }
    close(client);
}

RawClient::RawClient(const std::string& address, std::uint16_t port) {
    m_Socket = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = endpoint(address, port);
    if (connect(m_Socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("cannot connect to " + address);
    noDelay(m_Socket);
}

RawClient::~RawClient() { close(m_Socket); }

bool RawClient::pingPong(const std::uint8_t* request, std::uint8_t* reply, std::size_t size) {
    return writeAll(m_Socket, request, size) && readAll(m_Socket, reply, size);
}

}  // namespace kvo::bench
