// The serial-pair endpoint, reached from the host side as module code
// reaches a COM port.
#include <gtest/gtest.h>

#if KVO_SIM_HAVE_SERIAL_PAIR
#include <sstream>

#include "kvo/serial/comm.h"
#include "kvo/sim/cli.h"
#include "kvo/sim/echo_model.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/win/error.h"
#include "kvo/win/kernel.h"
#include "kvo/win/settings.h"
#include "sim_test_util.h"
#endif

namespace kvo::sim {
namespace {

#if !KVO_SIM_HAVE_SERIAL_PAIR
// Built when the macro is 0 or undefined, so the results show a skip in place of the tests below.
TEST(SerialPairEndpoint, NeedsThePlatformSerialPair) {
  GTEST_SKIP() << "TODO(lead): platform/serial builds no kvo_serial target (kvo::serial::SerialPair); "
                  "the serial-pair endpoint is not built";
}
#else

using namespace kvo::sim::testing;

// Mirrors the host's DTR on CTS and RTS on DSR, as a box whose digital
// inputs are wired to the host's outputs would show them.
class MirrorLinesModel : public EchoModel {
 public:
  // The first two values reach the host as CTS and DSR; the other two, ring and carrier detect,
  // stay low.
  void onHostLines(HostLines lines, Session& session) override {
    session.setModemLines({lines.dtr, lines.rts, false, false});
  }
};

// Points COM5 at a pair named after the running test, such as sim-ModemLinesReachTheHostBothWays,
// so tests don't share a pair. The setting has to be in place before openPort() and is removed
// afterwards. The endpoint must be built with the same pairName(), or the port and the model would
// not meet.
class SerialPairEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override { kvo::win::setSetting("KVO_COM5", "pair:" + pairName()); }
  void TearDown() override { kvo::win::setSetting("KVO_COM5", std::nullopt); }
  static std::string pairName() {
    return std::string("sim-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // Opens COM5 as a module does, with a read time-out.
  static HANDLE openPort(DWORD timeoutMs = 1000) {
    HANDLE h = CreateFileW(L"COM5", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    // Only the constant part of the read time-out is set: a read waits for its full count or until
    // timeoutMs has passed. The zeros for writing mean no write time-out.
    COMMTIMEOUTS t{0, 0, timeoutMs, 0, 0};
    SetCommTimeouts(h, &t);
    return h;
  }
  // Returns void because the ASSERT macros need it. A failure here leaves put() but not the
  // calling test.
  static void put(HANDLE h, const std::string& s) {
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &done, nullptr)) << GetLastError();
    ASSERT_EQ(done, s.size());
  }
  // Reads until `size` bytes came or a read times out.
  static std::string get(HANDLE h, DWORD size) {
    std::string out;
    while (out.size() < size) {
      std::string buf(size - out.size(), '\0');
      DWORD got = 0;
      // A time-out shows as a successful read of 0 bytes, so both outcomes end the loop and the
      // caller gets what came so far.
      if (!ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr) || got == 0) break;
      out.append(buf, 0, got);
    }
    return out;
  }
  static DWORD modemStatus(HANDLE h) {
    DWORD status = 0;
    EXPECT_TRUE(GetCommModemStatus(h, &status));
    return status;
  }
};

TEST_F(SerialPairEndpointTest, EchoesThroughTheHostsComPort) {
  SerialPairEndpoint endpoint(std::make_unique<EchoModel>(), pairName());
  EXPECT_EQ(endpoint.describe(), "serial-pair " + pairName());
  // The second round shows that the endpoint still answers after the host has closed and reopened
  // the port.
  for (int open = 0; open < 2; ++open) {
    HANDLE port = openPort();
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
    put(port, "hello\r");
    EXPECT_EQ(get(port, 7), "hello\r\n");
    CloseHandle(port);
  }
  // The first endpoint is still alive and holds the name, so a second one on it is refused.
  EXPECT_THROW(SerialPairEndpoint(std::make_unique<EchoModel>(), pairName()), std::invalid_argument);
}

TEST_F(SerialPairEndpointTest, ModemLinesReachTheHostBothWays) {
  SerialPairEndpoint endpoint(std::make_unique<MirrorLinesModel>(), pairName());
  HANDLE port = openPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  struct Step {
    DWORD function;
    DWORD expected;
  };
  // The steps build on each other: CTS follows DTR and DSR follows RTS, so clearing DTR in the
  // third step leaves DSR on from the second.
  const Step steps[] = {
      {SETDTR, MS_CTS_ON}, {SETRTS, MS_CTS_ON | MS_DSR_ON}, {CLRDTR, MS_DSR_ON}, {CLRRTS, 0},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(EscapeCommFunction(port, step.function));
    // The change goes through the model and back, so the status is polled. The mask leaves ring
    // and carrier detect out.
    EXPECT_TRUE(waitFor([&] { return (modemStatus(port) & (MS_CTS_ON | MS_DSR_ON)) == step.expected; }))
        << "after escape " << step.function << " status " << modemStatus(port);
  }
  // Tests may script the lines through the model's session as well.
  endpoint.withModel([](Model&, Session& session) { session.setModemLines({false, false, true, true}); });
  // Read without polling, so the new lines must be visible once withModel() returns.
  EXPECT_EQ(modemStatus(port), MS_RING_ON | MS_RLSD_ON);
  CloseHandle(port);
}

TEST_F(SerialPairEndpointTest, DropSilencesTheLineAndLowersItsModemLines) {
  SerialPairEndpoint endpoint(std::make_unique<MirrorLinesModel>(), pairName());
  // A short time-out, because several reads below are meant to run into it.
  HANDLE port = openPort(200);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(EscapeCommFunction(port, SETRTS));
  ASSERT_TRUE(waitFor([&] { return modemStatus(port) == MS_DSR_ON; }));

  endpoint.faults().set(parseFaultPlan("drop-after=1"));
  put(port, "a\rb\r");
  // Asks for 6 bytes, enough for both echoes, so a reply to b would show. The link drops after the
  // first reply and 3 bytes come.
  EXPECT_EQ(get(port, 6), "a\r\n");
  EXPECT_TRUE(waitFor([&] { return endpoint.linkDown(); }));
  // RTS is still set on the host's side, yet DSR reads low while the link is down.
  EXPECT_EQ(modemStatus(port), 0u);
  put(port, "unheard\r");
  EXPECT_EQ(get(port, 1), "");

  endpoint.faults().clear();
  // DSR returns without a new escape call, since the host never cleared RTS.
  EXPECT_TRUE(waitFor([&] { return modemStatus(port) == MS_DSR_ON; }));
  put(port, "back\r");
  // Had the line sent during the outage been kept, its echo would come first and these 6 bytes
  // would differ.
  EXPECT_EQ(get(port, 6), "back\r\n");
  // Clearing the faults keeps the counters, and the outage counts once although two lines went
  // unanswered.
  EXPECT_EQ(endpoint.faults().counters().drops, 1u);
  CloseHandle(port);
}

TEST_F(SerialPairEndpointTest, CommandLineRunsOnAPairInProcess) {
  std::ostringstream out, err;
  const int rc = runCommandLine({"run", "echo", "--serial-pair", pairName(), "--fault", "bad-crc"}, out, err,
                                [&](const RunOptions&, Endpoint&) {
                                  // Checked inside the callback, which shows that the description
                                  // is printed before the callback runs.
                                  EXPECT_EQ(out.str(), "serial-pair " + pairName() + "\n");
                                  HANDLE port = openPort();
                                  ASSERT_NE(port, INVALID_HANDLE_VALUE);
                                  put(port, "T*3C\r");
                                  // A plain echo would return T*3C. The fault changes the digit
                                  // after the star from 3 to 4 and keeps the length, so 6 bytes
                                  // are still due.
                                  EXPECT_EQ(get(port, 6), "T*4C\r\n");
                                  CloseHandle(port);
                                });
  EXPECT_EQ(rc, 0) << err.str();
}
#endif

}  // namespace
}  // namespace kvo::sim
