// The in-process endpoint over a fake wire: what the serial-pair and HID
// adapters rely on.
#include "kvo/sim/in_process_endpoint.h"

#include <gtest/gtest.h>

#include <mutex>

#include "kvo/sim/echo_model.h"
#include "sim_test_util.h"

namespace kvo::sim {
namespace {

using namespace kvo::sim::testing;

// Records what the endpoint does to its wire. The endpoint calls in from its own thread while the
// test reads, so each callback takes the mutex. The callbacks keep a pointer to this object, so it
// has to outlive the endpoint; the tests declare it first for that reason.
struct FakeWire {
  std::mutex mutex;
  std::vector<std::string> writes;
  std::vector<ModemLines> lines;
  int disconnects = 0;
  int reconnects = 0;

  InProcessEndpoint::Wire wire(bool framed) {
    InProcessEndpoint::Wire w;
    w.framed = framed;
    w.write = [this](ByteView b) {
      std::lock_guard l(mutex);
      writes.push_back(asString(b));
    };
    w.setModemLines = [this](ModemLines m) {
      std::lock_guard l(mutex);
      lines.push_back(m);
    };
    w.disconnect = [this] {
      std::lock_guard l(mutex);
      ++disconnects;
    };
    w.reconnect = [this] {
      std::lock_guard l(mutex);
      ++reconnects;
    };
    return w;
  }
  // Returns a copy made under the lock, so the caller can go through it while more writes arrive.
  std::vector<std::string> snapshot() {
    std::lock_guard l(mutex);
    return writes;
  }
  std::string joined() {
    std::string out;
    // Takes no lock of its own: `snapshot()` does, and locking the same `std::mutex` twice on one
    // thread is not allowed.
    for (const auto& w : snapshot()) out += w;
    return out;
  }
};

// Reports the host's DTR/RTS as CTS/DSR, as the digital inputs of a box
// wired back to its own outputs would, and says which lines it saw.
class LoopbackLinesModel : public Model {
 public:
  std::string name() const override { return "lines"; }
  void onBytes(ByteView, Session&) override {}
  // Sets the lines first and sends second, so a test that has seen the text knows that the lines
  // were recorded too. Upper case means on: DTR on with RTS off gives "Dr".
  void onHostLines(HostLines lines, Session& session) override {
    session.setModemLines({lines.dtr, lines.rts, false, false});
    session.send(std::string(lines.dtr ? "D" : "d") + (lines.rts ? "R" : "r"));
  }
};

TEST(InProcessEndpoint, StreamLinkEchoesAndDropsUntilThePlanChanges) {
  FakeWire fake;
  InProcessEndpoint endpoint(std::make_unique<EchoModel>(), LinkKind::SerialPair, "serial-pair bench",
                             fake.wire(false));
  EXPECT_EQ(endpoint.describe(), "serial-pair bench");
  // One line in two pieces, since a stream link has no boundaries to keep. The line feed comes
  // back as a carriage return and a line feed.
  endpoint.deliver(asBytes("he"));
  endpoint.deliver(asBytes("llo\n"));
  ASSERT_TRUE(waitFor([&] { return fake.joined() == "hello\r\n"; })) << fake.joined();

  // The link goes down after one more answer, so "a" is echoed and "b" is not.
  endpoint.faults().set(parseFaultPlan("drop-after=1"));
  endpoint.deliver(asBytes("a\nb\n"));
  ASSERT_TRUE(waitFor([&] { return endpoint.linkDown(); }));
  EXPECT_EQ(fake.joined(), "hello\r\na\r\n");
  EXPECT_EQ(fake.disconnects, 1);
  // Delivered while the link is down and lost, not kept for later: the full text compared below
  // has no trace of it.
  endpoint.deliver(asBytes("unheard\n"));

  endpoint.faults().clear();
  ASSERT_TRUE(waitFor([&] { return !endpoint.linkDown(); }));
  endpoint.deliver(asBytes("back\n"));
  ASSERT_TRUE(waitFor([&] { return fake.joined() == "hello\r\na\r\nback\r\n"; })) << fake.joined();
  EXPECT_EQ(fake.reconnects, 1);
  EXPECT_EQ(endpoint.faults().counters().sessions, 2u);
}

TEST(InProcessEndpoint, FramedLinkKeepsReportsAndGarbageApart) {
  FakeWire fake;
  InProcessEndpoint endpoint(std::make_unique<EchoModel>(), LinkKind::Hid, "hid", fake.wire(true));
  endpoint.faults().set(parseFaultPlan("garbage=8,times=1"));
  // The lengths are given because the reports start with a zero byte, at which a plain C string
  // would end.
  const std::string report1("\x00\x01\x02\x03", 4), report2("\x00\x09", 2);
  endpoint.deliver(asBytes(report1));
  endpoint.deliver(asBytes(report2));
  // Three writes for two reports: the garbage goes out once, as a write of its own, and is not
  // glued to the report it precedes.
  ASSERT_TRUE(waitFor([&] { return fake.snapshot().size() == 3; }));
  const auto writes = fake.snapshot();
  EXPECT_EQ(writes[0].size(), 8u);
  EXPECT_EQ(writes[1], report1);
  EXPECT_EQ(writes[2], report2);
}

TEST(InProcessEndpoint, ModemLinesFollowTheModel) {
  FakeWire fake;
  InProcessEndpoint endpoint(std::make_unique<LoopbackLinesModel>(), LinkKind::SerialPair, "pair", fake.wire(false));
  endpoint.deliverHostLines({true, false});
  ASSERT_TRUE(waitFor([&] { return fake.joined() == "Dr"; }));
  endpoint.deliverHostLines({false, true});
  // The text grows over both changes, so this waits for "Dr" and "dR" together.
  ASSERT_TRUE(waitFor([&] { return fake.joined() == "DrdR"; }));
  // `lines` is read directly and not through `snapshot()`, so the test takes the lock itself.
  std::lock_guard l(fake.mutex);
  ASSERT_EQ(fake.lines.size(), 2u);
  EXPECT_EQ(fake.lines[0], (ModemLines{true, false, false, false}));
  EXPECT_EQ(fake.lines[1], (ModemLines{false, true, false, false}));
}

TEST(InProcessEndpoint, TestsSetModemLinesThroughTheModelsSession) {
  FakeWire fake;
  InProcessEndpoint endpoint(std::make_unique<EchoModel>(), LinkKind::SerialPair, "pair", fake.wire(false));
  // Nothing waits after this call: the checks below rely on the function having run by the time
  // `withModel` returns.
  endpoint.withModel([](Model&, Session& session) {
    session.setModemLines({true, true, false, true});
    EXPECT_EQ(session.modemLines(), (ModemLines{true, true, false, true}));
  });
  std::lock_guard l(fake.mutex);
  ASSERT_EQ(fake.lines.size(), 1u);
  EXPECT_TRUE(fake.lines[0].dcd);
}

TEST(InProcessEndpoint, StopJoinsItsThread) {
  FakeWire fake;
  // Held by pointer so that the test can destroy the endpoint before its last check, while the
  // wire is still there.
  auto endpoint = std::make_unique<InProcessEndpoint>(std::make_unique<EchoModel>(), LinkKind::SerialPair, "pair",
                                                      fake.wire(false));
  endpoint->deliver(asBytes("x\n"));
  ASSERT_TRUE(waitFor([&] { return fake.joined() == "x\r\n"; }));
  // Deliveries and faults after the stop must neither hang nor reach the wire, and the destructor
  // then meets an endpoint that has already stopped.
  endpoint->stop();
  endpoint->deliver(asBytes("after stop\n"));
  endpoint->faults().dropNow();
  endpoint.reset();
  EXPECT_EQ(fake.joined(), "x\r\n");
}

}  // namespace
}  // namespace kvo::sim
