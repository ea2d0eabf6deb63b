// The Gantu simulator on its links, each run by the endpoint's own thread:
// TCP across a drop, the pseudo-terminal, the in-process serial pair with
// the command line's settings, and both LAN searches' answers read by a
// client built from their byte layouts. Addresses 127.0.6.60-127.0.6.79.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "kvo/sim/cli.h"
#include "kvo/sim/gantu_model.h"
#include "kvo/sim/pty_endpoint.h"
#include "kvo/sim/tcp_endpoint.h"
#include "ulvo_test_util.h"

#if KVO_SIM_HAVE_SERIAL_PAIR
#include "kvo/win/settings.h"
#endif

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;
using namespace gantu;
using testing::fieldText;
using testing::UdpHost;
using testing::UlvoHost;

TEST(GantuLink, TcpKeepsThePumpRunningAcrossADrop) {
  TcpEndpoint endpoint(std::make_unique<GantuModel>(), "127.0.6.60", 0);
  {
    UlvoHost host("127.0.6.60", endpoint.port());
    host.send(kReadFlow + 1, Bytes{0, 0, 0x05, 0xDC});  // 1.5 ml/min
    ASSERT_TRUE(host.readFrame());
    const std::uint16_t seq = host.send(kControl, Bytes{kRun});
    auto reply = host.readFrame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, host.codec().build(ulvo::kDeviceSync, seq, kControl, {}));
    endpoint.faults().dropNow();
    EXPECT_TRUE(host.client().waitClosed());
  }
  // The pump does not stop because its host went away: the next host finds it running.
  UlvoHost host("127.0.6.60", endpoint.port());
  host.send(kReadStatus);
  auto reply = host.readFrame();
  ASSERT_TRUE(reply);
  const ByteView status = ulvo::framePayload(*reply);
  ASSERT_EQ(status.size(), kStatusSize);
  EXPECT_EQ(ulvo::get32(status, 16), 1500u);
  EXPECT_EQ(status[32], kFlagReady | kFlagRunning);
  EXPECT_EQ(endpoint.faults().counters().sessions, 2u);
}

TEST(GantuLink, PtyAnswersARequestWrittenInPieces) {
  PtyEndpoint endpoint(std::make_unique<GantuModel>());
  // The identification request numbered 0, as the wire description gives it.
  const Bytes request{0x67, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3A, 0x7A, 0xBC, 0x72};
  const auto reply = testing::ptyExchangeInPieces(endpoint.slavePath(), request, 5,
                                                   ulvo::kHeaderSize + ulvo::kIdentificationSize + ulvo::kCrcSize);
  ASSERT_TRUE(reply);
  const Bytes frame(reply->begin(), reply->end());
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 8), (Bytes{0xB3, 0x8F, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(fieldText(ulvo::framePayload(frame), 0, 16).substr(0, 4), "GANT");
  EXPECT_TRUE(ulvo::FrameCodec().intact(frame));
}

#if KVO_SIM_HAVE_SERIAL_PAIR
TEST(GantuLink, SerialPairAndCommandLineServeThePumpWithItsSettings) {
  const std::string pair = "sim-gantu-link";
  kvo::win::setSetting("KVO_COM7", "pair:" + pair);
  std::ostringstream out, err;
  const int rc = runCommandLine(
      {"run", "gantu", "--serial-pair", pair, "--set", "firmware=147", "--set", "column=2.5"}, out, err,
      [&](const RunOptions&, Endpoint& endpoint) {
        ulvo::FrameCodec codec;
        const std::size_t want = ulvo::kHeaderSize + ulvo::kIdentificationSize + ulvo::kCrcSize;
        const Bytes reply =
            testing::exchangeOnComPort(L"COM7", codec.build(ulvo::kHostSync, 9, kReadIdentification, {}), want);
        ASSERT_EQ(reply.size(), want);
        EXPECT_TRUE(codec.intact(reply));
        EXPECT_EQ(ulvo::get16(ulvo::framePayload(reply), 36), 147);
        endpoint.withModel([](Model& m, Session&) {
          EXPECT_DOUBLE_EQ(static_cast<GantuModel&>(m).options().column, 2.5);
        });
      });
  kvo::win::setSetting("KVO_COM7", std::nullopt);
  EXPECT_EQ(rc, 0) << err.str();
  EXPECT_EQ(out.str(), "serial-pair " + pair + "\n");

  std::ostringstream out2, err2;
  EXPECT_EQ(runCommandLine({"run", "gantu", "--tcp", "127.0.6.61:0", "--set", "lan=wifi"}, out2, err2,
                           [](const RunOptions&, Endpoint&) {}),
            2);
  EXPECT_NE(err2.str().find("lan"), std::string::npos);
}
#endif

// CRC-32/MPEG-2 of the DALVE datagrams: 32-bit little-endian words, each fed most significant byte first.
std::uint32_t dalveCrc(const Bytes& b, std::size_t length) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t w = 0; w + 4 <= length; w += 4)
    for (int k = 3; k >= 0; --k) {
      crc ^= std::uint32_t{b[w + static_cast<std::size_t>(k)]} << 24;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
  return crc;
}

std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

Bytes dalveRequest() {
  // F1CD, 0, length 0, 0x0900, CRC over bytes 0-7, all little-endian.
  Bytes request{0xCD, 0xF1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0, 0, 0, 0};
  const std::uint32_t crc = dalveCrc(request, 8);
  for (int k = 0; k < 4; ++k) request[8 + k] = static_cast<std::uint8_t>(crc >> (8 * k));
  return request;
}

// The host's tests of a DALVE reply: length at least 192, the whole reply and its CRC received, the CRC, the tag.
bool dalveReplyTaken(const Bytes& d) {
  if (d.size() < 8) return false;
  const std::size_t length = d[4] | d[5] << 8;
  return length >= 192 && d.size() >= length + 12 && le32(d, 8 + length) == dalveCrc(d, 8 + length) &&
         fieldText(d, 8, 5) == "DALVE";
}

TEST(GantuLink, DalveFaultsSendRepliesTheHostMustIgnoreOrBound) {
  GantuModel pump;
  pump.setOption("dalve-port", "0");
  pump.setOption("lan", "dalve");
  pump.setOption("dalve-fault", "noise");
  pump.setOption("discovery", "127.0.6.64");
  UdpHost host;
  host.sendTo("127.0.6.64", pump.dalvePort(), dalveRequest());
  std::vector<Bytes> datagrams;
  while (auto d = host.receive(500ms)) datagrams.push_back(*d);
  ASSERT_EQ(datagrams.size(), 6u);
  EXPECT_EQ(std::count_if(datagrams.begin(), datagrams.end(), dalveReplyTaken), 1);
  EXPECT_TRUE(dalveReplyTaken(datagrams.back()));

  // The last text runs to the CRC: a host that reads it unbounded reads past the reply.
  pump.setOption("dalve-fault", "unterminated");
  host.sendTo("127.0.6.64", pump.dalvePort(), dalveRequest());
  auto reply = host.receive(2000ms);
  ASSERT_TRUE(reply);
  ASSERT_TRUE(dalveReplyTaken(*reply));
  const std::size_t length = (*reply)[4] | (*reply)[5] << 8;
  EXPECT_EQ(std::find(reply->begin() + 140, reply->begin() + 8 + static_cast<std::ptrdiff_t>(length), 0),
            reply->begin() + 8 + static_cast<std::ptrdiff_t>(length));
  EXPECT_EQ(fieldText(*reply, 140, 8), "GAN00001");
}

TEST(GantuLink, AnswersTheDalveAndXPortSearchesOnItsAddress) {
  GantuModel pump;
  pump.setOption("dalve-port", "0");
  pump.setOption("xport-port", "0");
  pump.setOption("serial", "GAN04711");
  pump.setOption("discovery", "127.0.6.62");
  ASSERT_NE(pump.dalvePort(), 0);
  ASSERT_NE(pump.xportPort(), 0);

  UdpHost host;
  host.sendTo("127.0.6.62", pump.dalvePort(), dalveRequest());
  auto reply = host.receive(2000ms);
  ASSERT_TRUE(reply);
  ASSERT_TRUE(dalveReplyTaken(*reply));
  const std::size_t length = (*reply)[4] | (*reply)[5] << 8;
  EXPECT_EQ(fieldText(*reply, 104, 16), "GANTU LC PUMP");  // model text: the host's "GANT" filter
  EXPECT_EQ(fieldText(*reply, 120, 4), "GQ40");
  EXPECT_EQ(fieldText(*reply, 124, 16), "GANTU");
  EXPECT_EQ(fieldText(*reply, 140, length + 8 - 140), "GAN04711");

  // XPort: the address reply with the MAC address, the description with "Vaku;" and the name.
  host.sendTo("127.0.6.62", pump.xportPort(), Bytes{0x00, 0x01, 0x00, 0xF6});
  auto address = host.receive(2000ms);
  ASSERT_TRUE(address);
  ASSERT_EQ(address->size(), 30u);
  EXPECT_EQ(Bytes(address->begin(), address->begin() + 4), (Bytes{0x00, 0x00, 0x00, 0xF7}));
  EXPECT_EQ((*address)[8], 'X');
  EXPECT_EQ(Bytes(address->begin() + 24, address->end()), Bytes(reply->begin() + 80, reply->begin() + 86));
  host.sendTo("127.0.6.62", pump.xportPort(), Bytes{0x00, 0x01, 0x00, 0xE2});
  auto description = host.receive(2000ms);
  ASSERT_TRUE(description);
  ASSERT_EQ(description->size(), 130u);
  EXPECT_EQ(fieldText(*description, 97, 33), "Vaku;GANTU");
  EXPECT_EQ(fieldText(*description, 31, 33), "GAN04711");

  // One module per pump when asked, and none without the Ethernet module.
  pump.setOption("lan", "dalve");
  EXPECT_NE(pump.dalvePort(), 0);
  EXPECT_EQ(pump.xportPort(), 0);
  pump.setOption("ethernet", "0");
  EXPECT_EQ(pump.dalvePort(), 0);
}

}  // namespace
}  // namespace kvo::sim
