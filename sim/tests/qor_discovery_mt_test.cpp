// The Qor model's answer to the LAN discovery: the reply datagram's fields
// where the Qor build of the search reads them, and the settings that start
// the responder and shape its reply. 127.0.0.144 belongs to these tests.
#include <gtest/gtest.h>

#include <stdexcept>

#include "kvo/sim/discovery.h"
#include "kvo/sim/qor_model.h"
#include "kvo/sim/tavra_frame.h"
#include "kvo/sim/tavra_model.h"
#include "sim_test_util.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;

constexpr const char* kQorDiscoveryAddress = "127.0.0.144";

// The fields of one reply to a discovery request sent to the model's
// responder; the frame itself must be one the search accepts.
struct QorReplyFields {
  std::string tag, type, modelCode, name, serial, from;
  Bytes mac;
};

std::optional<QorReplyFields> askQorResponder(std::uint16_t port) {
  tavra::FrameCodec codec;
  testing::UdpHost host;
  host.sendTo(kQorDiscoveryAddress, port, codec.build(tavra::kHostMagic, tavra::kDiscovery, {}));
  QorReplyFields f;
  const auto reply = host.receive(2000ms, &f.from);
  if (!reply) return std::nullopt;
  EXPECT_TRUE(codec.intact(*reply));
  EXPECT_EQ(tavra::frameCode(*reply), tavra::kDiscovery);
  const ByteView p = tavra::framePayload(*reply);
  EXPECT_EQ(p.size(), 192u);  // the search takes no reply below 192
  if (p.size() < 192) return std::nullopt;
  f.tag = testing::fieldText(p, 0, 72);
  f.mac.assign(p.begin() + 72, p.begin() + 78);
  f.type = testing::fieldText(p, 96, 16);
  f.modelCode = testing::fieldText(p, 112, 4);
  f.name = testing::fieldText(p, 116, 16);
  f.serial = testing::fieldText(p, 132, 60);
  return f;
}

TEST(QorDiscovery, ReplyCarriesTheQorTagAndIdentity) {
  QorModel model;
  EXPECT_EQ(model.discoveryPort(), 0);  // no responder unless asked
  model.setOption("discovery-port", "0");
  model.setOption("discovery", kQorDiscoveryAddress);
  ASSERT_NE(model.discoveryPort(), 0);

  const auto f = askQorResponder(model.discoveryPort());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->from, kQorDiscoveryAddress);
  EXPECT_EQ(f->tag, "DALVE7");
  EXPECT_EQ(f->mac, (Bytes{0x02, 0x00, 0x5E, 0x20, 0x00, 0x01}));
  EXPECT_EQ(f->type, "Qor18DAD800");  // what "Qor|Pimo" is matched against
  EXPECT_EQ(f->modelCode, "SQX7");     // fills its four bytes: no zero before the name
  EXPECT_EQ(f->name, "QOR18");
  EXPECT_EQ(f->serial, "18-0042");
}

TEST(QorDiscovery, ReplyFollowsTheSettings) {
  qor::Options options;
  options.discoveryAddress = kQorDiscoveryAddress;
  options.discoveryPort = 0;
  options.mac = {0x02, 0x00, 0x5E, 0x20, 0x00, 0x7F};
  QorModel model(options);
  const std::uint16_t port = model.discoveryPort();
  ASSERT_NE(port, 0);

  model.setOption("type", "Pimo18DAD");
  model.setOption("model", "S4LONG");
  model.setOption("serial", "P-77");
  auto f = askQorResponder(port);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->type, "Pimo18DAD");
  EXPECT_EQ(f->modelCode, "S4LO");  // the field holds four characters
  EXPECT_EQ(f->serial, "P-77");
  EXPECT_EQ(f->mac, (Bytes{0x02, 0x00, 0x5E, 0x20, 0x00, 0x7F}));

  // Another variant is another instrument behind the same responder.
  model.setOption("variant", "old");
  EXPECT_EQ(model.discoveryPort(), port);
  f = askQorResponder(port);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->type, "QorUV2");
  EXPECT_EQ(f->modelCode, "2A");
  EXPECT_EQ(f->serial, "07-0815");
}

TEST(QorDiscovery, RefusesAnAddressOffLoopback) {
  QorModel model;
  for (const char* address : {"10.1.2.3", "localhost", ""})
    EXPECT_THROW(model.setOption("discovery", address), std::invalid_argument) << address;
  EXPECT_THROW(model.setOption("discovery-port", "65536"), std::invalid_argument);
  EXPECT_EQ(model.discoveryPort(), 0);
}

}  // namespace
}  // namespace kvo::sim
