/*
 * Checks discovery over real loopback UDP: a host socket sends a frame and reads what comes back.
 * The first case reaches the responder through a TavraModel set up by options; the second builds a
 * DiscoveryResponder directly, so its answer counter can be read. Both bind port 0 and then ask
 * for the port really taken.
 */
#include "kvo/sim/discovery.h"

#include <gtest/gtest.h>

#include "kvo/sim/tavra_model.h"
#include "sim_test_util.h"

namespace kvo::sim {
namespace {

using namespace kvo::sim::tavra;
using namespace std::chrono_literals;

using testing::fieldText;
using testing::UdpHost;

TEST(TavraDiscovery, AnswersTheRequestWithItsIdentity) {
  TavraModel model;
  model.setOption("discovery-port", "0");
  model.setOption("discovery", "127.0.0.62");
  model.setOption("name", "Bench 3");
  const std::uint16_t port = model.discoveryPort();
  ASSERT_NE(port, 0);

  FrameCodec codec;
  const Bytes request = codec.build(kHostMagic, kDiscovery, {});
  // No payload: an 8-byte header (magic, length 0 at offset 4, code at offset 6) and four CRC
  // bytes.
  ASSERT_EQ(request, (Bytes{0xCD, 0xF1, 0, 0, 0, 0, 0, 0x09, 0xF9, 0x38, 0xA8, 0xDF}));
  UdpHost host;
  host.sendTo("127.0.0.62", port, request);
  std::string from;
  const auto reply = host.receive(2000ms, &from);
  ASSERT_TRUE(reply);
  EXPECT_EQ(from, "127.0.0.62");
  EXPECT_TRUE(codec.intact(*reply));
  EXPECT_EQ(get16(*reply, 0), kDeviceMagic);
  EXPECT_EQ(frameCode(*reply), kDiscovery);
  const auto p = framePayload(*reply);
  ASSERT_GE(p.size(), 192u);
  EXPECT_EQ(fieldText(p, 0, 72), "DALVE5");
  EXPECT_EQ(Bytes(p.begin() + 72, p.begin() + 78), (Bytes{0x02, 0x00, 0x5E, 0x10, 0x00, 0x01}));
  EXPECT_EQ(fieldText(p, 96, 16), "Pelko UV-VIS");  // what the host's "Pelko" filter sees
  EXPECT_EQ(fieldText(p, 112, 4), "T600");
  EXPECT_EQ(fieldText(p, 116, 16), "Bench 3");
  EXPECT_EQ(fieldText(p, 132, 60), "SIM00001");
}

TEST(TavraDiscovery, IgnoresAnythingElse) {
  DiscoveryResponder responder("127.0.0.62", 0, discoveryPayload(Identity{}));
  FrameCodec codec;
  Bytes badCrc = codec.build(kHostMagic, kDiscovery, {});
  // Byte 8 is the first CRC byte here, as the payload is empty.
  badCrc[8] ^= 1;
  UdpHost host;
  for (const Bytes& b : {badCrc, codec.build(kHostMagic, kReadIdentification, {}),
                         codec.build(kDeviceMagic, kDiscovery, {}), Bytes{0xCD, 0xF1, 0x00}}) {
    host.sendTo("127.0.0.62", responder.port(), b);
  }
  // One wait covers the four datagrams; an answer to any of them would arrive here.
  EXPECT_FALSE(host.receive(300ms));
  EXPECT_EQ(responder.answered(), 0u);
  EXPECT_THROW(DiscoveryResponder("10.1.2.3", 0, {}), std::invalid_argument);
}

}  // namespace
}  // namespace kvo::sim
