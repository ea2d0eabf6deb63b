// The fault proxy between a test host (TcpClient) and a peer the test drives
// byte by byte, so that every fault shows in exactly the frames that arrive.
#include "kvo/sim/fault_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "kvo/sim/cli.h"
#include "kvo/sim/tavra_frame.h"
#include "kvo/sim/tavra_model.h"
#include "sim_test_util.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;
using testing::TcpClient;
using testing::waitFor;

// The instrument side: a listening socket whose accepted connection the test
// writes to and reads from.
class Peer {
 public:
  // Binds with port 0, so the system picks a free port. getsockname reads it back after the bind,
  // and ntohs stores it in host order for where() to hand to the proxy.
  explicit Peer(const std::string& address) : address_(address) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    EXPECT_EQ(::listen(listen_, 4), 0);
    socklen_t len = sizeof sa;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
  }
  ~Peer() {
    closeConnection();
    ::close(listen_);
  }
  HostPort where() const { return {address_, port_}; }
  // Waits for the proxy's upstream connection.
  bool accept(std::chrono::milliseconds limit = 3000ms) {
    // Polls before accepting, so a proxy that never connects costs `limit` and a false result
    // instead of blocking the test for good.
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return false;
    // Only one connection is held at a time. The earlier one is closed only once a new one is
    // waiting, so a time-out leaves conn_ as it was.
    closeConnection();
    conn_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    return conn_ >= 0;
  }
  void send(const Bytes& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would end the whole test process. A short write fails the assertion too, but the assertion
    // returns only from send(), and the calling test goes on.
    ASSERT_EQ(::send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Whatever arrives within `limit`; stops early at the connection's end.
  std::string readFor(std::chrono::milliseconds limit, bool* ended = nullptr) {
    std::string got;
    // The deadline is fixed once, so data that trickles in cannot stretch the wait beyond `limit`.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{conn_, POLLIN, 0};
      // A time-out returns without touching `ended`, so the caller must initialise it to false to
      // tell silence from a closed connection.
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return got;
      char buf[4096];
      const ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
      // Zero is an orderly close and a negative value an error such as a reset; both count as the
      // end of the connection.
      if (n <= 0) {
        if (ended) *ended = true;
        return got;
      }
      got.append(buf, static_cast<std::size_t>(n));
    }
  }
  void closeConnection() {
    if (conn_ >= 0) ::close(conn_);
    // Resetting to -1 makes a second call harmless: the destructor and accept() call this again
    // after a test has already closed the connection.
    conn_ = -1;
  }

 private:
  std::string address_;
  int listen_ = -1;
  int conn_ = -1;
  std::uint16_t port_ = 0;
};

// The sequence number fills the first four payload bytes, where sequences() reads it back; the
// rest stays zero. The payload length is fixed, so the size of one frame can stand for the size of
// any other in the byte counts below.
Bytes channelFrame(std::uint32_t seq) {
  Bytes payload(tavra::kChannelPayload, 0);
  tavra::put32(payload, 0, seq);
  tavra::FrameCodec codec;
  return codec.build(tavra::kDeviceMagic, tavra::kChannelFrame, payload);
}

// The sequence numbers of the intact frames in what the host received.
std::vector<std::uint32_t> sequences(const std::string& received) {
  // The parser lives for one call only, so a frame split between two calls would be lost. Pass
  // everything received in one string.
  tavra::FrameParser parser(tavra::kDeviceMagic);
  std::vector<std::uint32_t> out;
  const ByteView bytes(reinterpret_cast<const std::uint8_t*>(received.data()), received.size());
  for (const Bytes& frame : parser.feed(bytes, Clock::now())) out.push_back(tavra::get32(tavra::framePayload(frame), 0));
  return out;
}

// Members are destroyed in reverse order: the host goes first, then the proxy, and the peer's
// listening socket last, so the proxy never outlives its upstream address.
struct Relayed {
  std::unique_ptr<Peer> peer;
  std::unique_ptr<FaultProxy> proxy;
  std::unique_ptr<TcpClient> host;
};

// A peer, a proxy in front of it with `plan`, and a host connected through it.
Relayed relay(const std::string& peerAddress, const std::string& proxyAddress, const ProxyPlan& plan) {
  Relayed r;
  r.peer = std::make_unique<Peer>(peerAddress);
  r.proxy = std::make_unique<FaultProxy>(HostPort{proxyAddress, 0}, r.peer->where(), tavraFrameSplitter());
  // The plan is set before the host connects, so the first relayed byte already meets the faults.
  r.proxy->set(plan);
  r.host = std::make_unique<TcpClient>(proxyAddress, r.proxy->port());
  // Until the upstream connection is accepted the peer has no descriptor to write to, so every
  // test relies on this wait before its first send.
  EXPECT_TRUE(r.peer->accept());
  return r;
}

TEST(FaultProxy, FrameFaultsActOnExactlyTheFramesTheySay) {
  struct Case {
    const char* plan;
    std::vector<std::uint32_t> arrive;  // of frames 1..10
    // swallowedFrames counts whole frames, while the proxy counts swallowed bytes; the check below
    // multiplies it by the frame size.
    std::uint64_t dropped, truncated, swallowedFrames;
  };
  // In the combined case frame 1 is cut, yet it still counts towards the drop period: 2, 4, 6, 8
  // and 10 are dropped, which leaves 3, 5, 7 and 9. If the cut frame were not counted, the odd
  // frames from 3 on would go instead.
  const Case cases[] = {
      {"", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 0, 0},
      {"drop-every=3", {1, 2, 4, 5, 7, 8, 10}, 3, 0, 0},
      {"drop-every=1", {}, 10, 0, 0},
      // The cut frame's first half reaches the host; the parser then finds the next one.
      {"truncate", {2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 1, 0},
      {"truncate,drop-every=2", {3, 5, 7, 9}, 5, 1, 0},
      {"black-hole", {}, 0, 0, 10},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    const int at = 10 + 2 * index++;
    Relayed r = relay("127.0.4." + std::to_string(at), "127.0.4." + std::to_string(at + 1), parseProxyPlan(c.plan));
    Bytes stream;
    for (std::uint32_t seq = 1; seq <= 10; ++seq) {
      const Bytes f = channelFrame(seq);
      stream.insert(stream.end(), f.begin(), f.end());
    }
    // Frames split across writes and several in one write: the proxy frames the stream, not the writes.
    r.peer->send(Bytes(stream.begin(), stream.begin() + 70));
    r.peer->send(Bytes(stream.begin() + 70, stream.end()));
    r.peer->closeConnection();  // the proxy delivers what it has, then ends the relay
    // After the close nothing more can arrive, so the read below needs no waiting time and the
    // counters can be compared exactly.
    ASSERT_TRUE(r.host->waitClosed());
    EXPECT_EQ(sequences(r.host->readFor(0ms)), c.arrive);
    const ProxyCounters k = r.proxy->counters();
    EXPECT_EQ(k.framesDropped, c.dropped);
    EXPECT_EQ(k.framesTruncated, c.truncated);
    EXPECT_EQ(k.bytesSwallowed, c.swallowedFrames * channelFrame(1).size());
    // A truncated frame is not counted as relayed, so this counter equals the number of intact
    // arrivals.
    EXPECT_EQ(k.framesRelayed, c.arrive.size());
  }
}

TEST(FaultProxy, DropsOneFramePerPeriod) {
  Relayed r = relay("127.0.4.40", "127.0.4.41", parseProxyPlan("drop-every-ms=200"));
  const auto start = std::chrono::steady_clock::now();
  std::uint32_t sent = 0;
  // 24 frames 25 ms apart: 600 ms, so drops at 200 and 400 ms, one at 600 ms if the last is late.
  while (sent < 24) {
    // Waiting for absolute instants keeps one late wake-up from shifting all later frames. `sent`
    // is raised after the wait, so frame 1 goes at 0 ms and frame 24 at 575 ms.
    std::this_thread::sleep_until(start + 25ms * sent);
    r.peer->send(channelFrame(++sent));
  }
  r.peer->closeConnection();
  ASSERT_TRUE(r.host->waitClosed());
  const auto arrived = sequences(r.host->readFor(0ms));
  const ProxyCounters k = r.proxy->counters();
  EXPECT_GE(k.framesDropped, 2u);
  EXPECT_LE(k.framesDropped, 3u);
  // The number of drops depends on timing, but this sum does not: a frame either arrives or is
  // counted as dropped.
  EXPECT_EQ(arrived.size() + k.framesDropped, 24u);
  for (std::size_t i = 1; i < arrived.size(); ++i) EXPECT_GT(arrived[i], arrived[i - 1]);  // order kept
}

TEST(FaultProxy, StallHoldsBothWaysWithTheConnectionOpenThenDeliversInOrder) {
  Relayed r = relay("127.0.4.42", "127.0.4.43", parseProxyPlan("stall=500"));
  const auto start = std::chrono::steady_clock::now();
  for (std::uint32_t seq = 1; seq <= 3; ++seq) r.peer->send(channelFrame(seq));
  r.host->send("request");
  // The two silent reads take 300 ms and 100 ms, 400 ms together, and so end inside the 500 ms
  // stall.
  EXPECT_EQ(r.host->readFor(300ms), "");
  EXPECT_EQ(r.peer->readFor(100ms), "");
  EXPECT_FALSE(r.host->closed());
  // Then everything held goes out, and the link carries on.
  EXPECT_EQ(r.peer->readFor(1000ms).substr(0, 7), "request");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
  r.peer->send(channelFrame(4));
  r.peer->closeConnection();
  ASSERT_TRUE(r.host->waitClosed());
  // Frame 4 was sent after the stall; its place at the end shows that the held frames were neither
  // lost nor overtaken.
  EXPECT_EQ(sequences(r.host->readFor(0ms)), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  // Holding both directions counts as one stall, not two.
  EXPECT_EQ(r.proxy->counters().stalls, 1u);
}

TEST(FaultProxy, BlackHoleForAWhileSwallowsBothWaysThenRelaysAgain) {
  Relayed r = relay("127.0.4.44", "127.0.4.45", parseProxyPlan("black-hole=300"));
  r.peer->send(channelFrame(1));
  r.host->send("lost");
  EXPECT_EQ(r.peer->readFor(200ms), "");
  // Both directions add to one counter: a whole frame from the peer and the 4 bytes of "lost" from
  // the host.
  EXPECT_TRUE(waitFor([&] { return r.proxy->counters().bytesSwallowed == channelFrame(1).size() + 4; }));
  // With the 200 ms silent read above, at least 350 ms have gone by, which is past the 300 ms
  // hole.
  std::this_thread::sleep_for(150ms);  // past the hole
  r.host->send("kept");
  EXPECT_EQ(r.peer->readFor(1000ms).substr(0, 4), "kept");
  r.peer->send(channelFrame(2));
  r.peer->closeConnection();
  ASSERT_TRUE(r.host->waitClosed());
  // Frame 1 must not turn up late: a black hole discards data, where a stall holds it.
  EXPECT_EQ(sequences(r.host->readFor(0ms)), std::vector<std::uint32_t>{2});
}

TEST(FaultProxy, KillEndsBothConnectionsAndTheNextHostGetsAFreshUpstream) {
  Relayed r = relay("127.0.4.46", "127.0.4.47", parseProxyPlan("at=200,kill-upstream"));
  r.peer->send(channelFrame(1));
  // This read ends after 100 ms, ahead of the kill at 200 ms, so it shows that the relay worked
  // before the fault.
  EXPECT_EQ(sequences(r.host->readFor(100ms)), std::vector<std::uint32_t>{1});
  ASSERT_TRUE(r.host->waitClosed(2000ms));
  bool peerEnded = false;
  r.peer->readFor(1000ms, &peerEnded);
  EXPECT_TRUE(peerEnded);

  // The kill ends the relay but not the listener, so a new host can use the same port.
  TcpClient again("127.0.4.47", r.proxy->port());
  ASSERT_TRUE(r.peer->accept());
  r.peer->send(channelFrame(2));
  // The 300 ms read outlasts the plan's 200 ms, so a second kill would show in the closed() check
  // that follows.
  EXPECT_EQ(sequences(again.readFor(300ms)), std::vector<std::uint32_t>{2});
  EXPECT_FALSE(again.closed());  // killed once, not on every connection
  const ProxyCounters k = r.proxy->counters();
  EXPECT_EQ(k.kills, 1u);
  EXPECT_EQ(k.relays, 2u);
}

TEST(FaultProxy, ServesOneHostAtATimeAndClosesHostsWhenTheUpstreamIsDown) {
  Relayed r = relay("127.0.4.48", "127.0.4.49", ProxyPlan{});
  TcpClient second("127.0.4.49", r.proxy->port());
  EXPECT_TRUE(second.waitClosed());
  EXPECT_EQ(second.readFor(0ms), "");
  EXPECT_TRUE(waitFor([&] { return r.proxy->counters().refused == 1; }));

  // No peer listening: the host is let in and closed at once.
  FaultProxy nowhere(HostPort{"127.0.4.50", 0}, HostPort{"127.0.4.51", 9}, tavraFrameSplitter());
  TcpClient orphan("127.0.4.50", nowhere.port());
  EXPECT_TRUE(orphan.waitClosed());
  EXPECT_EQ(nowhere.counters().upstreamFailures, 1u);
}

TEST(FaultProxy, PlansParseAndBadOnesAreRefused) {
  const ProxyPlan p = parseProxyPlan("at=1500,stall=2000,black-hole,truncate,drop-every=5,drop-every-ms=250,kill-upstream");
  EXPECT_EQ(p.at, 1500ms);
  EXPECT_EQ(p.stall, 2000ms);
  EXPECT_TRUE(p.blackHole);
  // Without a value the hole has no end, which is stored as a duration of 0.
  EXPECT_EQ(p.blackHoleFor, 0ms);
  EXPECT_TRUE(p.truncate);
  EXPECT_EQ(p.dropEveryFrames, 5u);
  EXPECT_EQ(p.dropEvery, 250ms);
  EXPECT_TRUE(p.killUpstream);
  EXPECT_EQ(parseProxyPlan("black-hole=700").blackHoleFor, 700ms);
  // The refused forms are a missing, non-numeric or negative value, a value on a bare switch, a
  // zero period, an unknown name and a number too large.
  for (const char* bad : {"stall", "stall=x", "stall=-1", "truncate=2", "drop-every=0", "drop-every-ms=0",
                          "kill-upstream=1", "hold=5", "at=99999999999"})
    EXPECT_THROW(parseProxyPlan(bad), std::invalid_argument) << bad;
  // Only loopback addresses are accepted, and the rule is checked on the listening side here and
  // on the upstream side below.
  EXPECT_THROW(FaultProxy(HostPort{"10.0.0.1", 0}, HostPort{"127.0.0.1", 9}), std::invalid_argument);
  EXPECT_THROW(FaultProxy(HostPort{"127.0.4.52", 0}, HostPort{"192.168.1.1", 9}), std::invalid_argument);
}

TEST(FaultProxy, CommandLineRunsAProxyWithItsFaults) {
  Peer peer("127.0.4.53");
  std::ostringstream out, err;
  const std::string upstream = "127.0.4.53:" + std::to_string(peer.where().port);
  // The callback runs while the proxy is serving, and the command returns once the callback does.
  // The address line must therefore be in `out` before the callback starts, as it is the only way
  // to learn the port chosen for 0.
  const int rc = runProxyCommandLine(
      {"--listen", "127.0.4.54:0", "--upstream", upstream, "--fault", "drop-every=2", "--verbose"}, out, err,
      [&](std::optional<std::chrono::milliseconds>) {
        const std::string line = out.str();
        const std::string prefix = "proxy 127.0.4.54:";
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        ASSERT_NE(line.find(" -> " + upstream + "\n"), std::string::npos) << line;
        // stoi stops at the first character that is not a digit, so the " -> " after the port does
        // no harm.
        TcpClient host("127.0.4.54", static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size()))));
        ASSERT_TRUE(peer.accept());
        for (std::uint32_t seq = 1; seq <= 4; ++seq) peer.send(channelFrame(seq));
        peer.closeConnection();
        ASSERT_TRUE(host.waitClosed());
        EXPECT_EQ(sequences(host.readFor(0ms)), (std::vector<std::uint32_t>{1, 3}));
      });
  EXPECT_EQ(rc, 0);
  EXPECT_NE(err.str().find("frame 2 dropped"), std::string::npos) << err.str();
  // A missing upstream, an address outside loopback, an unknown framing and an unknown fault each
  // give exit code 2, and the callback is never reached.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--listen", "127.0.4.55:0"}, {"--listen", "127.0.4.55:0", "--upstream", "10.0.0.1:1"},
        {"--listen", "127.0.4.55:0", "--upstream", upstream, "--frames", "morse"},
        {"--listen", "127.0.4.55:0", "--upstream", upstream, "--fault", "jitter"}}) {
    std::ostringstream o, e;
    bool waited = false;
    EXPECT_EQ(runProxyCommandLine(bad, o, e, [&](auto) { waited = true; }), 2);
    EXPECT_FALSE(waited);
  }
}

}  // namespace
}  // namespace kvo::sim
