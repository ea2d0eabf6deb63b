// POSIX side of the socket layer: system calls and errno translation.
// This unit must not include winsock2.h (see sys_socket.h).
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "kvo/net/wsa_errors.h"
#include "sys_socket.h"

namespace kvo::net::sys {
namespace {

// Wraps the system's socket calls so that the Winsock layer above can work on plain descriptors
// without seeing a C library socket type. Calls that return long answer zero or a positive result
// on success and a negated WSA code on failure, so errno does not have to cross the boundary.
// Addresses travel as Endpoint values, and flags and options are translated from their Winsock
// meaning on the way in. The code keeps no state of its own between calls; what lasts lives in the
// descriptor. Interface listing, name lookup and IPv6 text conversion sit beside the socket calls.
int wsaFromErrno(int e) {
    switch (e) {
        case EINTR: return WSAEINTR;
        case EBADF: return WSAENOTSOCK;
        case EACCES: return WSAEACCES;
        case EPERM: return WSAEACCES;
        case EFAULT: return WSAEFAULT;
        case EINVAL: return WSAEINVAL;
        case EMFILE: return WSAEMFILE;
        case ENFILE: return WSAEMFILE;
        case EAGAIN: return WSAEWOULDBLOCK;
        // Winsock reports a connect still under way on a non-blocking socket as WSAEWOULDBLOCK,
        // the same code as a read with nothing to deliver, so both errno values meet here.
        case EINPROGRESS: return WSAEWOULDBLOCK;
        case EALREADY: return WSAEALREADY;
        case ENOTSOCK: return WSAENOTSOCK;
        case EDESTADDRREQ: return WSAEDESTADDRREQ;
        case EMSGSIZE: return WSAEMSGSIZE;
        case EPROTOTYPE: return WSAEPROTOTYPE;
        case ENOPROTOOPT: return WSAENOPROTOOPT;
        case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
        case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
        case EOPNOTSUPP: return WSAEOPNOTSUPP;
        case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
        case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
        case EADDRINUSE: return WSAEADDRINUSE;
        case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
        case ENETDOWN: return WSAENETDOWN;
        case ENETUNREACH: return WSAENETUNREACH;
        case ENETRESET: return WSAENETRESET;
        case ECONNABORTED: return WSAECONNABORTED;
        case ECONNRESET: return WSAECONNRESET;
        // Sending on a broken connection gives EPIPE here, as sysFlags suppresses the signal;
        // callers see it as a reset.
        case EPIPE: return WSAECONNRESET;
        case ENOBUFS: return WSAENOBUFS;
        case ENOMEM: return WSAENOBUFS;
        case EISCONN: return WSAEISCONN;
        case ENOTCONN: return WSAENOTCONN;
        case ESHUTDOWN: return WSAESHUTDOWN;
        case ETOOMANYREFS: return WSAETOOMANYREFS;
        case ETIMEDOUT: return WSAETIMEDOUT;
        case ECONNREFUSED: return WSAECONNREFUSED;
        case ELOOP: return WSAELOOP;
        case ENAMETOOLONG: return WSAENAMETOOLONG;
        case EHOSTDOWN: return WSAEHOSTDOWN;
        case EHOSTUNREACH: return WSAEHOSTUNREACH;
        default: return WSAEINVAL;
    }
}

// Must run straight after the failed call, before anything else can overwrite errno. A refused
// connect, for example, comes back as -WSAECONNREFUSED.
long fail() { return -static_cast<long>(wsaFromErrno(errno)); }

// Port and address are copied without swapping, so an Endpoint holds both in network byte order.
sockaddr_in toSockaddr(const Endpoint& e) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = e.port;
    sa.sin_addr.s_addr = e.addr;
    return sa;
}

// An address of another family, or one the kernel never filled in, yields a default Endpoint.
// Callers zero the storage first so that an unfilled one has family 0 and is not mistaken for
// IPv4.
Endpoint fromSockaddr(const sockaddr_storage& ss) {
    Endpoint e;
    if (ss.ss_family == AF_INET) {
        const auto* sa = reinterpret_cast<const sockaddr_in*>(&ss);
        e.addr = sa->sin_addr.s_addr;
        e.port = sa->sin_port;
    }
    return e;
}

// The tested bits are the Winsock MSG_ values, written as numbers because winsock2.h cannot be
// included here. Each is mapped separately since the system's values may differ: on Linux 0x8
// becomes MSG_WAITALL, which is 0x100. Other bits are dropped.
int sysFlags(int flags) {
    int out = MSG_NOSIGNAL;  // a broken connection is an error code, never SIGPIPE
    if (flags & 0x1) out |= MSG_OOB;
    if (flags & 0x2) out |= MSG_PEEK;
    if (flags & 0x4) out |= MSG_DONTROUTE;
    if (flags & 0x8) out |= MSG_WAITALL;
    return out;
}

// Gives the system's level and name for an option. SOL_SOCKET is the default level and only
// NoDelay replaces it; false means the value matched no case, which setOption and getOption turn
// into WSAENOPROTOOPT.
bool optionName(Option o, int* level, int* name) {
    *level = SOL_SOCKET;
    switch (o) {
        case Option::ReuseAddr: *name = SO_REUSEADDR; return true;
        case Option::Broadcast: *name = SO_BROADCAST; return true;
        case Option::KeepAlive: *name = SO_KEEPALIVE; return true;
        case Option::NoDelay: *level = IPPROTO_TCP; *name = TCP_NODELAY; return true;
        case Option::RcvBuf: *name = SO_RCVBUF; return true;
        case Option::SndBuf: *name = SO_SNDBUF; return true;
        case Option::Error: *name = SO_ERROR; return true;
        case Option::Type: *name = SO_TYPE; return true;
        case Option::AcceptConn: *name = SO_ACCEPTCONN; return true;
        case Option::OobInline: *name = SO_OOBINLINE; return true;
        case Option::DontRoute: *name = SO_DONTROUTE; return true;
    }
    return false;
}

}  // namespace

long openSocket(Kind kind) {
    const int type = kind == Kind::Stream ? SOCK_STREAM : SOCK_DGRAM;
    // Close-on-exec keeps the descriptor from leaking into programs this process starts.
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    return fd < 0 ? fail() : fd;
}

// An interrupted close counts as success: Linux has already released the descriptor by then, and
// closing again could hit one that another thread has just been given.
long closeSocket(int fd) { return ::close(fd) < 0 && errno != EINTR ? fail() : 0; }

long bindTo(int fd, const Endpoint& at) {
    const sockaddr_in sa = toSockaddr(at);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) < 0 ? fail() : 0;
}

long listenOn(int fd, int backlog) { return ::listen(fd, backlog) < 0 ? fail() : 0; }

// Answers the new descriptor; peer may be null. The blocking mode is passed in because on Linux an
// accepted socket does not inherit O_NONBLOCK from its listener.
long acceptFrom(int fd, Endpoint* peer, bool nonBlocking) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    int s;
    do {
        s = ::accept4(fd, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0));
    } while (s < 0 && errno == EINTR);
    if (s < 0) return fail();
    if (peer) *peer = fromSockaddr(ss);
    return s;
}

long connectTo(int fd, const Endpoint& to) {
    const sockaddr_in sa = toSockaddr(to);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return 0;
    // Calling connect again after a signal would report EALREADY rather than the outcome, so this
    // path waits instead of retrying as the other calls do.
    if (errno == EINTR) {
        // The attempt goes on in the background; wait for it as a blocking
        // connect would.
        pollfd p{fd, POLLOUT, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        // The socket turns writable on failure as well as success, so SO_ERROR has to tell them
        // apart; 0 means connected.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        return err == 0 ? 0 : -static_cast<long>(wsaFromErrno(err));
    }
    return fail();
}

// May answer less than size, as send does; the loop only repeats calls that a signal interrupted
// before any byte was taken.
long sendBytes(int fd, const void* data, std::size_t size, int flags) {
    ssize_t n;
    do {
        n = ::send(fd, data, size, sysFlags(flags));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? fail() : n;
}

long recvBytes(int fd, void* data, std::size_t size, int flags) {
    ssize_t n;
    do {
        // MSG_NOSIGNAL only concerns sending, so it is taken out again for receives. A result of 0
        // on a stream means the peer has closed its side.
        n = ::recv(fd, data, size, sysFlags(flags) & ~MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? fail() : n;
}

long sendTo(int fd, const void* data, std::size_t size, int flags, const Endpoint& to) {
    const sockaddr_in sa = toSockaddr(to);
    ssize_t n;
    do {
        n = ::sendto(fd, data, size, sysFlags(flags), reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? fail() : n;
}

// Uses recvmsg because its msg_flags tell when a datagram did not fit, which a plain byte count
// would hide.
long recvFrom(int fd, void* data, std::size_t size, int flags, Endpoint* from) {
    sockaddr_storage ss{};
    iovec iov{data, size};
    msghdr msg{};
    msg.msg_name = &ss;
    msg.msg_namelen = sizeof ss;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t n;
    do {
        n = ::recvmsg(fd, &msg, sysFlags(flags) & ~MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return fail();
    if (from) *from = fromSockaddr(ss);
    // A 10-byte datagram read into a 4-byte buffer fills the 4 bytes and the sender, then answers
    // -WSAEMSGSIZE, as Winsock does. The sender is therefore stored before this test.
    if (msg.msg_flags & MSG_TRUNC) return -WSAEMSGSIZE;
    return n;
}

long shutdownSocket(int fd, int how) {
    // The numbers are the Winsock SD_RECEIVE, SD_SEND and SD_BOTH.
    const int h = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
    return ::shutdown(fd, h) < 0 ? fail() : 0;
}

long setNonBlocking(int fd, bool on) {
    // The current flags are read first so that changing O_NONBLOCK leaves the others as they were.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0) return fail();
    return ::fcntl(fd, F_SETFL, on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK)) < 0 ? fail() : 0;
}

long bytesAvailable(int fd) {
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) < 0 ? fail() : n;
}

// Answers 1 when the next byte to read is at the out-of-band mark, otherwise 0.
long atOobMark(int fd) {
    const int r = ::sockatmark(fd);
    return r < 0 ? fail() : r;
}

long setOption(int fd, Option option, int value) {
    int level = 0, name = 0;
    if (!optionName(option, &level, &name)) return -WSAENOPROTOOPT;
    return ::setsockopt(fd, level, name, &value, sizeof value) < 0 ? fail() : 0;
}

long getOption(int fd, Option option, int* value) {
    int level = 0, name = 0;
    if (!optionName(option, &level, &name)) return -WSAENOPROTOOPT;
    socklen_t len = sizeof *value;
    if (::getsockopt(fd, level, name, value, &len) < 0) return fail();
    // The pending error is an errno value and needs the same translation as a failed call. Reading
    // it also clears it in the kernel, so a second read normally gives 0.
    if (option == Option::Error && *value != 0) *value = wsaFromErrno(*value);
    // Turns the system's socket types into Winsock's 1 for stream and 2 for datagram.
    if (option == Option::Type) *value = *value == SOCK_STREAM ? 1 : *value == SOCK_DGRAM ? 2 : *value;
    return 0;
}

// Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. Zero means no
// time limit, in Winsock as in POSIX.
long setTimeout(int fd, bool receive, std::uint32_t ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = static_cast<suseconds_t>(ms % 1000) * 1000;
    return ::setsockopt(fd, SOL_SOCKET, receive ? SO_RCVTIMEO : SO_SNDTIMEO, &tv, sizeof tv) < 0 ? fail() : 0;
}

long setLinger(int fd, bool on, int seconds) {
    ::linger l{on ? 1 : 0, seconds};
    return ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) < 0 ? fail() : 0;
}

long getLinger(int fd, bool* on, int* seconds) {
    ::linger l{};
    socklen_t len = sizeof l;
    if (::getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &len) < 0) return fail();
    *on = l.l_onoff != 0;
    *seconds = l.l_linger;
    return 0;
}

long localName(int fd, Endpoint* at) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) < 0) return fail();
    *at = fromSockaddr(ss);
    return 0;
}

long peerName(int fd, Endpoint* at) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) < 0) return fail();
    *at = fromSockaddr(ss);
    return 0;
}

// Waits for any entry to become ready and writes the outcome into each revents. A negative
// time-out waits without limit, zero only looks, and the answer is 0 when time runs out.
long pollSockets(PollEntry* entries, std::size_t count, int timeoutMs) {
    std::vector<pollfd> fds(count);
    for (std::size_t i = 0; i < count; ++i) {
        fds[i].fd = entries[i].fd;
        fds[i].events = static_cast<short>(((entries[i].events & PollIn) ? POLLIN : 0) |
                                           ((entries[i].events & PollOut) ? POLLOUT : 0) |
                                           ((entries[i].events & PollPri) ? POLLPRI : 0));
    }
    using Clock = std::chrono::steady_clock;
    // A fixed end time keeps repeated signals from stretching the wait: after an interruption at
    // 30 ms of 100, the next poll gets about 70.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int n;
    for (;;) {
        int wait = timeoutMs;
        if (timeoutMs > 0) {
            // Rounded up, because cutting 0.4 ms down to 0 would end the wait before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        n = ::poll(fds.data(), fds.size(), wait);
        if (n >= 0 || errno != EINTR) break;
    }
    if (n < 0) return fail();
    for (std::size_t i = 0; i < count; ++i) {
        const short r = fds[i].revents;
        // Errors and hang-ups are passed on even when not asked for, as poll reports them
        // regardless of the requested events.
        entries[i].revents = static_cast<short>(((r & POLLIN) ? PollIn : 0) | ((r & POLLOUT) ? PollOut : 0) |
                                                ((r & POLLPRI) ? PollPri : 0) | ((r & POLLERR) ? PollErr : 0) |
                                                ((r & (POLLHUP | POLLRDHUP)) ? PollHup : 0));
    }
    return n;
}

long hostName(char* buffer, std::size_t size) { return ::gethostname(buffer, size) < 0 ? fail() : 0; }

// Lists IPv4 addresses in network byte order, skipping interfaces that are down or loopback. The
// result is also empty when the system cannot list its interfaces.
std::vector<std::uint32_t> interfaceAddresses() {
    std::vector<std::uint32_t> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface without an address has a null ifa_addr, so this test must come before the
        // family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        const auto* sa = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if ((ntohl(sa->sin_addr.s_addr) >> 24) == 127) continue;
        out.push_back(sa->sin_addr.s_addr);
    }
    ::freeifaddrs(list);
    return out;
}

// Appends to out without clearing it, and skips addresses already there. On failure out is left
// untouched.
long resolveIPv4(const std::string& name, std::vector<std::uint32_t>* out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Asking for one socket type avoids getting the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &res);
    if (rc != 0) {
        if (rc == EAI_AGAIN) return -WSATRY_AGAIN;
        if (rc == EAI_FAIL) return -WSANO_RECOVERY;
        return -WSAHOST_NOT_FOUND;
    }
    for (const addrinfo* a = res; a; a = a->ai_next) {
        const auto* sa = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        bool seen = false;
        for (auto v : *out) seen = seen || v == sa->sin_addr.s_addr;
        if (!seen) out->push_back(sa->sin_addr.s_addr);
    }
    ::freeaddrinfo(res);
    return 0;
}

// inet_pton answers 1 only for well-formed text, so malformed input gives false.
bool parseIPv6(const char* text, unsigned char out[16]) { return ::inet_pton(AF_INET6, text, out) == 1; }

// False when the text and its terminator do not fit in size.
bool formatIPv6(const unsigned char in[16], char* out, std::size_t size) {
    return ::inet_ntop(AF_INET6, in, out, static_cast<socklen_t>(size)) != nullptr;
}

}  // namespace kvo::net::sys
