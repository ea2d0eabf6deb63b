/*
 * Drives TcpEndpoint over real loopback sockets, with a TcpClient in the part of the host and
 * small models behind the endpoint. Endpoints that serve a client bind port 0, and the test reads
 * the port the system chose from port(). Bytes pass from the client through the endpoint to the
 * model's onBytes, and what the model sends comes back by way of the fault plan. Models and
 * counters change outside the test's thread, so a test either reads a reply that proves the step
 * is done or polls with waitFor before it checks.
 */
#include "kvo/sim/tcp_endpoint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "kvo/sim/echo_model.h"
#include "sim_test_util.h"

namespace kvo::sim {
namespace {

using namespace kvo::sim::testing;

// On Linux /proc/self/task holds one entry per thread of the process, the calling thread included,
// so only the difference between two calls has a meaning.
int threadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Numbers the lines of a session: "1 a", "2 b", ... so that a session reset
// shows as the count starting again.
class CountingModel : public Model {
 public:
  std::string name() const override { return "counting"; }
  // Clears the count together with any half-received line; the next session must start at "1" with
  // an empty framer.
  void reset() override {
    framer_.reset();
    count_ = 0;
  }
  // One chunk may complete no line, one or several. The framer keeps the unfinished rest for the
  // next call.
  void onBytes(ByteView data, Session& session) override {
    for (const auto& line : framer_.feed(data)) {
      // Thrown before the count is raised, so a THROW line uses up no number: after "1 a" and
      // THROW, the line "b" is answered "2 b".
      if (line == "THROW") throw std::runtime_error("model fault");
      session.send(std::to_string(++count_) + " " + line + "\r\n");
    }
  }
  // Public because a test reads it through withModel.
  int count_ = 0;

 private:
  LineFramer framer_;
};

// Streams "T<n>" every 20 ms while a session is up.
class StreamingModel : public Model {
 public:
  // Keeps a reference only, so the test's counter must outlive the endpoint that owns this model.
  // It is atomic because the test reads it while ticks may be running.
  explicit StreamingModel(std::atomic<int>& ticks) : ticks_(ticks) {}
  std::string name() const override { return "streaming"; }
  // Restarts the numbering of the stream but leaves ticks_ alone, which goes on counting over all
  // sessions.
  void reset() override { n_ = 0; }
  void onBytes(ByteView, Session&) override {}
  std::chrono::milliseconds tickInterval() const override { return 20ms; }
  void tick(Session& session) override {
    ++ticks_;
    session.send("T" + std::to_string(++n_) + "\r\n");
  }

 private:
  std::atomic<int>& ticks_;
  int n_ = 0;
};

TEST(TcpEndpoint, EchoesAndServesANewClientAfterADrop) {
  // Port 0 lets the system pick a free port, so parallel runs do not collide; port() must then
  // give the real number, not 0.
  TcpEndpoint endpoint(std::make_unique<EchoModel>(), "127.0.0.61", 0);
  ASSERT_NE(endpoint.port(), 0);
  EXPECT_EQ(endpoint.describe(), "listening 127.0.0.61:" + std::to_string(endpoint.port()));
  {
    TcpClient client("127.0.0.61", endpoint.port());
    client.send("hello\r\n");
    EXPECT_EQ(client.readLine(), "hello\r\n");
    // A line split over several segments is still one line.
    client.send("wor");
    client.send("ld\n");
    // The line went out with a bare "\n" and returns with "\r\n": the echo puts its own line end
    // on the text.
    EXPECT_EQ(client.readLine(), "world\r\n");
    // An unfinished line must not leak into the next session.
    client.send("stale");
    // 18 is 7 for "hello\r\n", 3 for "wor", 3 for "ld\n" and 5 for "stale". Waiting for it proves
    // that the unfinished line reached the endpoint before the client closes; otherwise the check
    // below could pass without testing anything.
    ASSERT_TRUE(waitFor([&] { return endpoint.faults().counters().bytesReceived == 18; }));
  }
  ASSERT_TRUE(waitFor([&] { return !endpoint.clientConnected(); }));
  TcpClient second("127.0.0.61", endpoint.port());
  second.send("fresh\n");
  EXPECT_EQ(second.readLine(), "fresh\r\n");
  EXPECT_EQ(endpoint.faults().counters().sessions, 2u);
}

TEST(TcpEndpoint, NewClientStartsANewModelSession) {
  TcpEndpoint endpoint(std::make_unique<CountingModel>(), "127.0.0.61", 0);
  {
    TcpClient client("127.0.0.61", endpoint.port());
    client.send("a\nb\n");
    EXPECT_EQ(client.readLine(), "1 a\r\n");
    EXPECT_EQ(client.readLine(), "2 b\r\n");
  }
  // The first client closed at the end of its scope. The numbering must start again at 1 although
  // the endpoint and its model object are the same.
  TcpClient client("127.0.0.61", endpoint.port());
  client.send("c\n");
  EXPECT_EQ(client.readLine(), "1 c\r\n");
}

TEST(TcpEndpoint, RefusesASecondClientButNotAnImmediateReconnect) {
  TcpEndpoint endpoint(std::make_unique<EchoModel>(), "127.0.0.62", 0);
  auto first = std::make_unique<TcpClient>("127.0.0.62", endpoint.port());
  first->send("one\n");
  // A connect can succeed while the connection still waits in the listen queue. Only the reply
  // shows that the first client is being served, which the refusal below depends on.
  ASSERT_EQ(first->readLine(), "one\r\n");

  TcpClient second("127.0.0.62", endpoint.port());
  EXPECT_TRUE(second.waitClosed());
  // The refused client sees a plain close, without a single byte of data ahead of it.
  EXPECT_EQ(second.readFor(0ms), "");
  EXPECT_EQ(endpoint.faults().counters().refusedClients, 1u);
  EXPECT_EQ(endpoint.faults().count(FaultKind::Refused), 1u);

  first->send("still\n");
  EXPECT_EQ(first->readLine(), "still\r\n");

  // A host that closes and reconnects at once is served every time, even
  // though its old connection's end may still be unread by the endpoint.
  for (int i = 0; i < 20; ++i) {
    // The old client has to go first. The assignment below builds the new client before it
    // destroys the old one, so without this reset both would be connected at once.
    first.reset();
    first = std::make_unique<TcpClient>("127.0.0.62", endpoint.port());
    first->send("again " + std::to_string(i) + "\n");
    ASSERT_EQ(first->readLine(), "again " + std::to_string(i) + "\r\n") << "reconnect " << i;
  }
  // Still the one refusal from above: none of the 20 reconnects was turned away.
  EXPECT_EQ(endpoint.faults().counters().refusedClients, 1u);
}

TEST(TcpEndpoint, BindsLoopbackAddressesOnly) {
  EXPECT_TRUE(isLoopbackAddress("127.0.0.1"));
  EXPECT_TRUE(isLoopbackAddress("127.255.255.254"));
  for (const char* address : {"0.0.0.0", "192.0.2.1", "128.0.0.1", "::1", "localhost", "127.0.0.1x", ""}) {
    EXPECT_FALSE(isLoopbackAddress(address)) << address;
    EXPECT_THROW(TcpEndpoint(std::make_unique<EchoModel>(), address, 0), std::invalid_argument) << address;
  }
}

TEST(TcpEndpoint, BindFailureIsReported) {
  TcpEndpoint first(std::make_unique<EchoModel>(), "127.0.0.63", 0);
  // A port already in use is a system_error, distinct from the invalid_argument that a
  // non-loopback address gives.
  EXPECT_THROW(TcpEndpoint(std::make_unique<EchoModel>(), "127.0.0.63", first.port()), std::system_error);
}

// Each fault kind as the host sees it, one fresh endpoint per row.
TEST(TcpEndpoint, FaultsShowAtTheClient) {
  // One row: the fault plan as text, and the check that runs against a connected client and its
  // endpoint.
  struct Case {
    const char* name;
    const char* plan;
    std::function<void(TcpClient&, TcpEndpoint&)> check;
  };
  const Case cases[] = {
      {"drop after frames", "drop-after=1",
       [](TcpClient& c, TcpEndpoint& e) {
         c.send("a\nb\n");
         EXPECT_EQ(c.readLine(), "a\r\n");
         EXPECT_TRUE(c.waitClosed());
         EXPECT_EQ(c.readFor(0ms), "");
         EXPECT_EQ(e.faults().counters().drops, 1u);
       }},
      {"drop after bytes cuts a frame", "drop-after-bytes=3",
       [](TcpClient& c, TcpEndpoint& e) {
         c.send("hello\n");
         EXPECT_TRUE(c.waitClosed());
         // The limit counts bytes and not frames: 3 bytes of the 7 in "hello\r\n" arrive before
         // the close.
         EXPECT_EQ(c.readFor(0ms), "hel");
         EXPECT_EQ(e.faults().count(FaultKind::Drop), 1u);
       }},
      {"drop now", "",
       [](TcpClient& c, TcpEndpoint& e) {
         c.send("x\n");
         ASSERT_EQ(c.readLine(), "x\r\n");
         e.faults().dropNow();
         EXPECT_TRUE(c.waitClosed());
         EXPECT_EQ(e.faults().counters().drops, 1u);
       }},
      {"delay exceeds a client time-out", "delay=400",
       [](TcpClient& c, TcpEndpoint& e) {
         // Taken before the send, so the measured time cannot come out shorter than the delay
         // itself.
         const auto start = std::chrono::steady_clock::now();
         c.send("late\n");
         // The 200 ms read gives up inside the 400 ms delay. The frame is late and not lost, so
         // the next read still gets it.
         EXPECT_EQ(c.readLine(200ms), std::nullopt);
         EXPECT_EQ(c.readLine(3000ms), "late\r\n");
         EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
         EXPECT_EQ(e.faults().counters().delayedFrames, 1u);
       }},
      {"garbage ahead of a frame", "garbage=5",
       [](TcpClient& c, TcpEndpoint& e) {
         c.send("hi\n");
         // 5 bytes of garbage and the 4 of "hi\r\n". The garbage is counted but its content is not
         // checked, and a read by line could stop inside it.
         const auto got = c.readExactly(9);
         ASSERT_TRUE(got);
         EXPECT_EQ(got->substr(5), "hi\r\n");
         EXPECT_EQ(e.faults().counters().garbageBytes, 5u);
         EXPECT_EQ(e.faults().counters().garbageInjections, 1u);
       }},
      {"truncated frame", "truncate,times=1",
       [](TcpClient& c, TcpEndpoint& e) {
         c.send("hello\nworld\n");
         // "hello\r\n" loses its second half; the next frame is whole.
         EXPECT_EQ(c.readExactly(10), "helworld\r\n");
         EXPECT_EQ(c.readFor(100ms), "");
         EXPECT_EQ(e.faults().counters().truncatedFrames, 1u);
       }},
      {"corrupted checksum", "bad-crc",
       [](TcpClient& c, TcpEndpoint& e) {
         c.send("DATA,1*5A\nDATA,2*F9\n");
         // The first checksum digit moves up by one and the second stays: 5A becomes 6A, and F9
         // wraps round to 09.
         EXPECT_EQ(c.readLine(), "DATA,1*6A\r\n");
         EXPECT_EQ(c.readLine(), "DATA,2*09\r\n");
         EXPECT_EQ(e.faults().counters().corruptedChecksums, 2u);
         // A frame without a checksum field passes unchanged, and says so.
         c.send("plain\n");
         EXPECT_EQ(c.readLine(), "plain\r\n");
         EXPECT_EQ(e.faults().counters().checksumUnavailable, 1u);
       }},
      {"instrument error", "error",
       [](TcpClient& c, TcpEndpoint& e) {
         c.send("status\n");
         EXPECT_EQ(c.readLine(), "ERROR status\r\n");
         e.faults().setInstrumentError(false);
         c.send("status\n");
         EXPECT_EQ(c.readLine(), "status\r\n");
         EXPECT_EQ(e.faults().counters().instrumentErrors, 1u);
       }},
      {"skip and times select frames", "garbage=2,skip=1,times=1",
       [](TcpClient& c, TcpEndpoint& e) {
         c.send("a\nb\nc\n");
         // "a" is skipped and passes as 3 bytes, "b" gets 2 bytes of garbage in front, and "c" is
         // whole again because times=1 is used up: 11 bytes in all.
         const auto got = c.readExactly(3 + 2 + 3 + 3);
         ASSERT_TRUE(got);
         EXPECT_EQ(got->substr(0, 3), "a\r\n");
         EXPECT_EQ(got->substr(5), "b\r\nc\r\n");
         EXPECT_EQ(c.readFor(100ms), "");
       }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    TcpEndpoint endpoint(std::make_unique<EchoModel>(), "127.0.0.64", 0);
    // Set before the client connects, so that the plan already covers the first frame.
    endpoint.faults().set(parseFaultPlan(row.plan));
    TcpClient client("127.0.0.64", endpoint.port());
    row.check(client, endpoint);
  }
}

TEST(TcpEndpoint, DropFaultsRepeatForEveryClient) {
  TcpEndpoint endpoint(std::make_unique<EchoModel>(), "127.0.0.64", 0);
  endpoint.faults().set(parseFaultPlan("drop-after=2"));
  // The frame count begins anew with each session: all three clients get two answers and then the
  // close, which makes three drops.
  for (int round = 0; round < 3; ++round) {
    TcpClient client("127.0.0.64", endpoint.port());
    client.send("a\nb\nc\n");
    EXPECT_EQ(client.readLine(), "a\r\n");
    EXPECT_EQ(client.readLine(), "b\r\n");
    EXPECT_TRUE(client.waitClosed());
    EXPECT_EQ(client.readFor(0ms), "");
    ASSERT_TRUE(waitFor([&] { return !endpoint.clientConnected(); }));
  }
  EXPECT_EQ(endpoint.faults().counters().drops, 3u);
}

TEST(TcpEndpoint, TicksStreamOnlyWhileAClientIsServed) {
  std::atomic<int> ticks{0};
  TcpEndpoint endpoint(std::make_unique<StreamingModel>(ticks), "127.0.0.65", 0);
  // Five tick intervals of 20 ms, long enough for a stray tick to show.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ticks.load(), 0);
  {
    TcpClient client("127.0.0.65", endpoint.port());
    EXPECT_EQ(client.readLine(), "T1\r\n");
    EXPECT_EQ(client.readLine(), "T2\r\n");
    EXPECT_EQ(client.readLine(), "T3\r\n");
  }
  ASSERT_TRUE(waitFor([&] { return !endpoint.clientConnected(); }));
  // Read only after the session has ended, since a tick could still come before that.
  const int after = ticks.load();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ticks.load(), after);
  // The stream restarts with the next session.
  TcpClient client("127.0.0.65", endpoint.port());
  EXPECT_EQ(client.readLine(), "T1\r\n");
}

TEST(TcpEndpoint, TestsReachTheModelAndModelErrorsAreContained) {
  TcpEndpoint endpoint(std::make_unique<CountingModel>(), "127.0.0.65", 0);
  TcpClient client("127.0.0.65", endpoint.port());
  client.send("a\n");
  ASSERT_EQ(client.readLine(), "1 a\r\n");
  // An unsolicited frame sent from the test's thread goes out at once.
  endpoint.withModel([](Model& model, Session& session) {
    EXPECT_EQ(static_cast<CountingModel&>(model).count_, 1);
    session.send("EVENT\r\n");
  });
  EXPECT_EQ(client.readLine(), "EVENT\r\n");
  client.send("THROW\n");
  // The counter and the event log are written one after the other: wait for both.
  ASSERT_TRUE(waitFor([&] {
    return endpoint.faults().counters().modelErrors == 1 && endpoint.faults().count(FaultKind::ModelError) == 1u;
  }));
  // The session goes on after the model's error.
  client.send("b\n");
  EXPECT_EQ(client.readLine(), "2 b\r\n");
}

TEST(TcpEndpoint, StopLeavesNoThreadOrDescriptor) {
  // One round first: sanitizer runtimes start helper threads of their own
  // with the first thread of a process.
  int fdsBefore = 0;
  int threadsBefore = 0;
  for (int i = 0; i < 4; ++i) {
    // The baseline is taken after round 0 has been torn down, so rounds 1 to 3 must each give back
    // what they open.
    if (i == 1) {
      fdsBefore = openFdCount();
      threadsBefore = threadCount();
    }
    TcpEndpoint endpoint(std::make_unique<EchoModel>(), "127.0.0.66", 0);
    TcpClient client("127.0.0.66", endpoint.port());
    client.send("x\n");
    ASSERT_EQ(client.readLine(), "x\r\n");
    // A refused connection takes a descriptor too, so this path is part of the leak count.
    TcpClient refused("127.0.0.66", endpoint.port());
    EXPECT_TRUE(refused.waitClosed());
    endpoint.stop();
    endpoint.stop();  // idempotent
    EXPECT_TRUE(client.waitClosed());
    endpoint.faults().set(parseFaultPlan("delay=1"));  // no thread left to wake: harmless
  }
  EXPECT_EQ(openFdCount(), fdsBefore);
  EXPECT_EQ(threadCount(), threadsBefore);
}

}  // namespace
}  // namespace kvo::sim
