// Winsock semantics over the POSIX bridge of sys_socket.h.
//
// SOCKET values are the file descriptors themselves; a table records what
// Windows keeps per socket and POSIX does not (blocking mode as the caller
// set it, the state of a connect in progress and its error, shutdown).
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <winsock2.h>
#include <ws2tcpip.h>

#include "kvo/net/net.h"
#include "kvo/win/error.h"
#include "kvo/win/settings.h"
#include "sys_socket.h"

namespace {

using kvo::net::sys::Endpoint;
namespace sys = kvo::net::sys;

// Tracks a connection for calls that must know more than the descriptor tells. A non-blocking
// stream connect goes from Idle to Connecting, and select, or a first successful transfer, moves
// it on to Connected; select can also settle it as Failed. Accept creates records that start out
// Connected. A Failed stream may call connect again, while Listening makes connect answer
// WSAEINVAL.
enum class Conn { Idle, Connecting, Connected, Failed, Listening };

// Holds the per-socket state that the Winsock calls consult before and after they go to the
// system. Calls work on a copy taken by record() and write changes back through update(), so a
// copy held across a blocking call can be out of date.
struct SocketRecord {
    sys::Kind kind = sys::Kind::Stream;
    // Must match the descriptor's real mode, because connect and finishTransfer read it to decide
    // what a would-block result means to the caller.
    bool nonBlocking = false;
    // Set by bind, and also by connect, accept and a successful sendto, which give the socket a
    // local address without a bind call. recvfrom and getsockname answer WSAEINVAL while it is
    // false.
    bool bound = false;
    // Mirrors SO_BROADCAST so that routeTo can refuse a broadcast before it reaches the system.
    bool broadcast = false;
    // Set once the send side is shut down; send and sendto then answer WSAESHUTDOWN without a
    // system call.
    bool sendShut = false;
    Conn conn = Conn::Idle;
    int connectError = 0;  // a failed connect's code, answered once by SO_ERROR
    DWORD recvTimeout = 0;  // as set: the system rounds to its clock ticks
    DWORD sendTimeout = 0;
};

// Guards g_sockets and g_startups. It is not recursive and is not held over calls into the sys
// bridge, since those may block and another thread must still be able to close the socket
// meanwhile.
std::mutex g_mutex;
// Holds one record per open SOCKET. A value without an entry here is answered with WSAENOTSOCK,
// even if the number happens to be a valid descriptor of the process.
std::unordered_map<SOCKET, SocketRecord> g_sockets;
// Counts successful WSAStartup calls not yet matched by WSACleanup; zero means that socket calls
// answer WSANOTINITIALISED.
int g_startups = 0;

// Lets a call set the error and return in one statement. It takes no lock, so it may be used while
// g_mutex is held.
int fail(int code) {
    WSASetLastError(code);
    return SOCKET_ERROR;
}

bool started() {
    std::lock_guard lock(g_mutex);
    return g_startups > 0;
}

// Looks a socket up for a call; answers its record copy or sets the error.
std::optional<SocketRecord> record(SOCKET s) {
    // The start-up count and the table are read under one lock, so a WSACleanup on another thread
    // cannot fall between the two checks. The start-up check comes first, because after the last
    // cleanup the table is empty and each socket would otherwise look merely unknown.
    std::lock_guard lock(g_mutex);
    if (g_startups == 0) {
        WSASetLastError(WSANOTINITIALISED);
        return std::nullopt;
    }
    auto it = g_sockets.find(s);
    if (it == g_sockets.end()) {
        WSASetLastError(WSAENOTSOCK);
        return std::nullopt;
    }
    // A copy is returned rather than a reference, because another thread may erase the entry as
    // soon as the lock is released.
    return it->second;
}

// Runs f on the live record under g_mutex, so f must not call record(), update() or anything else
// that takes the lock. If the socket was closed in the meantime, f is not run and the change is
// dropped.
template <class F>
void update(SOCKET s, F&& f) {
    std::lock_guard lock(g_mutex);
    auto it = g_sockets.find(s);
    if (it != g_sockets.end()) f(it->second);
}

// Narrows the SOCKET back to the descriptor it was made from; no lookup is involved, so callers
// check the table first.
int fd(SOCKET s) { return static_cast<int>(s); }

// A negative bridge result sets the last error; answers whether it failed.
bool failed(long rc) {
    // Zero and positive results pass through untouched, since they may carry a descriptor or a
    // byte count. A result of -WSAEMSGSIZE, for example, becomes the last error WSAEMSGSIZE.
    if (rc >= 0) return false;
    WSASetLastError(static_cast<int>(-rc));
    return true;
}

// Validates length and family before touching out, so a failure leaves the endpoint as it was.
// Address and port are copied without swapping, because both sides keep them in network byte
// order.
bool readEndpoint(const sockaddr* name, int namelen, Endpoint* out) {
    if (!name || namelen < static_cast<int>(sizeof(sockaddr_in))) {
        WSASetLastError(WSAEFAULT);
        return false;
    }
    const auto* sa = reinterpret_cast<const sockaddr_in*>(name);
    if (sa->sin_family != AF_INET) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return false;
    }
    out->addr = sa->sin_addr.s_addr;
    out->port = sa->sin_port;
    return true;
}

bool writeEndpoint(const Endpoint& e, sockaddr* name, int* namelen) {
    // A null name means that the caller does not want the address, which counts as success;
    // namelen is then not looked at.
    if (!name) return true;
    if (!namelen || *namelen < static_cast<int>(sizeof(sockaddr_in))) {
        WSASetLastError(WSAEFAULT);
        return false;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = e.port;
    sa.sin_addr.s_addr = e.addr;
    // Copies from a local structure rather than writing through a cast pointer, so the caller's
    // buffer needs no particular alignment and the padding bytes are written as zeros.
    std::memcpy(name, &sa, sizeof sa);
    *namelen = sizeof sa;
    return true;
}

bool isLoopback(std::uint32_t netAddr) { return (ntohl(netAddr) >> 24) == 127; }

bool loopbackOnly() { return kvo::win::settingFlag("KVO_NET_LOOPBACK_ONLY"); }

// Where a datagram or connection really goes, or a Winsock error code.
int routeTo(const SocketRecord& rec, Endpoint* to) {
    // The limited broadcast address is all ones, so it compares equal in either byte order.
    if (to->addr == INADDR_BROADCAST) {
        if (rec.kind != sys::Kind::Datagram || !rec.broadcast) return WSAEACCES;
        // The redirect must itself be a loopback address. It is applied before the loopback check
        // below, so a redirected broadcast still goes out when the process is held to loopback,
        // while one without a redirect is refused there.
        if (auto redirect = kvo::win::setting("KVO_BROADCAST_IPV4"); redirect && !redirect->empty()) {
            auto addr = kvo::net::parseIPv4(*redirect);
            if (!addr || !isLoopback(*addr)) return WSAENETUNREACH;
            to->addr = *addr;
        }
    }
    if (loopbackOnly() && !isLoopback(to->addr)) return WSAENETUNREACH;
    return 0;
}

// Reads a BOOL-style option value; Windows accepts a single byte as well.
bool readFlag(const char* optval, int optlen, int* out) {
    if (!optval || optlen <= 0) return false;
    // With four bytes or more the whole int counts; with one to three bytes the first byte alone
    // decides. The int is copied because optval is a char pointer and may not be aligned.
    if (optlen >= static_cast<int>(sizeof(int))) {
        std::memcpy(out, optval, sizeof(int));
    } else {
        *out = static_cast<unsigned char>(optval[0]);
    }
    return true;
}

// Unlike readFlag, this accepts no short form: fewer than four bytes is a failure and out keeps
// its value.
bool readDword(const char* optval, int optlen, DWORD* out) {
    if (!optval || optlen < static_cast<int>(sizeof(DWORD))) return false;
    std::memcpy(out, optval, sizeof(DWORD));
    return true;
}

// Needs room for a full int and writes nothing if there is less. On success the length is set to
// the size actually written, even when the caller's buffer was larger.
bool writeInt(char* optval, int* optlen, int value) {
    if (!optval || !optlen || *optlen < static_cast<int>(sizeof(int))) return false;
    std::memcpy(optval, &value, sizeof value);
    *optlen = sizeof value;
    return true;
}

// Keeps a hostent together with everything it points to, so the result stays valid without any
// allocation for the caller to free.
struct HostBuffer {
    static constexpr int kMaxAddresses = 35;
    char name[256];
    // Holds just the terminating null pointer: no aliases are reported.
    char* aliases[1];
    // One slot more than kMaxAddresses, so that a full list still ends in a null pointer.
    char* addressList[kMaxAddresses + 1];
    in_addr addresses[kMaxAddresses];
    hostent entry;
};
// Per-thread results as Windows keeps them; trivially destructible, so no
// thread-exit destructor is registered.
thread_local HostBuffer t_host;
thread_local char t_ntoa[16];

// One getaddrinfo result entry with its address.
struct AddrInfoBlock {
    // Must stay the first member: freeaddrinfo casts the addrinfo pointer back to the block.
    // Keeping the address in the same allocation means that one delete releases both.
    addrinfo ai;
    sockaddr_in sa;
};

// Fills this thread's buffer and returns a pointer into it, so the next call on the same thread
// overwrites the earlier result. Addresses beyond kMaxAddresses are dropped silently.
hostent* fillHost(const std::string& name, const std::vector<std::uint32_t>& addrs) {
    HostBuffer& h = t_host;
    std::memset(&h, 0, sizeof h);
    // Copies at most 255 characters; the memset above has already zeroed the last byte, so a
    // longer name is cut but still terminated.
    std::strncpy(h.name, name.c_str(), sizeof h.name - 1);
    const int n = std::min<int>(static_cast<int>(addrs.size()), HostBuffer::kMaxAddresses);
    for (int i = 0; i < n; ++i) {
        h.addresses[i].s_addr = addrs[i];
        // The list points at the address bytes inside the same buffer, which stay in network byte
        // order as hostent users expect.
        h.addressList[i] = reinterpret_cast<char*>(&h.addresses[i]);
    }
    h.addressList[n] = nullptr;
    h.aliases[0] = nullptr;
    h.entry.h_name = h.name;
    h.entry.h_aliases = h.aliases;
    h.entry.h_addrtype = AF_INET;
    h.entry.h_length = 4;
    h.entry.h_addr_list = h.addressList;
    return &h.entry;
}

std::string localHostName() {
    char buf[256] = {};
    // The bridge is told of one byte less than the buffer has, so the zeroed last byte ends the
    // string even if the name was cut without a terminator.
    if (sys::hostName(buf, sizeof buf - 1) < 0) return "localhost";
    return buf;
}

bool sameNameNoCase(const std::string& a, const std::string& b) {
    // Comparing the sizes first keeps std::equal from reading past the end of b. The casts to
    // unsigned char are needed because tolower is undefined for negative char values other than
    // EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Addresses for a host name as gethostbyname and getaddrinfo see them, or a
// Winsock error code.
int lookupHost(const std::string& name, std::vector<std::uint32_t>* out) {
    // The machine's own name is answered from the local address list instead of a name server, so
    // it also works while the process is held to loopback. The other branches append to out, so
    // callers pass an empty vector.
    if (name.empty() || sameNameNoCase(name, localHostName())) {
        *out = kvo::net::localIPv4Addresses();
        // Keeps a successful lookup from returning no address, for instance when no interface is
        // up or the configured list has no valid entry.
        if (out->empty()) out->push_back(htonl(INADDR_LOOPBACK));
        return 0;
    }
    if (sameNameNoCase(name, "localhost")) {
        out->push_back(htonl(INADDR_LOOPBACK));
        return 0;
    }
    if (auto a = kvo::net::parseIPv4(name)) {
        out->push_back(*a);
        return 0;
    }
    // Name servers are off limits when the process is held to loopback.
    if (loopbackOnly()) return WSAHOST_NOT_FOUND;
    const long rc = sys::resolveIPv4(name, out);
    return rc < 0 ? static_cast<int>(-rc) : 0;
}

}  // namespace

// ---- kvo::net extensions ----------------------------------------------------

namespace kvo::net {

std::optional<std::uint32_t> parseIPv4(const std::string& text) {
    // The inet_addr forms: one to four parts, each decimal, octal (leading
    // 0) or hex (0x); the last part fills the remaining bytes.
    std::uint32_t parts[4] = {};
    int count = 0;
    std::size_t i = 0;
    if (text.empty()) return std::nullopt;
    while (true) {
        // Reached at the start of each part, so this rejects both a fifth part, as in "1.2.3.4.5",
        // and a trailing dot, as in "1.2.".
        if (count == 4 || i >= text.size()) return std::nullopt;
        int base = 10;
        if (text[i] == '0') {
            base = 8;
            if (i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
                base = 16;
                i += 2;
            }
        }
        std::uint64_t value = 0;
        std::size_t digits = 0;
        while (i < text.size()) {
            const char c = text[i];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else break;
            // Catches 8 and 9 in an octal part, so "08" is an error rather than the decimal number
            // 8.
            if (d >= base) return std::nullopt;
            value = value * base + d;
            // Checked after each digit, so the 64-bit value cannot overflow however long the text
            // is.
            if (value > 0xffffffffu) return std::nullopt;
            ++i;
            ++digits;
        }
        // Rejects an empty part, as in "1..2", and a bare "0x" with no hex digit after it.
        if (digits == 0 && base != 8) return std::nullopt;
        parts[count++] = static_cast<std::uint32_t>(value);
        if (i == text.size()) break;
        if (text[i] != '.') return std::nullopt;
        ++i;
    }
    std::uint32_t host = 0;
    // Parts before the last are one octet each, the first in the top byte. A lone part skips this
    // loop and is the whole 32-bit address.
    for (int k = 0; k + 1 < count; ++k) {
        if (parts[k] > 0xff) return std::nullopt;
        host |= parts[k] << (8 * (3 - k));
    }
    const std::uint32_t last = parts[count - 1];
    // The limit shrinks by eight bits for each part already placed: with two parts the last may
    // reach 0xffffff, with three 0xffff and with four 0xff. This also keeps the bits merged below
    // from overlapping the earlier octets.
    const std::uint32_t maxLast = count == 1 ? 0xffffffffu : (0xffffffffu >> (8 * (count - 1)));
    if (last > maxLast) return std::nullopt;
    host |= last;
    return htonl(host);
}

std::vector<std::uint32_t> localIPv4Addresses() {
    if (auto list = kvo::win::setting("KVO_LOCAL_IPV4"); list && !list->empty()) {
        std::vector<std::uint32_t> out;
        std::size_t start = 0;
        // The comparison includes the end of the string, where substr is still legal and yields an
        // empty item. Since start then moves past the end, the loop stops even after a trailing
        // comma.
        while (start <= list->size()) {
            std::size_t comma = list->find(',', start);
            if (comma == std::string::npos) comma = list->size();
            std::string item = list->substr(start, comma - start);
            // For a blank item the search finds nothing and the erase removes the whole string.
            // The next line then erases from position 0 of an empty string, because npos + 1 wraps
            // to 0.
            item.erase(0, item.find_first_not_of(" \t"));
            item.erase(item.find_last_not_of(" \t") + 1);
            if (auto a = parseIPv4(item)) out.push_back(*a);
            start = comma + 1;
        }
        return out;
    }
    return sys::interfaceAddresses();
}

std::size_t openSocketCount() {
    std::lock_guard lock(g_mutex);
    return g_sockets.size();
}

// Waits on at most eight sockets and fills ready[i] for sockets[i], returning how many are ready,
// 0 on time-out or SOCKET_ERROR. The ready array is written only after a successful poll. A
// pending connect is not settled here, as select does.
int waitReadable(const UINT_PTR* sockets, bool* ready, int count, long timeoutMs) {
    constexpr int kMaxSockets = 8;
    if (count <= 0 || count > kMaxSockets || !sockets || !ready) return fail(WSAEINVAL);
    sys::PollEntry entries[kMaxSockets];
    {
        std::lock_guard lock(g_mutex);
        if (g_startups == 0) return fail(WSANOTINITIALISED);
        for (int i = 0; i < count; ++i)
            if (!g_sockets.count(sockets[i])) return fail(WSAENOTSOCK);
    }
    for (int i = 0; i < count; ++i) entries[i] = sys::PollEntry{fd(sockets[i]), sys::PollIn, 0};
    // Any negative time-out means no limit and is passed on as -1. Larger values are capped at the
    // int maximum, so a long cannot turn negative in the cast.
    const int wait = timeoutMs < 0 ? -1 : static_cast<int>(std::min<long>(timeoutMs, 0x7FFFFFFF));
    const long n = sys::pollSockets(entries, static_cast<std::size_t>(count), wait);
    if (failed(n)) return SOCKET_ERROR;
    int readyCount = 0;
    for (int i = 0; i < count; ++i) {
        // Errors and hang-ups count as readable, so the caller goes on to a receive call and
        // learns of the condition there.
        ready[i] = (entries[i].revents & (sys::PollIn | sys::PollErr | sys::PollHup)) != 0;
        if (ready[i]) ++readyCount;
    }
    return readyCount;
}

int startupCount() {
    std::lock_guard lock(g_mutex);
    return g_startups;
}

}  // namespace kvo::net

// ---- start-up and errors ------------------------------------------------------

int WSAStartup(WORD versionRequested, LPWSADATA data) {
    // Failures are returned directly instead of going through the last error, and they do not
    // raise the start-up count, so they need no matching WSACleanup.
    if (!data) return WSAEFAULT;
    const BYTE major = LOBYTE(versionRequested), minor = HIBYTE(versionRequested);
    // The low byte is the major version. Version 1.0 is refused, 1.1 and 2.0 are echoed back as
    // asked, and anything from 2.2 upwards, such as 3.0, is answered with 2.2.
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    std::memset(data, 0, sizeof *data);
    data->wVersion = (major > 2 || (major == 2 && minor >= 2)) ? MAKEWORD(2, 2) : versionRequested;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    std::lock_guard lock(g_mutex);
    ++g_startups;
    return 0;
}

int WSACleanup() {
    std::vector<SOCKET> toClose;
    {
        std::lock_guard lock(g_mutex);
        if (g_startups == 0) return fail(WSANOTINITIALISED);
        // Calls nest: with two start-ups, the first cleanup just lowers the count and the sockets
        // stay open.
        if (--g_startups > 0) return 0;
        // The last cleanup closes what the process left open, as Windows does.
        for (auto& [s, rec] : g_sockets) toClose.push_back(s);
        g_sockets.clear();
    }
    // The handles were copied so that the closing can happen after the lock is released. The table
    // is already empty by then, so new calls on these sockets fail before they reach a descriptor.
    for (SOCKET s : toClose) sys::closeSocket(fd(s));
    return 0;
}

// Winsock errors share the thread's ordinary last-error value, so any later call that sets that
// value replaces the socket error.
int WSAGetLastError() { return static_cast<int>(GetLastError()); }
void WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

// ---- sockets ------------------------------------------------------------------

SOCKET socket(int af, int type, int protocol) {
    if (!started()) {
        WSASetLastError(WSANOTINITIALISED);
        return INVALID_SOCKET;
    }
    if (af != AF_INET) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    sys::Kind kind;
    if (type == SOCK_STREAM && (protocol == 0 || protocol == IPPROTO_TCP)) kind = sys::Kind::Stream;
    else if (type == SOCK_DGRAM && (protocol == 0 || protocol == IPPROTO_UDP)) kind = sys::Kind::Datagram;
    else {
        // Tells a known type with the wrong protocol from an unknown type: SOCK_STREAM with
        // IPPROTO_UDP gives WSAEPROTONOSUPPORT, while SOCK_RAW gives WSAESOCKTNOSUPPORT.
        WSASetLastError(type == SOCK_STREAM || type == SOCK_DGRAM ? WSAEPROTONOSUPPORT : WSAESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    const long rc = sys::openSocket(kind);
    if (failed(rc)) return INVALID_SOCKET;
    const SOCKET s = static_cast<SOCKET>(rc);
    std::lock_guard lock(g_mutex);
    SocketRecord rec;
    rec.kind = kind;
    // Assigns a fresh record rather than keeping one found there, since the system hands out
    // descriptor numbers again after they are closed.
    g_sockets[s] = rec;
    return s;
}

int closesocket(SOCKET s) {
    {
        std::lock_guard lock(g_mutex);
        if (g_startups == 0) return fail(WSANOTINITIALISED);
        // The entry goes before the descriptor is closed. The other way round, another thread
        // could be given the same number by socket() and have its new record erased here. The
        // erase also makes a second closesocket on the same handle fail with WSAENOTSOCK.
        if (g_sockets.erase(s) == 0) return fail(WSAENOTSOCK);
    }
    // Wakes a thread still blocked on it (accept, recv), as closesocket does
    // on Windows; errors of an unconnected socket do not matter here.
    sys::shutdownSocket(fd(s), 2);
    sys::closeSocket(fd(s));
    return 0;
}

int bind(SOCKET s, const sockaddr* name, int namelen) {
    auto rec = record(s);
    if (!rec) return SOCKET_ERROR;
    Endpoint at;
    if (!readEndpoint(name, namelen, &at)) return SOCKET_ERROR;
    // A socket that got its address implicitly, through connect or sendto, counts as bound as well
    // and is refused here.
    if (rec->bound) return fail(WSAEINVAL);
    // A socket bound to a LAN address or the wildcard takes datagrams and
    // connections from the network, whatever it sends: held to loopback,
    // it may only be bound there.
    if (loopbackOnly() && !isLoopback(at.addr)) return fail(WSAEADDRNOTAVAIL);
    if (failed(sys::bindTo(fd(s), at))) return SOCKET_ERROR;
    update(s, [](SocketRecord& r) { r.bound = true; });
    return 0;
}

// Requires a bound stream socket that is neither connected nor connecting. Calling it again on a
// listener is allowed and passes the new backlog on.
int listen(SOCKET s, int backlog) {
    auto rec = record(s);
    if (!rec) return SOCKET_ERROR;
    if (rec->kind != sys::Kind::Stream) return fail(WSAEOPNOTSUPP);
    if (!rec->bound) return fail(WSAEINVAL);
    if (rec->conn == Conn::Connected || rec->conn == Conn::Connecting) return fail(WSAEISCONN);
    // Brings the backlog into a range the system can take: a negative value becomes 0 and a very
    // large one, such as SOMAXCONN, becomes 4096.
    if (failed(sys::listenOn(fd(s), std::clamp(backlog, 0, 4096)))) return SOCKET_ERROR;
    update(s, [](SocketRecord& r) { r.conn = Conn::Listening; });
    return 0;
}

SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen) {
    auto rec = record(s);
    if (!rec) return INVALID_SOCKET;
    if (rec->conn != Conn::Listening) {
        WSASetLastError(WSAEINVAL);
        return INVALID_SOCKET;
    }
    // Checked before the system call, because a connection taken from the queue would otherwise be
    // lost to a caller whose buffer cannot hold the address. It is also why the result of
    // writeEndpoint below needs no check.
    if (addr && (!addrlen || *addrlen < static_cast<int>(sizeof(sockaddr_in)))) {
        WSASetLastError(WSAEFAULT);
        return INVALID_SOCKET;
    }
    Endpoint peer;
    // The accepted socket inherits the listener's blocking mode, as on Windows.
    const long rc = sys::acceptFrom(fd(s), &peer, rec->nonBlocking);
    if (failed(rc)) return INVALID_SOCKET;
    const SOCKET c = static_cast<SOCKET>(rc);
    {
        std::lock_guard lock(g_mutex);
        SocketRecord r;
        r.kind = sys::Kind::Stream;
        r.nonBlocking = rec->nonBlocking;
        // The system has already given the accepted socket a local address, so getsockname must
        // work on it and bind must not.
        r.bound = true;
        r.conn = Conn::Connected;
        g_sockets[c] = r;
    }
    writeEndpoint(peer, addr, addrlen);
    return c;
}

// Refuses states that cannot start a connect, lets routeTo check the destination, then turns the
// system's answer into what a Windows caller expects. A datagram socket may connect again at any
// time, which changes its peer. A blocking stream gets the final result here; a non-blocking one
// gets WSAEWOULDBLOCK and learns the outcome from select.
int connect(SOCKET s, const sockaddr* name, int namelen) {
    auto rec = record(s);
    if (!rec) return SOCKET_ERROR;
    Endpoint to;
    if (!readEndpoint(name, namelen, &to)) return SOCKET_ERROR;
    if (rec->conn == Conn::Listening) return fail(WSAEINVAL);
    if (rec->kind == sys::Kind::Stream) {
        if (rec->conn == Conn::Connecting) return fail(WSAEALREADY);
        if (rec->conn == Conn::Connected) return fail(WSAEISCONN);
    }
    if (to.addr == INADDR_ANY) return fail(WSAEADDRNOTAVAIL);
    // Passes the endpoint by pointer because routeTo may replace the address; the connect below
    // must use the changed one.
    if (const int err = routeTo(*rec, &to)) return fail(err);
    const long rc = sys::connectTo(fd(s), to);
    if (rc == 0 && rec->kind == sys::Kind::Stream && rec->nonBlocking) {
        // Windows answers WSAEWOULDBLOCK even when a loopback connect is
        // done at once; select then reports the socket writable.
        update(s, [](SocketRecord& r) {
            r.conn = Conn::Connecting;
            r.bound = true;
        });
        return fail(WSAEWOULDBLOCK);
    }
    if (rc == 0) {
        update(s, [](SocketRecord& r) {
            r.conn = Conn::Connected;
            r.bound = true;
            r.connectError = 0;
        });
        return 0;
    }
    const int err = static_cast<int>(-rc);
    if (rec->kind == sys::Kind::Stream && rec->nonBlocking) {
        if (err == WSAEWOULDBLOCK) {
            update(s, [](SocketRecord& r) {
                r.conn = Conn::Connecting;
                r.bound = true;
            });
            return fail(WSAEWOULDBLOCK);
        }
        // These two codes describe a connect made earlier, not the failure of this one, so the
        // recorded state must not change to Failed.
        if (err == WSAEALREADY || err == WSAEISCONN) return fail(err);
        // A non-blocking connect never fails at once on Windows: the failure
        // shows in select's exception set and in SO_ERROR.
        update(s, [err](SocketRecord& r) {
            r.conn = Conn::Failed;
            // Kept until SO_ERROR is read. The system has already delivered this error through the
            // connect call, so its own pending error cannot be relied on to report it again.
            r.connectError = err;
            r.bound = true;
        });
        return fail(WSAEWOULDBLOCK);
    }
    // On a blocking socket a would-block result means that the connect ran out of time, so the
    // caller sees WSAETIMEDOUT.
    return fail(err == WSAEWOULDBLOCK ? WSAETIMEDOUT : err);
}

namespace {

// Common end of the send and receive calls: turns a bridge result into a byte count or
// SOCKET_ERROR with the last error set. It takes the record copy from before the transfer, so the
// blocking mode used is the one that applied when the call began.
int finishTransfer(SOCKET s, const SocketRecord& rec, long rc) {
    if (rc >= 0) {
        // Data moving on a stream proves that the connect has finished. Without this step, a
        // caller that never used select would stay in Connecting, and shutdown would refuse the
        // socket.
        if (rec.kind == sys::Kind::Stream && rec.conn == Conn::Connecting)
            update(s, [](SocketRecord& r) { r.conn = Conn::Connected; });
        return static_cast<int>(rc);
    }
    int err = static_cast<int>(-rc);
    // A blocking socket that ran into SO_RCVTIMEO / SO_SNDTIMEO timed out.
    if (err == WSAEWOULDBLOCK && !rec.nonBlocking) err = WSAETIMEDOUT;
    return fail(err);
}

}  // namespace

int send(SOCKET s, const char* buf, int len, int flags) {
    auto rec = record(s);
    if (!rec) return SOCKET_ERROR;
    if (len < 0 || (!buf && len > 0)) return fail(WSAEFAULT);
    if (rec->sendShut) return fail(WSAESHUTDOWN);
    // Connecting is let through because the record may lag behind the system until select or a
    // transfer updates it. A stream that is Idle, Failed or Listening is refused here.
    if (rec->kind == sys::Kind::Stream && rec->conn != Conn::Connected && rec->conn != Conn::Connecting)
        return fail(WSAENOTCONN);
    return finishTransfer(s, *rec, sys::sendBytes(fd(s), buf, static_cast<std::size_t>(len), flags));
}

int recv(SOCKET s, char* buf, int len, int flags) {
    auto rec = record(s);
    if (!rec) return SOCKET_ERROR;
    if (len < 0 || (!buf && len > 0)) return fail(WSAEFAULT);
    // The same rule as in send. A datagram socket skips it and may receive without a peer.
    if (rec->kind == sys::Kind::Stream && rec->conn != Conn::Connected && rec->conn != Conn::Connecting)
        return fail(WSAENOTCONN);
    return finishTransfer(s, *rec, sys::recvBytes(fd(s), buf, static_cast<std::size_t>(len), flags));
}

int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
    auto rec = record(s);
    if (!rec) return SOCKET_ERROR;
    if (len < 0 || (!buf && len > 0)) return fail(WSAEFAULT);
    if (rec->sendShut) return fail(WSAESHUTDOWN);
    // A stream socket ignores the address; so does a datagram socket given none.
    if (rec->kind == sys::Kind::Stream || !to) return send(s, buf, len, flags);
    Endpoint dest;
    if (!readEndpoint(to, tolen, &dest)) return SOCKET_ERROR;
    if (dest.addr == INADDR_ANY || dest.port == 0) return fail(WSAEADDRNOTAVAIL);
    // May redirect a broadcast by rewriting dest, so it has to run before the address is handed to
    // the bridge.
    if (const int err = routeTo(*rec, &dest)) return fail(err);
    const long rc = sys::sendTo(fd(s), buf, static_cast<std::size_t>(len), flags, dest);
    // sendto binds an unbound socket implicitly.
    if (rc >= 0) update(s, [](SocketRecord& r) { r.bound = true; });
    return finishTransfer(s, *rec, rc);
}

int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
    auto rec = record(s);
    if (!rec) return SOCKET_ERROR;
    if (rec->kind == sys::Kind::Stream) return recv(s, buf, len, flags);
    if (len < 0 || (!buf && len > 0)) return fail(WSAEFAULT);
    // An unbound datagram socket has no address to receive on. A successful sendto sets the flag
    // too, so a client can send first and then receive without calling bind.
    if (!rec->bound) return fail(WSAEINVAL);
    // Tested before receiving, since the datagram would already be taken from the queue by the
    // time its sender turned out not to fit.
    if (from && (!fromlen || *fromlen < static_cast<int>(sizeof(sockaddr_in)))) return fail(WSAEFAULT);
    Endpoint peer;
    const long rc = sys::recvFrom(fd(s), buf, static_cast<std::size_t>(len), flags, &peer);
    // A cut datagram still names its sender.
    if (rc >= 0 || rc == -WSAEMSGSIZE) writeEndpoint(peer, from, fromlen);
    return finishTransfer(s, *rec, rc);
}

int shutdown(SOCKET s, int how) {
    auto rec = record(s);
    if (!rec) return SOCKET_ERROR;
    if (how < SD_RECEIVE || how > SD_BOTH) return fail(WSAEINVAL);
    // A stream whose connect is still pending is refused too; the state must first become
    // Connected through select or a transfer.
    if (rec->kind == sys::Kind::Stream && rec->conn != Conn::Connected) return fail(WSAENOTCONN);
    if (failed(sys::shutdownSocket(fd(s), how))) return SOCKET_ERROR;
    // The receive direction is not recorded: later receives go to the system, which knows that its
    // side is shut.
    if (how != SD_RECEIVE) update(s, [](SocketRecord& r) { r.sendShut = true; });
    return 0;
}

// ---- select ---------------------------------------------------------------------

int __WSAFDIsSet(SOCKET s, fd_set* set) {
    if (!set) return 0;
    // Bounded by FD_SETSIZE as well as the count, so a damaged count cannot lead the scan beyond
    // the array.
    for (u_int i = 0; i < set->fd_count && i < FD_SETSIZE; ++i)
        if (set->fd_array[i] == s) return 1;
    return 0;
}

// Merges the three sets into one entry per socket, then polls until something can be reported or
// time runs out. Poll results are combined with the recorded connect state, because poll flags
// alone do not separate a finished connect from a failed one. The caller's sets are rewritten only
// on the way out, so an error return leaves them as passed.
int select(int, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout) {
    if (!started()) return fail(WSANOTINITIALISED);
    struct Entry {
        SOCKET s;
        bool wantRead = false, wantWrite = false, wantExcept = false;
        bool isRead = false, isWrite = false, isExcept = false;
        bool muted = false;  // fired without anything to report: leave out of polling
    };
    std::vector<Entry> entries;
    // The member pointer selects which wish to record, so one lambda serves the three sets. A
    // socket found in several sets is merged into one entry and polled once.
    auto collect = [&](fd_set* set, bool Entry::*want) -> bool {
        if (!set) return true;
        if (set->fd_count > FD_SETSIZE) return false;
        for (u_int i = 0; i < set->fd_count; ++i) {
            auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.s == set->fd_array[i]; });
            if (it == entries.end()) {
                entries.push_back(Entry{set->fd_array[i]});
                it = entries.end() - 1;
            }
            (*it).*want = true;
        }
        return true;
    };
    if (!collect(readfds, &Entry::wantRead) || !collect(writefds, &Entry::wantWrite) ||
        !collect(exceptfds, &Entry::wantExcept))
        return fail(WSAEINVAL);
    // With no socket at all the call fails at once, even if a time-out was given, so select cannot
    // be used as a plain sleep.
    if (entries.empty()) return fail(WSAEINVAL);
    {
        std::lock_guard lock(g_mutex);
        for (const Entry& e : entries)
            if (!g_sockets.count(e.s)) return fail(WSAENOTSOCK);
    }
    long timeoutMs = -1;
    if (timeout) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return fail(WSAEINVAL);
        // Microseconds are rounded up to whole milliseconds: 1500 becomes 2, and 1 becomes 1
        // rather than a zero that would turn a short wait into a busy loop. A null timeout keeps
        // -1, which means no limit.
        timeoutMs = static_cast<long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
    }
    using Clock = std::chrono::steady_clock;
    // Fixed once before the loop, so that repeated passes share a single time-out instead of
    // starting it anew.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0L));

    int ready = 0;
    for (;;) {
        // Snapshot of the records, then one poll over the sockets that can
        // still change into something to report.
        std::vector<SocketRecord> recs;
        {
            std::lock_guard lock(g_mutex);
            for (const Entry& e : entries) {
                auto it = g_sockets.find(e.s);
                recs.push_back(it == g_sockets.end() ? SocketRecord{} : it->second);
            }
        }
        std::vector<sys::PollEntry> polls;
        std::vector<std::size_t> polled;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Entry& e = entries[i];
            const SocketRecord& r = recs[i];
            if (e.muted || r.conn == Conn::Failed) continue;
            short ev = 0;
            if (e.wantRead) ev |= sys::PollIn;
            // A pending connect asks for writability even if the caller did not, since that event
            // is what tells that the connect has finished or failed.
            if (e.wantWrite || r.conn == Conn::Connecting) ev |= sys::PollOut;
            if (e.wantExcept) ev |= sys::PollPri;
            polls.push_back({fd(e.s), ev, 0});
            // Remembers which entry each poll slot belongs to, because skipped sockets make the
            // two lists differ in length and position.
            polled.push_back(i);
        }
        // Failed connects in the exception set are ready already: poll only.
        bool anyReadyNow = false;
        for (std::size_t i = 0; i < entries.size(); ++i)
            anyReadyNow = anyReadyNow || (entries[i].wantExcept && recs[i].conn == Conn::Failed);
        int wait = 0;
        if (!anyReadyNow) {
            if (timeoutMs < 0) {
                wait = -1;
            } else {
                // Rounded up: select never returns before its time-out.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                wait = left > 0 ? static_cast<int>(left) : 0;
            }
        }
        if (!polls.empty()) {
            if (failed(sys::pollSockets(polls.data(), polls.size(), wait))) return SOCKET_ERROR;
        } else if (wait != 0 && !anyReadyNow) {
            // Nothing can change: sleep out the time-out as Windows would.
            if (wait < 0) return fail(WSAEINVAL);
            sys::pollSockets(nullptr, 0, wait);
        }
        for (std::size_t k = 0; k < polls.size(); ++k) {
            const std::size_t i = polled[k];
            const short rev = polls[k].revents;
            SocketRecord& r = recs[i];
            if (r.conn == Conn::Connecting && (rev & (sys::PollOut | sys::PollErr | sys::PollHup))) {
                int err = 0;
                // Reading this error clears it in the system, so the code is stored in
                // connectError below; a later getsockopt with SO_ERROR finds it there.
                sys::getOption(fd(entries[i].s), sys::Option::Error, &err);
                // The snapshot is updated along with the table, so that this same pass already
                // reports the socket as writable or failed.
                r.conn = err == 0 ? Conn::Connected : Conn::Failed;
                update(entries[i].s, [err](SocketRecord& rr) {
                    // Another thread may have settled this connect since the snapshot was taken.
                    // Its result stands, since this thread may have read an error that the other
                    // one had already cleared.
                    if (rr.conn != Conn::Connecting) return;
                    rr.conn = err == 0 ? Conn::Connected : Conn::Failed;
                    rr.connectError = err;
                });
            }
        }
        ready = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Entry& e = entries[i];
            const SocketRecord& r = recs[i];
            short rev = 0;
            for (std::size_t k = 0; k < polls.size(); ++k)
                if (polled[k] == i) rev = polls[k].revents;
            const bool dgram = r.kind == sys::Kind::Datagram;
            const bool connected = r.conn == Conn::Connected;
            // A listener is readable when a connection waits. For a connected or datagram socket,
            // hang-up and error also count, so the following receive returns the end of stream or
            // the error.
            e.isRead = e.wantRead && ((r.conn == Conn::Listening && (rev & sys::PollIn)) ||
                                      ((connected || dgram) && (rev & (sys::PollIn | sys::PollHup | sys::PollErr))));
            // Requires an established stream or a datagram socket, so an idle stream is not
            // reported as writable whatever poll says about it.
            e.isWrite = e.wantWrite && (connected || dgram) && (rev & sys::PollOut);
            e.isExcept = e.wantExcept && (r.conn == Conn::Failed || (rev & sys::PollPri));
            // Counts set memberships, not sockets: one that is both readable and writable adds 2.
            ready += e.isRead + e.isWrite + e.isExcept;
            if (rev && !(e.isRead || e.isWrite || e.isExcept) && r.conn != Conn::Connecting) e.muted = true;
        }
        // A wait of zero means that this pass was a single look, either because the time-out has
        // run out or because a failed connect was there to report.
        if (ready > 0 || wait == 0) break;
        if (timeoutMs >= 0 && Clock::now() >= deadline) break;
    }
    // Shrinks a set to its ready sockets, keeping their order. The result is gathered in a
    // separate set, because the original array is still being read while it is built.
    auto writeBack = [&](fd_set* set, bool Entry::*is) {
        if (!set) return;
        fd_set out{};
        for (u_int i = 0; i < set->fd_count; ++i) {
            auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.s == set->fd_array[i]; });
            if (it != entries.end() && (*it).*is) kvo_ws_fd_add(set->fd_array[i], &out);
        }
        set->fd_count = out.fd_count;
        std::copy(out.fd_array, out.fd_array + out.fd_count, set->fd_array);
    };
    writeBack(readfds, &Entry::isRead);
    writeBack(writefds, &Entry::isWrite);
    writeBack(exceptfds, &Entry::isExcept);
    return ready;
}

// ---- control and options ------------------------------------------------------

int ioctlsocket(SOCKET s, LONG cmd, u_long* argp) {
    auto rec = record(s);
    if (!rec) return SOCKET_ERROR;
    if (!argp) return fail(WSAEFAULT);
    if (cmd == FIONBIO) {
        const bool on = *argp != 0;
        if (failed(sys::setNonBlocking(fd(s), on))) return SOCKET_ERROR;
        // Recorded only after the system accepted the change. A mismatch would make finishTransfer
        // report time-outs on a non-blocking socket or would-block on a blocking one.
        update(s, [on](SocketRecord& r) { r.nonBlocking = on; });
        return 0;
    }
    if (cmd == FIONREAD) {
        const long rc = sys::bytesAvailable(fd(s));
        if (failed(rc)) return SOCKET_ERROR;
        *argp = static_cast<u_long>(rc);
        return 0;
    }
    if (cmd == SIOCATMARK) {
        const long rc = sys::atOobMark(fd(s));
        if (failed(rc)) return SOCKET_ERROR;
        *argp = rc ? 0 : 1;  // TRUE when no urgent data waits
        return 0;
    }
    return fail(WSAEINVAL);
}

namespace {

// Maps options that behave as plain on/off switches, so that setsockopt and getsockopt share one
// path for them. No value means that the caller must handle the option or choose the error;
// TCP_NODELAY on a datagram socket ends up as WSAENOPROTOOPT that way.
std::optional<sys::Option> flagOption(int level, int optname, sys::Kind kind) {
    if (level == SOL_SOCKET) {
        switch (optname) {
            case SO_REUSEADDR: return sys::Option::ReuseAddr;
            case SO_BROADCAST: return sys::Option::Broadcast;
            case SO_KEEPALIVE: return sys::Option::KeepAlive;
            case SO_OOBINLINE: return sys::Option::OobInline;
            case SO_DONTROUTE: return sys::Option::DontRoute;
            default: return std::nullopt;
        }
    }
    if (level == IPPROTO_TCP && optname == TCP_NODELAY && kind == sys::Kind::Stream) return sys::Option::NoDelay;
    return std::nullopt;
}

}  // namespace

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    auto rec = record(s);
    if (!rec) return SOCKET_ERROR;
    if (!optval || optlen <= 0) return fail(WSAEFAULT);
    if (auto opt = flagOption(level, optname, rec->kind)) {
        int v = 0;
        readFlag(optval, optlen, &v);
        // Any non-zero value is passed on as 1, so a caller's TRUE may be any such number.
        if (failed(sys::setOption(fd(s), *opt, v ? 1 : 0))) return SOCKET_ERROR;
        // Kept in the record because routeTo consults it, not the system, when a datagram goes to
        // the broadcast address.
        if (optname == SO_BROADCAST && level == SOL_SOCKET) update(s, [v](SocketRecord& r) { r.broadcast = v != 0; });
        return 0;
    }
    if (level == IPPROTO_TCP) return fail(WSAENOPROTOOPT);
    if (level != SOL_SOCKET) return fail(level == IPPROTO_IP || level == IPPROTO_UDP ? WSAENOPROTOOPT : WSAEINVAL);
    switch (optname) {
        case SO_RCVTIMEO:
        case SO_SNDTIMEO: {
            DWORD ms = 0;
            if (!readDword(optval, optlen, &ms)) return fail(WSAEFAULT);
            if (failed(sys::setTimeout(fd(s), optname == SO_RCVTIMEO, ms))) return SOCKET_ERROR;
            // The exact value is stored for getsockopt. With 15 set, 15 is read back, whatever
            // precision the system used.
            update(s, [optname, ms](SocketRecord& r) { (optname == SO_RCVTIMEO ? r.recvTimeout : r.sendTimeout) = ms; });
            return 0;
        }
        case SO_RCVBUF:
        case SO_SNDBUF: {
            int v = 0;
            if (optlen < static_cast<int>(sizeof v)) return fail(WSAEFAULT);
            std::memcpy(&v, optval, sizeof v);
            return failed(sys::setOption(fd(s), optname == SO_RCVBUF ? sys::Option::RcvBuf : sys::Option::SndBuf, v))
                       ? SOCKET_ERROR
                       : 0;
        }
        case SO_LINGER: {
            if (rec->kind != sys::Kind::Stream) return fail(WSAENOPROTOOPT);
            linger l{};
            if (optlen < static_cast<int>(sizeof l)) return fail(WSAEFAULT);
            std::memcpy(&l, optval, sizeof l);
            return failed(sys::setLinger(fd(s), l.l_onoff != 0, l.l_linger)) ? SOCKET_ERROR : 0;
        }
        case SO_DONTLINGER: {
            if (rec->kind != sys::Kind::Stream) return fail(WSAENOPROTOOPT);
            int v = 0;
            readFlag(optval, optlen, &v);
            return failed(sys::setLinger(fd(s), v == 0, 0)) ? SOCKET_ERROR : 0;
        }
        case SO_EXCLUSIVEADDRUSE:
            return 0;  // binding is exclusive unless SO_REUSEADDR is set anyway
        default:
            return fail(WSAENOPROTOOPT);
    }
}

// Answers from three sources: the system for switches, buffer sizes and linger, the record for
// time-outs, type and listening state, and both for SO_ERROR.
int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
    auto rec = record(s);
    if (!rec) return SOCKET_ERROR;
    if (!optval || !optlen) return fail(WSAEFAULT);
    if (auto opt = flagOption(level, optname, rec->kind)) {
        int v = 0;
        if (failed(sys::getOption(fd(s), *opt, &v))) return SOCKET_ERROR;
        // Reduced to 0 or 1, since a system may report an enabled switch as some other non-zero
        // number.
        return writeInt(optval, optlen, v ? 1 : 0) ? 0 : fail(WSAEFAULT);
    }
    if (level == IPPROTO_TCP) return fail(WSAENOPROTOOPT);
    if (level != SOL_SOCKET) return fail(level == IPPROTO_IP || level == IPPROTO_UDP ? WSAENOPROTOOPT : WSAEINVAL);
    switch (optname) {
        case SO_RCVTIMEO:
        case SO_SNDTIMEO: {
            const DWORD ms = optname == SO_RCVTIMEO ? rec->recvTimeout : rec->sendTimeout;
            return writeInt(optval, optlen, static_cast<int>(ms)) ? 0 : fail(WSAEFAULT);
        }
        case SO_RCVBUF:
        case SO_SNDBUF: {
            int v = 0;
            if (failed(sys::getOption(fd(s), optname == SO_RCVBUF ? sys::Option::RcvBuf : sys::Option::SndBuf, &v)))
                return SOCKET_ERROR;
            return writeInt(optval, optlen, v) ? 0 : fail(WSAEFAULT);
        }
        case SO_ERROR: {
            // A failed connect keeps its code for us (the system's copy was
            // consumed by select); reading it clears it, as on Windows.
            int v = 0;
            {
                std::lock_guard lock(g_mutex);
                auto it = g_sockets.find(s);
                // Looks at the live table entry rather than the copy in rec, because reading and
                // clearing must be one step: two threads asking at once must not both receive the
                // code.
                if (it != g_sockets.end() && it->second.connectError) {
                    v = it->second.connectError;
                    it->second.connectError = 0;
                }
            }
            // The system is asked only if no connect error was stored, so a stored code is not
            // mixed with a newer pending one.
            if (v == 0 && failed(sys::getOption(fd(s), sys::Option::Error, &v))) return SOCKET_ERROR;
            return writeInt(optval, optlen, v) ? 0 : fail(WSAEFAULT);
        }
        case SO_TYPE:
            return writeInt(optval, optlen, rec->kind == sys::Kind::Stream ? SOCK_STREAM : SOCK_DGRAM) ? 0
                                                                                                         : fail(WSAEFAULT);
        case SO_ACCEPTCONN:
            return writeInt(optval, optlen, rec->conn == Conn::Listening ? 1 : 0) ? 0 : fail(WSAEFAULT);
        case SO_LINGER: {
            if (rec->kind != sys::Kind::Stream) return fail(WSAENOPROTOOPT);
            if (*optlen < static_cast<int>(sizeof(linger))) return fail(WSAEFAULT);
            bool on = false;
            int secs = 0;
            if (failed(sys::getLinger(fd(s), &on, &secs))) return SOCKET_ERROR;
            linger l{static_cast<u_short>(on ? 1 : 0), static_cast<u_short>(secs)};
            std::memcpy(optval, &l, sizeof l);
            *optlen = sizeof l;
            return 0;
        }
        case SO_DONTLINGER: {
            if (rec->kind != sys::Kind::Stream) return fail(WSAENOPROTOOPT);
            bool on = false;
            int secs = 0;
            if (failed(sys::getLinger(fd(s), &on, &secs))) return SOCKET_ERROR;
            // The inverse of the linger switch: lingering off reads as 1.
            return writeInt(optval, optlen, on ? 0 : 1) ? 0 : fail(WSAEFAULT);
        }
        default:
            return fail(WSAENOPROTOOPT);
    }
}

int getsockname(SOCKET s, sockaddr* name, int* namelen) {
    auto rec = record(s);
    if (!rec) return SOCKET_ERROR;
    if (!name || !namelen) return fail(WSAEFAULT);
    // Decided from the record, since a POSIX system answers for an unbound socket with a zero
    // address instead of an error.
    if (!rec->bound) return fail(WSAEINVAL);
    Endpoint at;
    if (failed(sys::localName(fd(s), &at))) return SOCKET_ERROR;
    return writeEndpoint(at, name, namelen) ? 0 : SOCKET_ERROR;
}

int getpeername(SOCKET s, sockaddr* name, int* namelen) {
    auto rec = record(s);
    if (!rec) return SOCKET_ERROR;
    if (!name || !namelen) return fail(WSAEFAULT);
    Endpoint at;
    if (failed(sys::peerName(fd(s), &at))) return SOCKET_ERROR;
    return writeEndpoint(at, name, namelen) ? 0 : SOCKET_ERROR;
}

// ---- names and addresses ------------------------------------------------------

int gethostname(char* name, int namelen) {
    if (!started()) return fail(WSANOTINITIALISED);
    if (!name || namelen <= 0) return fail(WSAEFAULT);
    const std::string host = localHostName();
    // Counts the terminator: "host" needs a buffer of 5. A buffer that is too small is left
    // unwritten rather than given a cut name.
    if (static_cast<int>(host.size()) + 1 > namelen) return fail(WSAEFAULT);
    std::memcpy(name, host.c_str(), host.size() + 1);
    return 0;
}

// The result lives in the thread's buffer and must not be freed; it lasts until the next
// successful call on the same thread.
hostent* gethostbyname(const char* name) {
    if (!started()) {
        WSASetLastError(WSANOTINITIALISED);
        return nullptr;
    }
    // A null name is treated like an empty one, which lookupHost answers with the local machine's
    // addresses.
    const std::string n = name ? name : "";
    std::vector<std::uint32_t> addrs;
    if (const int err = lookupHost(n, &addrs)) {
        WSASetLastError(err);
        return nullptr;
    }
    // For the local machine the real host name is returned, not the empty text or the caller's
    // spelling.
    const bool local = n.empty() || sameNameNoCase(n, localHostName());
    return fillHost(local ? localHostName() : n, addrs);
}

ULONG inet_addr(const char* cp) {
    if (!cp) return INADDR_NONE;
    auto a = kvo::net::parseIPv4(cp);
    return a ? *a : INADDR_NONE;
}

// Returns a per-thread buffer, so two calls within one expression give the same pointer and show
// the later address.
char* inet_ntoa(in_addr in) {
    const auto* b = &in.S_un.S_un_b;
    std::snprintf(t_ntoa, sizeof t_ntoa, "%u.%u.%u.%u", b->s_b1, b->s_b2, b->s_b3, b->s_b4);
    return t_ntoa;
}

int inet_pton(int family, const char* src, void* dst) {
    if (!src || !dst) {
        WSASetLastError(WSAEFAULT);
        return -1;
    }
    if (family == AF_INET) {
        // Strict dotted decimal: four parts of at most three digits.
        unsigned char out[4];
        const char* p = src;
        for (int part = 0; part < 4; ++part) {
            int value = 0, digits = 0;
            // Reading stops at a fourth digit, which is enough to reject the part below and keeps
            // value from overflowing on long input.
            while (*p >= '0' && *p <= '9' && digits < 4) {
                value = value * 10 + (*p++ - '0');
                ++digits;
            }
            // Malformed text answers 0 without setting an error, as opposed to -1 for bad
            // arguments. Leading zeros stay decimal, so "010" is 10 here but 8 in parseIPv4.
            if (digits == 0 || digits > 3 || value > 255) return 0;
            out[part] = static_cast<unsigned char>(value);
            if (part < 3 && *p++ != '.') return 0;
        }
        if (*p != '\0') return 0;
        // Copied only once the whole text has been accepted, so dst keeps its old content when
        // parsing fails.
        std::memcpy(dst, out, 4);
        return 1;
    }
    if (family == AF_INET6) return sys::parseIPv6(src, static_cast<unsigned char*>(dst)) ? 1 : 0;
    WSASetLastError(WSAEAFNOSUPPORT);
    return -1;
}

const char* inet_ntop(int family, const void* src, char* dst, size_t size) {
    if (!src || !dst) {
        WSASetLastError(WSAEFAULT);
        return nullptr;
    }
    if (family == AF_INET) {
        const auto* b = static_cast<const unsigned char*>(src);
        char text[16];
        const int n = std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
        if (static_cast<size_t>(n) + 1 > size) {
            WSASetLastError(WSAEINVAL);
            return nullptr;
        }
        std::memcpy(dst, text, static_cast<size_t>(n) + 1);
        return dst;
    }
    if (family == AF_INET6) {
        if (!sys::formatIPv6(static_cast<const unsigned char*>(src), dst, size)) {
            WSASetLastError(WSAEINVAL);
            return nullptr;
        }
        return dst;
    }
    WSASetLastError(WSAEAFNOSUPPORT);
    return nullptr;
}

// Builds a linked list with one entry per address, which the caller releases with freeaddrinfo.
// Errors are both returned and set as the last error, and res is null from the moment it has been
// checked, so a failed call leaves no list behind.
int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
    auto result = [](int err) {
        WSASetLastError(err);
        return err;
    };
    if (!res) return result(WSAEINVAL);
    *res = nullptr;
    if (!started()) return result(WSANOTINITIALISED);
    if (!node && !service) return result(EAI_NONAME);
    const int flags = hints ? hints->ai_flags : 0;
    const int family = hints ? hints->ai_family : AF_UNSPEC;
    if (family != AF_UNSPEC && family != AF_INET) return result(EAI_FAMILY);
    u_short port = 0;
    if (service) {
        char* end = nullptr;
        const long p = std::strtol(service, &end, 10);
        // Only numeric services are accepted: "80" passes, while "http" stops at its first letter
        // and an empty string or "70000" is refused, each with EAI_SERVICE.
        if (!*service || *end || p < 0 || p > 65535) return result(EAI_SERVICE);
        port = htons(static_cast<u_short>(p));
    }
    std::vector<std::uint32_t> addrs;
    if (!node) {
        // Without a node, AI_PASSIVE asks for an address to bind to, hence the wildcard; otherwise
        // the caller wants to connect, hence loopback.
        addrs.push_back((flags & AI_PASSIVE) ? htonl(INADDR_ANY) : htonl(INADDR_LOOPBACK));
    } else if (auto a = kvo::net::parseIPv4(node)) {
        addrs.push_back(*a);
    } else if (flags & AI_NUMERICHOST) {
        return result(EAI_NONAME);
    } else if (const int err = lookupHost(node, &addrs)) {
        return result(err);
    }
    addrinfo* head = nullptr;
    // Points at the link to fill next, so entries are appended in address order without a special
    // case for the first one.
    addrinfo** tail = &head;
    for (std::uint32_t a : addrs) {
        // The braces zero the block, so ai_next ends the list and ai_canonname is null unless it
        // is set below; freeaddrinfo relies on both.
        auto* b = new AddrInfoBlock{};
        b->sa.sin_family = AF_INET;
        b->sa.sin_port = port;
        b->sa.sin_addr.s_addr = a;
        b->ai.ai_family = AF_INET;
        b->ai.ai_socktype = hints ? hints->ai_socktype : 0;
        b->ai.ai_protocol = hints ? hints->ai_protocol : 0;
        b->ai.ai_addrlen = sizeof(sockaddr_in);
        b->ai.ai_addr = reinterpret_cast<sockaddr*>(&b->sa);
        // head is still null only for the first entry, so the name is attached once. It is a copy
        // made with new[], which freeaddrinfo matches with delete[].
        if ((flags & AI_CANONNAME) && node && !head) {
            b->ai.ai_canonname = new char[std::strlen(node) + 1];
            std::strcpy(b->ai.ai_canonname, node);
        }
        *tail = &b->ai;
        tail = &b->ai.ai_next;
    }
    *res = head;
    return 0;
}

void freeaddrinfo(addrinfo* ai) {
    while (ai) {
        // Read before the block is deleted, because the link is part of the memory being released.
        // A null list is accepted and does nothing.
        addrinfo* next = ai->ai_next;
        delete[] ai->ai_canonname;
        // Each entry is the first member of the block getaddrinfo allocated.
        delete reinterpret_cast<AddrInfoBlock*>(ai);
        ai = next;
    }
}
