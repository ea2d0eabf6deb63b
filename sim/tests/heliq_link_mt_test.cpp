// The Heliq simulator on its links, each run by the endpoint's own thread:
// TCP across a drop, the pseudo-terminal, the in-process serial pair with
// the command line's settings, and the XPort search's answers read by a
// client built from their byte layouts. Addresses 127.0.8.64-127.0.8.79.
#include <gtest/gtest.h>

#include <sstream>

#include "kvo/sim/cli.h"
#include "kvo/sim/heliq_model.h"
#include "kvo/sim/pty_endpoint.h"
#include "kvo/sim/tcp_endpoint.h"
#include "ulvo_test_util.h"

#if KVO_SIM_HAVE_SERIAL_PAIR
#include "kvo/win/settings.h"
#endif

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;
using namespace heliq;
using testing::fieldText;
using testing::UdpHost;
using testing::UlvoHost;

TEST(HeliqLink, TcpKeepsTheControlOnAcrossADrop) {
  // Port 0 lets the system pick a free port, read back through port(). The endpoint owns the
  // model, so the thermostat's state outlives each connection.
  TcpEndpoint endpoint(std::make_unique<HeliqModel>(), "127.0.8.64", 0);
  {
    UlvoHost host("127.0.8.64", endpoint.port());
    host.send(kReadSetTemperature + 1, Bytes{0x0F, 0xA0});  // 40.00 °C
    // The set-point reply is read off first, or the next readFrame would return it in place of the
    // control reply.
    ASSERT_TRUE(host.readFrame());
    const std::uint16_t seq = host.send(kControl, Bytes{kHeatOn});
    auto reply = host.readFrame();
    ASSERT_TRUE(reply);
    // A command taken is answered with its own code and sequence number and an empty payload.
    EXPECT_EQ(*reply, host.codec().build(ulvo::kDeviceSync, seq, kControl, {}));
    endpoint.faults().dropNow();
    // Waiting for the close ends the first session before the second host connects.
    EXPECT_TRUE(host.client().waitClosed());
  }
  // The thermostat does not switch off because its host went away: the next host finds it heating.
  UlvoHost host("127.0.8.64", endpoint.port());
  host.send(kReadStatus);
  auto reply = host.readFrame();
  ASSERT_TRUE(reply);
  const ByteView status = ulvo::framePayload(*reply);
  ASSERT_EQ(status.size(), kStatusSize);
  // From 22 °C at the default 1 K/s, 40 °C takes 18 s, so a prompt reconnect still finds the
  // heating phase.
  EXPECT_EQ(status[16], kModeControl | kPhaseHeating);
  // The endpoint runs in real time, so only the starting 22.00 °C can be checked, as a lower
  // bound.
  EXPECT_GE(static_cast<std::int16_t>(ulvo::get16(status, 22)), 2200);
  EXPECT_EQ(endpoint.faults().counters().sessions, 2u);
}

TEST(HeliqLink, PtyAnswersARequestWrittenInPieces) {
  PtyEndpoint endpoint(std::make_unique<HeliqModel>());
  // The identification request numbered 0, as the wire description gives it.
  const Bytes request{0x67, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3A, 0x7A, 0xBC, 0x72};
  // The wanted length is 62 bytes: 8 of header, 50 of identification and 4 of CRC.
  const auto reply = testing::ptyExchangeInPieces(endpoint.slavePath(), request, 7,
                                                   ulvo::kHeaderSize + ulvo::kIdentificationSize + ulvo::kCrcSize);
  ASSERT_TRUE(reply);
  const Bytes frame(reply->begin(), reply->end());
  // Bytes 2 and 3 are the payload length, 0x0032 = 50; the code and the sequence number are both
  // 0.
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 8), (Bytes{0xB3, 0x8F, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(fieldText(ulvo::framePayload(frame), 0, 16).substr(0, 4), "HELI");
  EXPECT_TRUE(ulvo::FrameCodec().intact(frame));
}

#if KVO_SIM_HAVE_SERIAL_PAIR
TEST(HeliqLink, SerialPairAndCommandLineServeTheThermostatWithItsSettings) {
  const std::string pair = "sim-heliq-link";
  // This routes COM8 to the in-process pair, so the name must equal the one given to --serial-pair
  // and be set before the port is opened.
  kvo::win::setSetting("KVO_COM8", "pair:" + pair);
  std::ostringstream out, err;
  const int rc = runCommandLine(
      {"run", "heliq", "--serial-pair", pair, "--set", "firmware=220", "--set", "rate=0.25"}, out, err,
      [&](const RunOptions&, Endpoint& endpoint) {
        ulvo::FrameCodec codec;
        const std::size_t want = ulvo::kHeaderSize + ulvo::kIdentificationSize + ulvo::kCrcSize;
        const Bytes reply =
            testing::exchangeOnComPort(L"COM8", codec.build(ulvo::kHostSync, 9, kReadIdentification, {}), want);
        // A failed ASSERT leaves only this lambda, so the setting is still removed after
        // runCommandLine returns.
        ASSERT_EQ(reply.size(), want);
        EXPECT_TRUE(codec.intact(reply));
        // The firmware word follows 16 bytes of model text, 4 of code and 16 of serial, hence
        // offset 36.
        EXPECT_EQ(ulvo::get16(ulvo::framePayload(reply), 36), 220);
        // The identification does not carry the rate, so it is read from the model itself.
        endpoint.withModel([](Model& m, Session&) {
          EXPECT_DOUBLE_EQ(static_cast<HeliqModel&>(m).options().rate, 0.25);
        });
      });
  kvo::win::setSetting("KVO_COM8", std::nullopt);
  EXPECT_EQ(rc, 0) << err.str();
  EXPECT_EQ(out.str(), "serial-pair " + pair + "\n");

  std::ostringstream out2, err2;
  // A bad value must end the run with code 2 and an error naming the option. The empty callback
  // returns at once, so a wrongly accepted value cannot hang the test.
  EXPECT_EQ(runCommandLine({"run", "heliq", "--tcp", "127.0.8.65:0", "--set", "ripple=lots"}, out2, err2,
                           [](const RunOptions&, Endpoint&) {}),
            2);
  EXPECT_NE(err2.str().find("ripple"), std::string::npos);
}
#endif

TEST(HeliqLink, AnswersTheXPortSearchOnItsAddress) {
  HeliqModel oven;
  // Port 0 again asks for a free port; xportPort() tells which one the search is answered on.
  oven.setOption("discovery-port", "0");
  oven.setOption("serial", "HEL04711");
  oven.setOption("discovery", "127.0.8.66");
  ASSERT_NE(oven.xportPort(), 0);
  UdpHost host;
  host.sendTo("127.0.8.66", oven.xportPort(), Bytes{0x00, 0x01, 0x00, 0xF6});
  auto address = host.receive(2000ms);
  ASSERT_TRUE(address);
  ASSERT_EQ(address->size(), 30u);
  // The answer's fourth byte is the request's plus one: 0xF6 is answered by 0xF7.
  EXPECT_EQ(Bytes(address->begin(), address->begin() + 4), (Bytes{0x00, 0x00, 0x00, 0xF7}));
  EXPECT_EQ((*address)[8], 'X');
  host.sendTo("127.0.8.66", oven.xportPort(), Bytes{0x00, 0x01, 0x00, 0xE2});
  auto description = host.receive(2000ms);
  ASSERT_TRUE(description);
  ASSERT_EQ(description->size(), 130u);
  // The field starts at 97 and is 33 bytes long, so it ends exactly at the datagram's 130 bytes.
  EXPECT_EQ(fieldText(*description, 97, 33), "Vaku;HELIQ");  // the host's "HELI" filter
  EXPECT_EQ(fieldText(*description, 31, 33), "HEL04711");
  // None without the Ethernet module.
  oven.setOption("ethernet", "0");
  // Port 0 here means that no search is being answered, even though the discovery address is still
  // set.
  EXPECT_EQ(oven.xportPort(), 0);
}

}  // namespace
}  // namespace kvo::sim
