// The Ulvo simulator on its links, each run by the endpoint's own thread:
// TCP with a drop and a delay past the host's time-out, the pseudo-terminal,
// the in-process serial pair and the command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <sstream>

#include "kvo/sim/cli.h"
#include "kvo/sim/pty_endpoint.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/sim/ulvo_model.h"
#include "ulvo_test_util.h"

#if KVO_SIM_HAVE_SERIAL_PAIR
#include "kvo/serial/comm.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/win/kernel.h"
#include "kvo/win/settings.h"
#endif

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;
using namespace ulvo;
using testing::UlvoHost;

// 8 header bytes, 2 for the wavelength and 4 of CRC make 14.
constexpr std::size_t kWavelengthReply = kHeaderSize + 2 + kCrcSize;

TEST(UlvoLink, TcpServesAcrossADropAndADelayPastTheTimeOut) {
  // Port 0 lets the system pick a free port; the hosts below ask the endpoint which one it got.
  TcpEndpoint endpoint(std::make_unique<UlvoModel>(), "127.0.3.1", 0);
  {
    UlvoHost host("127.0.3.1", endpoint.port());
    const std::uint16_t seq = host.send(kWriteUSpec, testing::ulvoField("bay 3", 20));
    auto reply = host.readFrame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, host.codec().build(kDeviceSync, seq, kWriteUSpec, {}));
    endpoint.faults().dropNow();
    // Waiting for the close makes sure the first session has ended before the second host
    // connects, which the session and drop counts below rely on.
    EXPECT_TRUE(host.client().waitClosed());
  }
  UlvoHost host("127.0.3.1", endpoint.port());
  // The instrument kept what the first host wrote.
  const std::uint16_t seq = host.send(kReadUSpec);
  auto reply = host.readFrame();
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, host.codec().build(kDeviceSync, seq, kReadUSpec, testing::ulvoField("bay 3", 20)));

  // The new plan takes effect on the running endpoint, without a reconnect; times=1 confines the
  // delay to the next reply.
  endpoint.faults().set(parseFaultPlan("delay=700,times=1"));
  host.send(kReadWavelength);
  // The reply is due at 700 ms, so a 500 ms read comes back empty. The next read may wait 1500 ms
  // more and finds the late frame on the same connection.
  EXPECT_FALSE(host.client().readExactly(kWavelengthReply, 500ms));  // the host has given up by now
  EXPECT_TRUE(host.client().readExactly(kWavelengthReply, 1500ms));
  // The drop happened before the new plan was set and is still counted, so setting a plan must not
  // clear the counters.
  EXPECT_EQ(endpoint.faults().counters().drops, 1u);
  EXPECT_EQ(endpoint.faults().counters().delayedFrames, 1u);
  EXPECT_EQ(endpoint.faults().counters().sessions, 2u);
}

TEST(UlvoLink, PtyAnswersARequestWrittenInPieces) {
  PtyEndpoint endpoint(std::make_unique<UlvoModel>());
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  const int fd = ::open(endpoint.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Raw mode is needed for binary frames: a terminal in its usual mode waits for a line end,
  // echoes input and translates or acts on some byte values.
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  FrameCodec codec;
  const Bytes request = codec.build(kHostSync, 0x4242, kReadWavelength, {});
  // Five bytes end in the middle of the sequence number, so the simulator has to keep the piece
  // and join it to the rest.
  ASSERT_EQ(::write(fd, request.data(), 5), 5);
  ASSERT_EQ(::write(fd, request.data() + 5, request.size() - 5), static_cast<ssize_t>(request.size() - 5));
  const auto reply = testing::readExactlyFd(fd, kWavelengthReply);
  ::close(fd);
  ASSERT_TRUE(reply);
  EXPECT_EQ(Bytes(reply->begin(), reply->end()), codec.build(kDeviceSync, 0x4242, kReadWavelength, Bytes{0, 254}));
}

#if KVO_SIM_HAVE_SERIAL_PAIR
TEST(UlvoLink, SerialPairAndCommandLineServeTheModelWithItsSettings) {
  const std::string pair = "sim-ulvo-link";
  // Points COM6 at the in-process pair for this test. The setting outlives the call, so it is
  // removed again below.
  kvo::win::setSetting("KVO_COM6", "pair:" + pair);
  std::ostringstream out, err;
  const int rc = runCommandLine(
      {"run", "ulvo", "--serial-pair", pair, "--set", "name=Ulvo Z", "--set", "error=12"}, out, err,
      [&](const RunOptions&, Endpoint& endpoint) {
        FrameCodec codec;
        const std::size_t want = kHeaderSize + kIdentificationSize + kCrcSize;
        const Bytes reply = testing::exchangeOnComPort(L"COM6", codec.build(kHostSync, 9, kReadIdentification, {}), want);
        ASSERT_EQ(reply.size(), want);
        EXPECT_TRUE(codec.intact(reply));
        EXPECT_EQ(testing::fieldText(framePayload(reply), 0, 16), "Ulvo Z");
        // The endpoint's own thread works on the model, so the test reaches it through the
        // endpoint. The setting error=12 must show as bit 12 of the error mask.
        endpoint.withModel([](Model& m, Session&) {
          EXPECT_EQ(static_cast<UlvoModel&>(m).errors(), std::uint64_t{1} << 12);
        });
      });
  kvo::win::setSetting("KVO_COM6", std::nullopt);
  EXPECT_EQ(rc, 0) << err.str();
  EXPECT_EQ(out.str(), "serial-pair " + pair + "\n");

  std::ostringstream out2, err2;
  // A bad value ends the run with exit code 2, and the message has to name the setting at fault.
  EXPECT_EQ(runCommandLine({"run", "ulvo", "--tcp", "127.0.3.2:0", "--set", "lamps=blue"}, out2, err2,
                           [](const RunOptions&, Endpoint&) {}),
            2);
  EXPECT_NE(err2.str().find("lamps"), std::string::npos);
}
#endif

}  // namespace
}  // namespace kvo::sim
