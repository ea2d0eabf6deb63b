// Winsock behaviour over loopback. Every address used is 127.0.0.N; the
// process is held to loopback by KVO_NET_LOOPBACK_ONLY (set for all tests).
#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <winsock2.h>
#include <ws2tcpip.h>

#include "kvo/net/net.h"
#include "kvo/win/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in endpoint(const char* ip, u_short port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = inet_addr(ip);
    return sa;
}

// The result points into sa, so it is valid only as long as the caller's sockaddr_in lives.
const sockaddr* asAddr(const sockaddr_in& sa) { return reinterpret_cast<const sockaddr*>(&sa); }

// Closes its socket at the end of a test, whatever happens.
struct Sock {
    // INVALID_SOCKET means there is nothing to close, so a Sock may also wrap the result of a
    // failed accept.
    SOCKET s = INVALID_SOCKET;
    Sock() = default;
    // The argument type picks the constructor: a SOCKET, as accept returns it, is taken over,
    // while an int such as SOCK_STREAM opens a new IPv4 socket of that type. A handle held in an
    // int would be read as a socket type.
    explicit Sock(SOCKET v) : s(v) {}
    Sock(int type) : s(socket(AF_INET, type, 0)) {}
    // Locals of a test body are destroyed before TearDown runs, so sockets held this way are gone
    // when the fixture counts the open ones.
    ~Sock() {
        if (s != INVALID_SOCKET) closesocket(s);
    }
    // A copy would close the same handle a second time, perhaps after the number has been given to
    // another socket.
    Sock(const Sock&) = delete;
    Sock& operator=(const Sock&) = delete;
    // Lets a Sock stand directly in Winsock calls and in FD_SET; ownership stays with the Sock.
    operator SOCKET() const { return s; }
};

// Reads back the port the system chose after a bind to port 0. It uses EXPECT because the fatal
// ASSERT macros work only in functions returning void; after a failure the zeroed address yields
// port 0.
u_short boundPort(SOCKET s) {
    sockaddr_in sa{};
    int len = sizeof sa;
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len), 0) << WSAGetLastError();
    return ntohs(sa.sin_port);
}

// A failing ASSERT leaves only this helper, not the test that called it; the test is marked as
// failed but runs on.
void setNonBlocking(SOCKET s) {
    u_long on = 1;
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
}

// A listening socket on ip with an ephemeral port.
u_short listenOn(SOCKET s, const char* ip, int backlog = 8) {
    // Port 0 lets the system pick a free port, so tests running side by side do not compete for a
    // fixed one. Callers must use the returned port.
    sockaddr_in sa = endpoint(ip, 0);
    EXPECT_EQ(bind(s, asAddr(sa), sizeof sa), 0) << WSAGetLastError();
    EXPECT_EQ(listen(s, backlog), 0) << WSAGetLastError();
    return boundPort(s);
}

// ctest sets KVO_NET_LOOPBACK_ONLY; a binary started by hand gets it here.
struct LoopbackOnly : ::testing::Environment {
    // GoogleTest runs this once before the first test, so the guard is on before a fixture opens a
    // socket.
    void SetUp() override { kvo::win::setSetting("KVO_NET_LOOPBACK_ONLY", std::string("1")); }
};
// The initialiser registers the environment during static initialisation, ahead of main.
// GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* const g_loopbackOnly = ::testing::AddGlobalTestEnvironment(new LoopbackOnly);

// Gives each test its own balanced WSAStartup and WSACleanup. Tests about the state before
// startup, or about pure text and macro helpers, use plain TEST instead, so the start count is
// zero when they begin.
class Winsock : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test of this fixture
        // sends anything when the guard is off.
        ASSERT_TRUE(kvo::win::settingFlag("KVO_NET_LOOPBACK_ONLY"));
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    }
    void TearDown() override {
        // Some tests change these two settings, which outlast a test within the process. Clearing
        // them here keeps one test's addresses out of the next.
        kvo::win::setSetting("KVO_LOCAL_IPV4", std::nullopt);
        kvo::win::setSetting("KVO_BROADCAST_IPV4", std::nullopt);
        // The count has to be read before WSACleanup, since the last cleanup closes leftover
        // sockets and would hide a leak.
        EXPECT_EQ(kvo::net::openSocketCount(), 0u) << "a test left a socket open";
        EXPECT_EQ(WSACleanup(), 0);
    }
};

TEST(WinsockStartup, EveryCallBeforeStartupFailsWithNotInitialised) {
    // The test depends on no start being open, which holds in any test order as long as every
    // other test balances its starts.
    ASSERT_EQ(kvo::net::startupCount(), 0);
    fd_set set;
    FD_ZERO(&set);
    // The handle 3 need not be a socket. The expected code is WSANOTINITIALISED and not
    // WSAENOTSOCK, so the startup check has to come before the handle is looked up.
    FD_SET(3, &set);
    timeval zero{0, 0};
    char name[64];
    sockaddr_in sa = endpoint("127.0.0.1", 1);
    // Each lambda returns true when its call reports failure in its own way: SOCKET_ERROR,
    // INVALID_SOCKET or a null pointer. The loop below can then treat them alike and compare the
    // error code.
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        {"socket", [] { return socket(AF_INET, SOCK_STREAM, 0) == INVALID_SOCKET; }},
        {"closesocket", [] { return closesocket(3) == SOCKET_ERROR; }},
        {"connect", [&] { return connect(3, asAddr(sa), sizeof sa) == SOCKET_ERROR; }},
        {"select", [&] { return select(0, &set, nullptr, nullptr, &zero) == SOCKET_ERROR; }},
        {"gethostname", [&] { return gethostname(name, sizeof name) == SOCKET_ERROR; }},
        {"waitReadable", [] {
             const UINT_PTR one[1] = {3};
             bool ready[1];
             return kvo::net::waitReadable(one, ready, 1, 0) == SOCKET_ERROR;
         }},
        {"gethostbyname", [] { return gethostbyname("") == nullptr; }},
        {"WSACleanup", [] { return WSACleanup() == SOCKET_ERROR; }},
    };
    for (const auto& [what, call] : calls) {
        // Clearing the code first makes sure the value read afterwards was set by this call and
        // not left by the row before.
        WSASetLastError(0);
        EXPECT_TRUE(call()) << what;
        EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED) << what;
    }
}

TEST(WinsockStartup, CountsStartsAndClosesLeftoversOnTheLastCleanup) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    // A second start with an older version counts as well, and the data reports the version asked
    // for, 1.1, not the highest one.
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    // A refused start must not count. The count stays at 2 here, so the two cleanups below bring
    // it to 1 and then to 0.
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
    // A plain SOCKET is used on purpose: the last WSACleanup is meant to close it, and a Sock
    // would try to close it again afterwards.
    const SOCKET left = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(left, INVALID_SOCKET);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(kvo::net::openSocketCount(), 1u) << "one start is still open";
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(kvo::net::openSocketCount(), 0u);
    EXPECT_EQ(kvo::net::startupCount(), 0);
}

// Non-blocking connects and what select reports for them, as one table:
// the target decides whether the attempt succeeds, fails or hangs.
TEST_F(Winsock, NonBlockingConnectAndSelect) {
    Sock listener(SOCK_STREAM);
    const u_short openPort = listenOn(listener, "127.0.0.4");
    // Bound but not listening: connects are refused.
    Sock closed(SOCK_STREAM);
    sockaddr_in closedAt = endpoint("127.0.0.4", 0);
    ASSERT_EQ(bind(closed, asAddr(closedAt), sizeof closedAt), 0);
    // Keeping the socket bound without listening reserves the port, so no other process can start
    // listening there and the refusal is certain.
    const u_short closedPort = boundPort(closed);

    struct Case {
        const char* name;
        u_short port;
        // Exactly one of writable and exception is true in each row: a finished connect shows in
        // the write set, a failed one in the exception set, and soError holds the reason, or 0.
        bool writable;
        bool exception;
        int soError;
    };
    const Case cases[] = {
        {"listening port", openPort, true, false, 0},
        {"closed port", closedPort, false, true, WSAECONNREFUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sock s(SOCK_STREAM);
        setNonBlocking(s);
        sockaddr_in to = endpoint("127.0.0.4", c.port);
        // Even over loopback, where the outcome may be known at once, a non-blocking connect must
        // first answer WSAEWOULDBLOCK; the outcome is fetched through select.
        EXPECT_EQ(connect(s, asAddr(to), sizeof to), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

        fd_set w, e;
        FD_ZERO(&w);
        FD_ZERO(&e);
        FD_SET(s, &w);
        FD_SET(s, &e);
        // Two seconds is only an upper limit, as select returns once the attempt is decided.
        timeval tv{2, 0};
        // The socket is in both sets but may be reported in one only, so the count is 1. For the
        // closed port, select takes it out of w and leaves it in e.
        EXPECT_EQ(select(0, nullptr, &w, &e, &tv), 1);
        EXPECT_EQ(FD_ISSET(s, &w) != 0, c.writable);
        EXPECT_EQ(FD_ISSET(s, &e) != 0, c.exception);
        int err = -1, len = sizeof err;
        EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len), 0);
        EXPECT_EQ(err, c.soError);
    }
    // The connection from the first row was completed by the system and has waited in the queue
    // since, although its client is closed by now. The listener is blocking, so with an empty
    // queue this call would not return.
    Sock accepted(accept(listener, nullptr, nullptr));
    EXPECT_NE(accepted.s, INVALID_SOCKET);
}

TEST_F(Winsock, RefusedConnectIsNeverReportedWritable) {
    Sock closed(SOCK_STREAM);
    sockaddr_in at = endpoint("127.0.0.4", 0);
    ASSERT_EQ(bind(closed, asAddr(at), sizeof at), 0);
    sockaddr_in to = endpoint("127.0.0.4", boundPort(closed));

    Sock s(SOCK_STREAM);
    setNonBlocking(s);
    ASSERT_EQ(connect(s, asAddr(to), sizeof to), SOCKET_ERROR);
    ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    // Polled the way the modules poll a connect: every 100 ms.
    const auto start = Clock::now();
    // Select removes sockets that are not ready and so empties the set; it has to be filled again
    // in each round.
    for (int i = 0; i < 4; ++i) {
        fd_set w;
        FD_ZERO(&w);
        FD_SET(s, &w);
        timeval tv{0, 100000};
        // No exception set is passed, so the refusal has nowhere to show. Select must neither
        // count the socket as writable nor return early because of the failure.
        EXPECT_EQ(select(0, nullptr, &w, nullptr, &tv), 0);
        EXPECT_EQ(w.fd_count, 0u);
    }
    // Four rounds of 100000 microseconds make 400 ms. A select that returned at once on the
    // refused socket would fall short of that.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(400)) << "select must wait out its time-out";
}

TEST_F(Winsock, ConnectStillInProgressIsNeitherWritableNorFailed) {
    // A listener whose accept queue is full drops further SYNs, so the last
    // connect below stays in progress.
    Sock listener(SOCK_STREAM);
    const u_short port = listenOn(listener, "127.0.0.4", 0);
    sockaddr_in to = endpoint("127.0.0.4", port);
    // The earlier clients must stay open to keep the queue full. They are held by pointer because
    // a Sock can be neither copied nor moved.
    std::vector<std::unique_ptr<Sock>> clients;
    bool sawPending = false;
    // How many connects fit in the queue with backlog 0 is up to the system, so up to eight are
    // tried and the loop ends at the first one that hangs.
    for (int i = 0; i < 8 && !sawPending; ++i) {
        clients.push_back(std::make_unique<Sock>(SOCK_STREAM));
        SOCKET s = *clients.back();
        setNonBlocking(s);
        ASSERT_EQ(connect(s, asAddr(to), sizeof to), SOCKET_ERROR);
        ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
        EXPECT_EQ(connect(s, asAddr(to), sizeof to), SOCKET_ERROR);
        // The code is saved at once, before later calls can overwrite it, and judged only when the
        // attempt proves to be pending. On a connect that has already finished, a second one may
        // answer something else.
        const int again = WSAGetLastError();
        fd_set w, e;
        FD_ZERO(&w);
        FD_ZERO(&e);
        FD_SET(s, &w);
        FD_SET(s, &e);
        timeval tv{0, 200000};
        // A result of 0 after 200 ms means neither set reported the socket, which is the pending
        // state looked for. Otherwise the connect must have succeeded.
        if (select(0, nullptr, &w, &e, &tv) == 0) {
            sawPending = true;
            EXPECT_EQ(again, WSAEALREADY) << "a second connect while in progress";
        } else {
            EXPECT_TRUE(FD_ISSET(s, &w));
        }
    }
    EXPECT_TRUE(sawPending);
}

TEST_F(Winsock, LoopbackGuardRefusesOtherDestinations) {
    struct Case {
        const char* name;
        int type;
        const char* ip;
        bool broadcastOption;
        int error;  // 0: allowed
    };
    const Case cases[] = {
        {"tcp connect to documentation net", SOCK_STREAM, "192.0.2.1", false, WSAENETUNREACH},
        {"udp sendto documentation net", SOCK_DGRAM, "192.0.2.1", false, WSAENETUNREACH},
        {"udp sendto private net", SOCK_DGRAM, "10.1.2.3", false, WSAENETUNREACH},
        {"udp broadcast", SOCK_DGRAM, "255.255.255.255", true, WSAENETUNREACH},
        {"udp broadcast without SO_BROADCAST", SOCK_DGRAM, "255.255.255.255", false, WSAEACCES},
        {"udp sendto loopback", SOCK_DGRAM, "127.0.0.4", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sock s(c.type);
        // With the option set, the loopback guard is the only thing left to refuse the broadcast,
        // giving WSAENETUNREACH. Without it the answer is WSAEACCES, so the missing permission
        // takes precedence over the guard.
        if (c.broadcastOption) {
            BOOL on = TRUE;
            ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char*>(&on), sizeof on), 0);
        }
        sockaddr_in to = endpoint(c.ip, 9);
        int rc;
        if (c.type == SOCK_STREAM) {
            rc = connect(s, asAddr(to), sizeof to);
        } else {
            rc = sendto(s, "x", 1, 0, asAddr(to), sizeof to);
        }
        if (c.error == 0) {
            // The one allowed row is a datagram, and sendto returns the 1 byte sent; nobody has to
            // be listening for that. An allowed stream row would need 0 here, which is what
            // connect returns.
            EXPECT_EQ(rc, 1);
        } else {
            EXPECT_EQ(rc, SOCKET_ERROR);
            EXPECT_EQ(WSAGetLastError(), c.error);
        }
    }
    // Nor is anything taken from the network: a socket binds loopback only.
    const struct {
        const char* name;
        int type;
        const char* ip;
        bool allowed;
    } binds[] = {
        {"udp wildcard", SOCK_DGRAM, "0.0.0.0", false},
        {"tcp wildcard", SOCK_STREAM, "0.0.0.0", false},
        {"udp private net", SOCK_DGRAM, "192.168.1.20", false},
        {"udp broadcast", SOCK_DGRAM, "255.255.255.255", false},
        {"tcp loopback", SOCK_STREAM, "127.0.0.4", true},
    };
    for (const auto& b : binds) {
        SCOPED_TRACE(b.name);
        Sock s(b.type);
        sockaddr_in at = endpoint(b.ip, 0);
        if (b.allowed) {
            EXPECT_EQ(bind(s, asAddr(at), sizeof at), 0);
        } else {
            EXPECT_EQ(bind(s, asAddr(at), sizeof at), SOCKET_ERROR);
            EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);
        }
    }
    // Names are not sent to a name server either.
    EXPECT_EQ(gethostbyname("instrument.example.invalid"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}

// Discovery the way the modules run it: bind each local address at the
// discovery port, broadcast, poll with a zero time-out and read replies.
// The two instances bind the same ports on their own addresses and may run
// at the same time; each must see only its own instrument.
class Discovery : public Winsock, public ::testing::WithParamInterface<const char*> {};

// The path under test runs from the settings through gethostbyname to the probe's bind address,
// then by broadcast to the instrument and back to the probe. The test plays both sides in one
// thread, so each send has to come before the matching receive.
TEST_P(Discovery, EachLoopbackAddressGetsOnlyItsOwnReplies) {
    const std::string ip = GetParam();
    kvo::win::setSetting("KVO_LOCAL_IPV4", ip);
    kvo::win::setSetting("KVO_BROADCAST_IPV4", ip);
    constexpr u_short kDiscoveryPort = 51454, kInstrumentPort = 30718;

    Sock instrument(SOCK_DGRAM);
    BOOL on = TRUE;
    // SO_REUSEADDR must be set before bind to have an effect on it.
    ASSERT_EQ(setsockopt(instrument, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&on), sizeof on), 0);
    sockaddr_in iat = endpoint(ip.c_str(), kInstrumentPort);
    ASSERT_EQ(bind(instrument, asAddr(iat), sizeof iat), 0) << WSAGetLastError();

    // The empty name asks for this machine's own addresses.
    hostent* host = gethostbyname("");
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->h_addr_list[0], nullptr);
    in_addr local;
    // The list entries are plain char pointers into storage owned by the library, so the address
    // is copied out and not used through a cast.
    std::memcpy(&local, host->h_addr_list[0], sizeof local);
    ASSERT_EQ(std::string(inet_ntoa(local)), ip);

    Sock probe(SOCK_DGRAM);
    ASSERT_EQ(setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&on), sizeof on), 0);
    sockaddr_in pat{};
    pat.sin_family = AF_INET;
    pat.sin_port = htons(kDiscoveryPort);
    pat.sin_addr = local;
    ASSERT_EQ(bind(probe, asAddr(pat), sizeof pat), 0) << WSAGetLastError();
    // Without SO_BROADCAST the send below would fail with WSAEACCES.
    ASSERT_EQ(setsockopt(probe, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char*>(&on), sizeof on), 0);
    setNonBlocking(probe);
    sockaddr_in all = endpoint("255.255.255.255", kInstrumentPort);
    ASSERT_EQ(sendto(probe, "DISCOVER", 8, 0, asAddr(all), sizeof all), 8) << WSAGetLastError();

    // The instrument answers whoever asked.
    char req[64];
    sockaddr_in from{};
    int fromLen = sizeof from;
    const int n = recvfrom(instrument, req, sizeof req, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    // A failed receive returns -1, which as a string length would turn into a huge number; it is
    // taken as 0 so that the comparison fails cleanly.
    ASSERT_EQ(std::string(req, n > 0 ? n : 0), "DISCOVER");
    EXPECT_EQ(std::string(inet_ntoa(from.sin_addr)), ip);
    // The sender's port shows that the datagram left from the bound discovery port, and it is
    // where the answer goes.
    EXPECT_EQ(ntohs(from.sin_port), kDiscoveryPort);
    const std::string answer = "INSTRUMENT@" + ip;
    ASSERT_EQ(sendto(instrument, answer.data(), static_cast<int>(answer.size()), 0, asAddr(from), fromLen),
              static_cast<int>(answer.size()));

    std::vector<std::string> replies;
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    // The loop runs for the full 500 ms even after the answer has come, so a duplicate or a reply
    // meant for the other instance would end up in replies and fail the final comparison.
    while (Clock::now() < until) {
        fd_set r;
        FD_ZERO(&r);
        FD_SET(probe, &r);
        timeval zero{0, 0};
        if (select(0, &r, nullptr, nullptr, &zero) == 1) {
            char buf[512];
            sockaddr_in src{};
            int srcLen = sizeof src;
            const int got = recvfrom(probe, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&src), &srcLen);
            // The length must be positive before it is used to build the string below.
            ASSERT_GT(got, 0);
            EXPECT_EQ(std::string(inet_ntoa(src.sin_addr)), ip);
            replies.emplace_back(buf, got);
        } else {
            // Select serves as a 10 ms sleep between polls. It needs a socket to wait on, because
            // empty sets are refused with WSAEINVAL, so the instrument is used, which has already
            // read its one datagram.
            timeval nap{0, 10000};
            fd_set none;
            FD_ZERO(&none);
            FD_SET(instrument, &none);
            select(0, &none, nullptr, nullptr, &nap);  // nothing more arrives there
        }
    }
    EXPECT_EQ(replies, std::vector<std::string>{answer});
}

INSTANTIATE_TEST_SUITE_P(OwnAddress, Discovery, ::testing::Values("127.0.0.2", "127.0.0.3"));

TEST_F(Winsock, LocalHostAddressesComeFromTheSetting) {
    struct Case {
        const char* setting;
        // The addresses keep the order of the setting. Blanks around an entry are dropped and an
        // entry that is no address is skipped, so the third row yields two addresses out of three
        // entries.
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"127.0.0.2,127.0.0.3", {"127.0.0.2", "127.0.0.3"}},
        {" 127.0.0.7 ", {"127.0.0.7"}},
        {"127.0.0.5,not-an-address,127.0.0.6", {"127.0.0.5", "127.0.0.6"}},
    };
    char name[256];
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        kvo::win::setSetting("KVO_LOCAL_IPV4", std::string(c.setting));
        // The empty name and the machine's own name must give the same list. The cast gives both
        // elements the type const char*, without which the list's type could not be deduced.
        for (const char* query : {"", static_cast<const char*>(name)}) {
            hostent* h = gethostbyname(query);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->h_addrtype, AF_INET);
            EXPECT_EQ(h->h_length, 4);
            std::vector<std::string> got;
            // A null pointer ends the address list; there is no count.
            for (char** a = h->h_addr_list; *a; ++a) {
                in_addr in;
                std::memcpy(&in, *a, sizeof in);
                got.push_back(inet_ntoa(in));
            }
            EXPECT_EQ(got, c.expected);
        }
    }
    kvo::win::setSetting("KVO_LOCAL_IPV4", std::nullopt);
    // Without the setting: the up, non-loopback interfaces, or the loopback
    // address alone on a machine that has none.
    hostent* h = gethostbyname("");
    ASSERT_NE(h, nullptr);
    std::vector<std::string> got;
    for (char** a = h->h_addr_list; *a; ++a) {
        in_addr in;
        std::memcpy(&in, *a, sizeof in);
        got.push_back(inet_ntoa(in));
    }
    ASSERT_FALSE(got.empty());
    // Either the list is exactly the loopback address, or none of its entries may start with 127.
    // The call rfind with position 0 returns 0 only for such a prefix.
    if (got != std::vector<std::string>{"127.0.0.1"}) {
        for (const auto& a : got) EXPECT_NE(a.rfind("127.", 0), 0u) << a;
    }
}

TEST_F(Winsock, StreamExchangeTimeoutsAndClose) {
    Sock listener(SOCK_STREAM);
    const u_short port = listenOn(listener, "127.0.0.4");
    Sock client(SOCK_STREAM);
    sockaddr_in to = endpoint("127.0.0.4", port);
    // This blocking connect can finish before accept is called, because the system completes the
    // connection into the listener's queue. That lets one thread play both ends.
    ASSERT_EQ(connect(client, asAddr(to), sizeof to), 0) << WSAGetLastError();
    sockaddr_in peer{};
    int peerLen = sizeof peer;
    Sock server(accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLen));
    ASSERT_NE(server.s, INVALID_SOCKET);
    // The client was never bound, so connect gave it an ephemeral port, and the server must see
    // that same port.
    EXPECT_EQ(ntohs(peer.sin_port), boundPort(client));

    sockaddr_in other{};
    int otherLen = sizeof other;
    ASSERT_EQ(getpeername(client, reinterpret_cast<sockaddr*>(&other), &otherLen), 0);
    EXPECT_EQ(ntohs(other.sin_port), port);
    EXPECT_EQ(std::string(inet_ntoa(other.sin_addr)), "127.0.0.4");

    ASSERT_EQ(send(client, "hello", 5, 0), 5);
    fd_set r;
    FD_ZERO(&r);
    FD_SET(server, &r);
    timeval tv{2, 0};
    ASSERT_EQ(select(0, &r, nullptr, nullptr, &tv), 1);
    u_long avail = 0;
    ASSERT_EQ(ioctlsocket(server, FIONREAD, &avail), 0);
    // FIONREAD reports the waiting bytes without taking them, so the recv below still gets all 5.
    EXPECT_EQ(avail, 5u);
    char buf[16];
    ASSERT_EQ(recv(server, buf, sizeof buf, 0), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");

    // A blocking receive with SO_RCVTIMEO times out with WSAETIMEDOUT; a
    // non-blocking one answers WSAEWOULDBLOCK at once.
    DWORD ms = 150;
    ASSERT_EQ(setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&ms), sizeof ms), 0);
    const auto start = Clock::now();
    EXPECT_EQ(recv(server, buf, sizeof buf, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    // The limit is 10 ms below the 150 ms asked for, to allow for coarse timers.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(140));
    // SO_RCVTIMEO is still set at this point; the non-blocking mode has to win over it.
    setNonBlocking(server);
    EXPECT_EQ(recv(server, buf, sizeof buf, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    // After a shutdown of the sending side, sends fail; the peer reads the end.
    ASSERT_EQ(shutdown(client, SD_SEND), 0);
    EXPECT_EQ(send(client, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAESHUTDOWN);
    // The earlier select rewrote the set, so it is built again.
    FD_ZERO(&r);
    FD_SET(server, &r);
    ASSERT_EQ(select(0, &r, nullptr, nullptr, &tv), 1);
    // The end of the stream counts as readable, and recv reports it as 0 bytes, not as an error.
    EXPECT_EQ(recv(server, buf, sizeof buf, 0), 0);
}

TEST_F(Winsock, OptionsRoundTrip) {
    struct Case {
        const char* name;
        int type, level, option, value;
    };
    const Case cases[] = {
        {"SO_REUSEADDR", SOCK_STREAM, SOL_SOCKET, SO_REUSEADDR, 1},
        {"SO_BROADCAST", SOCK_DGRAM, SOL_SOCKET, SO_BROADCAST, 1},
        {"SO_KEEPALIVE", SOCK_STREAM, SOL_SOCKET, SO_KEEPALIVE, 1},
        {"TCP_NODELAY", SOCK_STREAM, IPPROTO_TCP, TCP_NODELAY, 1},
        {"SO_RCVTIMEO", SOCK_STREAM, SOL_SOCKET, SO_RCVTIMEO, 250},
        {"SO_SNDTIMEO", SOCK_DGRAM, SOL_SOCKET, SO_SNDTIMEO, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sock s(c.type);
        int before = -1, len = sizeof before;
        ASSERT_EQ(getsockopt(s, c.level, c.option, reinterpret_cast<char*>(&before), &len), 0);
        // Each option has to start at 0, otherwise reading the value back would not prove that
        // setsockopt changed it.
        EXPECT_EQ(before, 0);
        ASSERT_EQ(setsockopt(s, c.level, c.option, reinterpret_cast<const char*>(&c.value), sizeof c.value), 0);
        int after = -1;
        // The length is both input and output, so it is set to the buffer size again before each
        // call.
        len = sizeof after;
        ASSERT_EQ(getsockopt(s, c.level, c.option, reinterpret_cast<char*>(&after), &len), 0);
        EXPECT_EQ(after, c.value);
        // Switches and time-outs alike come back as 4 bytes, the size of an int.
        EXPECT_EQ(len, 4);
    }
    Sock t(SOCK_STREAM);
    // Linger is switched on with 5 seconds. Both fields must survive the round trip as a pair.
    linger l{1, 5};
    ASSERT_EQ(setsockopt(t, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&l), sizeof l), 0);
    linger back{};
    int len = sizeof back;
    ASSERT_EQ(getsockopt(t, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&back), &len), 0);
    EXPECT_EQ(back.l_onoff, 1);
    EXPECT_EQ(back.l_linger, 5);
    int type = 0;
    len = sizeof type;
    ASSERT_EQ(getsockopt(t, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len), 0);
    EXPECT_EQ(type, SOCK_STREAM);

    int v = 1;
    // An option number the socket layer does not know must be refused, not silently accepted.
    EXPECT_EQ(setsockopt(t, SOL_SOCKET, 0x7777, reinterpret_cast<char*>(&v), sizeof v), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
}

TEST_F(Winsock, BadArgumentsAnswerWindowsCodes) {
    // This socket is never bound: the rows that call bind on it must fail, and the receive and
    // name rows count on it having no address.
    Sock udp(SOCK_DGRAM);
    fd_set empty;
    FD_ZERO(&empty);
    fd_set stranger;
    FD_ZERO(&stranger);
    // The number stands for a handle that belongs to no open socket.
    FD_SET(static_cast<SOCKET>(100000), &stranger);
    timeval zero{0, 0};
    char buf[8];
    sockaddr_in sa = endpoint("127.0.0.4", 0);
    // The address itself is valid; only the length of 8 passed with it, less than the 16 bytes of
    // a sockaddr_in, makes the bind fail.
    sockaddr_in shortName = sa;
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    int len = sizeof sa;
    const std::vector<std::tuple<const char*, std::function<int()>, int>> calls = {
        {"select with no sockets", [&] { return select(0, &empty, &empty, &empty, &zero); }, WSAEINVAL},
        {"select on a stranger", [&] { return select(0, &stranger, nullptr, nullptr, &zero); }, WSAENOTSOCK},
        {"closesocket twice-closed value", [] { return closesocket(static_cast<SOCKET>(100000)); }, WSAENOTSOCK},
        {"recv on a stranger", [&] { return recv(static_cast<SOCKET>(100000), buf, 8, 0); }, WSAENOTSOCK},
        {"recvfrom before bind", [&] { return recvfrom(udp, buf, 8, 0, nullptr, nullptr); }, WSAEINVAL},
        {"getsockname before bind", [&] { return getsockname(udp, reinterpret_cast<sockaddr*>(&sa), &len); }, WSAEINVAL},
        {"bind with a short name", [&] { return bind(udp, asAddr(shortName), 8); }, WSAEFAULT},
        {"bind an IPv6 name", [&] { return bind(udp, reinterpret_cast<sockaddr*>(&v6), sizeof v6); }, WSAEAFNOSUPPORT},
        {"send on an unconnected stream", [&] { Sock t(SOCK_STREAM); return send(t, "x", 1, 0); }, WSAENOTCONN},
    };
    // In the last row the local Sock closes its socket before the code is read, so a successful
    // closesocket must leave the last error as it was.
    for (const auto& [what, call, code] : calls) {
        WSASetLastError(0);
        EXPECT_EQ(call(), SOCKET_ERROR) << what;
        EXPECT_EQ(WSAGetLastError(), code) << what;
    }
}

TEST_F(Winsock, BlockingCallsAnswerWindowsErrorCodes) {
    // One socket serves two rows. Being bound, it makes a second bind to its port fail with
    // WSAEADDRINUSE; not listening, it makes a connect to that port fail with WSAECONNREFUSED.
    Sock holder(SOCK_STREAM);
    sockaddr_in at = endpoint("127.0.0.4", 0);
    ASSERT_EQ(bind(holder, asAddr(at), sizeof at), 0);
    const u_short taken = boundPort(holder);
    struct Case {
        const char* name;
        std::function<int()> call;
        int error;
    };
    const std::vector<Case> cases = {
        {"bind to a port in use", [&] {
             Sock s(SOCK_STREAM);
             sockaddr_in same = endpoint("127.0.0.4", taken);
             return bind(s, asAddr(same), sizeof same);
         }, WSAEADDRINUSE},
        {"bind to an address not on this machine", [] {
             Sock s(SOCK_DGRAM);
             sockaddr_in far = endpoint("192.0.2.7", 0);
             return bind(s, asAddr(far), sizeof far);
         }, WSAEADDRNOTAVAIL},
        {"blocking connect to a closed port", [&] {
             Sock s(SOCK_STREAM);
             sockaddr_in to = endpoint("127.0.0.4", taken);
             return connect(s, asAddr(to), sizeof to);
         }, WSAECONNREFUSED},
        {"non-blocking accept with nobody waiting", [] {
             Sock l(SOCK_STREAM);
             listenOn(l, "127.0.0.4");
             u_long on = 1;
             ioctlsocket(l, FIONBIO, &on);
             // Accept reports failure as INVALID_SOCKET, which is turned into SOCKET_ERROR so that
             // the row fits the common check.
             return accept(l, nullptr, nullptr) == INVALID_SOCKET ? SOCKET_ERROR : 0;
         }, WSAEWOULDBLOCK},
    };
    // Each row's socket is local to its lambda and already closed when the code is read here, so
    // closing must not disturb the last error.
    for (const Case& c : cases) {
        WSASetLastError(0);
        EXPECT_EQ(c.call(), SOCKET_ERROR) << c.name;
        EXPECT_EQ(WSAGetLastError(), c.error) << c.name;
    }
}

// The readiness wait names the sockets that have something to receive,
// waits no longer than asked, and refuses what select refuses.
TEST_F(Winsock, WaitReadableNamesTheReadySockets) {
    Sock a(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)), b(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    // The loop goes over the handles and not the Sock objects, because an initializer list would
    // have to copy them.
    for (SOCKET s : {SOCKET(a), SOCKET(b)}) {
        const sockaddr_in sa = endpoint("127.0.6.103", 0);
        ASSERT_EQ(bind(s, asAddr(sa), sizeof sa), 0) << WSAGetLastError();
    }
    const UINT_PTR both[2] = {a, b};
    // Both flags start as true, so the checks below show that the call writes false for sockets
    // that are not ready.
    bool ready[2] = {true, true};
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(kvo::net::waitReadable(both, ready, 2, 40), 0);
    // The limit is 5 ms under the 40 ms asked for, to allow for coarse timers.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(35));
    EXPECT_FALSE(ready[0]);
    EXPECT_FALSE(ready[1]);

    const sockaddr_in toB = endpoint("127.0.6.103", boundPort(b));
    ASSERT_EQ(sendto(a, "x", 1, 0, asAddr(toB), sizeof toB), 1) << WSAGetLastError();
    // Only b has a datagram waiting, so the count is 1 and the flags, which follow the order of
    // the socket array, read false and true.
    EXPECT_EQ(kvo::net::waitReadable(both, ready, 2, -1), 1);
    EXPECT_FALSE(ready[0]);
    EXPECT_TRUE(ready[1]);

    // All nine entries are the same valid socket, so the number of entries is the only reason left
    // to refuse the call.
    const UINT_PTR nine[9] = {a, a, a, a, a, a, a, a, a};
    bool nineReady[9];
    const UINT_PTR unknown[1] = {static_cast<UINT_PTR>(0x7FFF)};
    const struct {
        const char* what;
        const UINT_PTR* sockets;
        bool* ready;
        int count;
        int error;
    } refused[] = {
        {"no socket", both, ready, 0, WSAEINVAL},
        {"more than eight", nine, nineReady, 9, WSAEINVAL},
        {"not a socket", unknown, ready, 1, WSAENOTSOCK},
    };
    for (const auto& r : refused) {
        WSASetLastError(0);
        EXPECT_EQ(kvo::net::waitReadable(r.sockets, r.ready, r.count, 0), SOCKET_ERROR) << r.what;
        EXPECT_EQ(WSAGetLastError(), r.error) << r.what;
    }
}

TEST_F(Winsock, ConnectCyclesLeaveNoDescriptorBehind) {
    auto openFds = [] {
        int n = 0;
        // F_GETFD fails with -1 for a number that is not open, so the sum counts the open
        // descriptors from 0 to 4095. This also catches descriptors that the library's own socket
        // count does not know about.
        for (int fd = 0; fd < 4096; ++fd) n += ::fcntl(fd, F_GETFD) != -1;
        return n;
    };
    Sock listener(SOCK_STREAM);
    const u_short port = listenOn(listener, "127.0.0.4", 64);
    // The count is taken with the listener already open, so only what the cycles leave behind can
    // change it.
    const int before = openFds();
    for (int i = 0; i < 50; ++i) {
        SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_NE(c, INVALID_SOCKET);
        setNonBlocking(c);
        sockaddr_in to = endpoint("127.0.0.4", port);
        // The result is not checked, as a non-blocking connect is expected to fail with
        // WSAEWOULDBLOCK; the select below tells whether it succeeded.
        connect(c, asAddr(to), sizeof to);
        fd_set w;
        FD_ZERO(&w);
        FD_SET(c, &w);
        timeval tv{1, 0};
        ASSERT_EQ(select(0, nullptr, &w, nullptr, &tv), 1);
        // The client has been reported writable, so its connection is established and the blocking
        // accept finds it in the queue.
        SOCKET a = accept(listener, nullptr, nullptr);
        ASSERT_NE(a, INVALID_SOCKET);
        EXPECT_EQ(closesocket(a), 0);
        EXPECT_EQ(closesocket(c), 0);
    }
    EXPECT_EQ(openFds(), before);
    // The one socket left is the listener, which its Sock closes after this line.
    EXPECT_EQ(kvo::net::openSocketCount(), 1u);
}

TEST_F(Winsock, DatagramLongerThanTheBufferIsCutWithMsgSize) {
    Sock a(SOCK_DGRAM), b(SOCK_DGRAM);
    sockaddr_in at = endpoint("127.0.0.4", 0);
    ASSERT_EQ(bind(b, asAddr(at), sizeof at), 0);
    sockaddr_in to = endpoint("127.0.0.4", boundPort(b));
    // Sending from an unbound socket binds it to an ephemeral port, which is why boundPort(a)
    // works at the end.
    ASSERT_EQ(sendto(a, "0123456789", 10, 0, asAddr(to), sizeof to), 10);
    char buf[4] = {};
    sockaddr_in from{};
    int fromLen = sizeof from;
    // The call reports failure but still delivers: the first 4 of the 10 bytes are in the buffer
    // and the sender's address is filled in. A caller may therefore use both after WSAEMSGSIZE.
    EXPECT_EQ(recvfrom(b, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(ntohs(from.sin_port), boundPort(a));
}

TEST(WinsockText, AddressConversions) {
    struct Case {
        const char* text;
        ULONG inetAddr;  // host order, INADDR_NONE when invalid
        int pton;        // inet_pton result
    };
    const Case cases[] = {
        {"127.0.0.1", 0x7f000001, 1},
        {"192.168.1.200", 0xc0a801c8, 1},
        {"10.1", 0x0a000001, 0},           // short forms are inet_addr only
        {"0x7f.1", 0x7f000001, 0},
        {"0177.0.0.1", 0x7f000001, 0},
        {"1.2.3.256", INADDR_NONE, 0},
        {"1.2.3.4.5", INADDR_NONE, 0},
        {"1..2.3", INADDR_NONE, 0},
        {"", INADDR_NONE, 0},
        {"host", INADDR_NONE, 0},
        {"1.2.3.4 ", INADDR_NONE, 0},
        {"08.1.1.1", INADDR_NONE, 0},       // 8 is no octal digit
        {"0x10.1.1.1", 0x10010101, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ULONG got = inet_addr(c.text);
        // The result comes in network order and is turned round for the comparison with the table.
        // In short forms the last part fills the remaining bytes, so 10.1 becomes 0x0a000001; a
        // leading 0 means octal, so 0177 is 127, and 0x means hexadecimal.
        EXPECT_EQ(got == INADDR_NONE ? INADDR_NONE : ntohl(got), c.inetAddr);
        in_addr a{};
        // For this text only inet_addr is held to a result; its pton column is not checked.
        if (std::string(c.text) != "08.1.1.1") {
            EXPECT_EQ(inet_pton(AF_INET, c.text, &a), c.pton);
        }
        // The texts inet_pton accepts here are already in plain dotted form, so converting back
        // must give the same characters.
        if (c.pton == 1) {
            EXPECT_EQ(std::string(inet_ntoa(a)), c.text);
            char text[INET_ADDRSTRLEN];
            EXPECT_STREQ(inet_ntop(AF_INET, &a, text, sizeof text), c.text);
        }
    }
    in6_addr six{};
    ASSERT_EQ(inet_pton(AF_INET6, "::1", &six), 1);
    EXPECT_EQ(six.s6_addr[15], 1);
    char text[INET6_ADDRSTRLEN];
    EXPECT_STREQ(inet_ntop(AF_INET6, &six, text, sizeof text), "::1");
    // An unknown address family gives -1 and sets the last error, unlike malformed text, which
    // gives 0.
    EXPECT_EQ(inet_pton(99, "1.2.3.4", &six), -1);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
}

TEST(WinsockText, FdSetMacrosKeepWindowsSemantics) {
    // In Winsock an fd_set is a counted list of handles, not a bit map, so a handle's value may
    // exceed FD_SETSIZE and only the number of entries is limited.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(7, &set);
    FD_SET(7, &set);
    FD_SET(9, &set);
    EXPECT_EQ(set.fd_count, 2u) << "a socket is listed once";
    FD_CLR(7, &set);
    EXPECT_EQ(set.fd_count, 1u);
    EXPECT_FALSE(FD_ISSET(7, &set));
    EXPECT_TRUE(FD_ISSET(9, &set));
    // One entry, 9, is left when the loop starts. With FD_SETSIZE at 64 the handles 100 to 162
    // fill the set and the rest are dropped without an error, so code that adds many sockets has
    // to watch the count itself.
    for (SOCKET s = 100; s < 200; ++s) FD_SET(s, &set);
    EXPECT_EQ(set.fd_count, static_cast<u_int>(FD_SETSIZE)) << "a full set takes no more";
}

TEST_F(Winsock, GetAddrInfoForNumericAndLocalHosts) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    ASSERT_EQ(getaddrinfo("127.0.0.9", "10001", &hints, &res), 0);
    ASSERT_NE(res, nullptr);
    const auto* sa = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
    EXPECT_EQ(std::string(inet_ntoa(sa->sin_addr)), "127.0.0.9");
    EXPECT_EQ(ntohs(sa->sin_port), 10001);
    EXPECT_EQ(res->ai_addrlen, sizeof(sockaddr_in));
    // With the family and the socket type both fixed in the hints, a numeric address gives a
    // single result.
    EXPECT_EQ(res->ai_next, nullptr);
    // Each successful call allocates a new list, which has to be freed before res is used again.
    freeaddrinfo(res);

    hints.ai_flags = AI_PASSIVE;
    ASSERT_EQ(getaddrinfo(nullptr, "0", &hints, &res), 0);
    // AI_PASSIVE with no host name asks for an address to bind to, which is the wildcard.
    // INADDR_ANY is zero and so needs no change of byte order.
    EXPECT_EQ(reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr.s_addr, INADDR_ANY);
    freeaddrinfo(res);

    EXPECT_EQ(getaddrinfo("far.example.invalid", nullptr, &hints, &res), EAI_NONAME);
    hints.ai_family = AF_INET6;
    // A valid IPv6 literal is refused because of the requested family, so callers can count on
    // IPv4 results only.
    EXPECT_EQ(getaddrinfo("::1", nullptr, &hints, &res), EAI_FAMILY);
}

}  // namespace
