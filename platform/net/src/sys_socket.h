// The narrow boundary between the Winsock layer and the POSIX socket API.
// Nothing here names a system type, so both sides can include it: the
// Winsock unit sees only Windows layouts, the POSIX unit only the system's.
// Addresses are IPv4 in network byte order; every call answers a value >= 0
// on success or the negated Winsock error code (WSAE...) on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvo::net::sys {

struct Endpoint {
    std::uint32_t addr = 0;  // network byte order
    std::uint16_t port = 0;  // network byte order
};

enum class Kind { Stream, Datagram };

long openSocket(Kind kind);
long closeSocket(int fd);
long bindTo(int fd, const Endpoint& at);
long listenOn(int fd, int backlog);
long acceptFrom(int fd, Endpoint* peer, bool nonBlocking);
// Connect failures come back as the negated Winsock code; EINPROGRESS as
// -WSAEWOULDBLOCK.
long connectTo(int fd, const Endpoint& to);
long sendBytes(int fd, const void* data, std::size_t size, int flags);
long recvBytes(int fd, void* data, std::size_t size, int flags);
long sendTo(int fd, const void* data, std::size_t size, int flags, const Endpoint& to);
// A datagram longer than `size` is cut and answers -WSAEMSGSIZE.
long recvFrom(int fd, void* data, std::size_t size, int flags, Endpoint* from);
long shutdownSocket(int fd, int how);  // 0 read, 1 write, 2 both
long setNonBlocking(int fd, bool on);
long bytesAvailable(int fd);
long atOobMark(int fd);

enum class Option { ReuseAddr, Broadcast, KeepAlive, NoDelay, RcvBuf, SndBuf, Error, Type, AcceptConn, OobInline, DontRoute };
long setOption(int fd, Option option, int value);
// SO_ERROR answers the pending error as a Winsock code (0 when none).
long getOption(int fd, Option option, int* value);
long setTimeout(int fd, bool receive, std::uint32_t milliseconds);
long setLinger(int fd, bool on, int seconds);
long getLinger(int fd, bool* on, int* seconds);
long localName(int fd, Endpoint* at);
long peerName(int fd, Endpoint* at);

// poll(2) with our own flag bits.
enum : short { PollIn = 1, PollOut = 2, PollPri = 4, PollErr = 8, PollHup = 16 };
struct PollEntry {
    int fd;
    short events;
    short revents;
};
// timeoutMs < 0 blocks. Answers the number of entries with events.
long pollSockets(PollEntry* entries, std::size_t count, int timeoutMs);

long hostName(char* buffer, std::size_t size);
// Up, non-loopback IPv4 interface addresses.
std::vector<std::uint32_t> interfaceAddresses();
// System name resolution (IPv4). Answers 0 or a negated Winsock code.
long resolveIPv4(const std::string& name, std::vector<std::uint32_t>* out);
// Text forms of IPv6 addresses (16 bytes).
bool parseIPv6(const char* text, unsigned char out[16]);
bool formatIPv6(const unsigned char in[16], char* out, std::size_t size);

}  // namespace kvo::net::sys
