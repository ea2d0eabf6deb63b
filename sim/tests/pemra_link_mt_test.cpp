// The Pemra simulator over TCP on its endpoint's thread, and the XPort
// discovery answers of the Pemra and Ulvo models. Addresses 127.0.3.230-239.
#include <gtest/gtest.h>

#include "kvo/sim/discovery.h"
#include "kvo/sim/fault_proxy.h"
#include "kvo/sim/pemra_model.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/sim/ulvo_model.h"
#include "ulvo_test_util.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;
using testing::fieldText;
using testing::UdpHost;
using testing::UlvoHost;

const Bytes kXPortDescriptionQuery{0x00, 0x01, 0x00, 0xE2};

TEST(PemraLink, TcpKeepsTheCollectorAcrossAReconnectionAndLogsWhatItDid) {
  // Port 0 lets the system choose a free port; port() tells the hosts which one it was.
  TcpEndpoint endpoint(std::make_unique<PemraModel>(), "127.0.3.230", 0);
  {
    UlvoHost host("127.0.3.230", endpoint.port());
    // Tube 0x0030 is 48, the last one of the first rack, so the status below has to show rack 1,
    // position 48.
    const std::uint16_t seq = host.send(pemra::kMoveToTube, Bytes{0x00, 0x30});
    auto reply = host.readFrame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, host.codec().build(ulvo::kDeviceSync, seq, pemra::kMoveToTube, {}));
    endpoint.faults().dropNow();
    // The first connection must be seen closed before the second host connects; otherwise the test
    // would not show a reconnection.
    EXPECT_TRUE(host.client().waitClosed());
  }
  UlvoHost host("127.0.3.230", endpoint.port());
  host.send(pemra::kReadStatus);
  auto reply = host.readFrame();
  ASSERT_TRUE(reply);
  const ByteView status = ulvo::framePayload(*reply);
  ASSERT_EQ(status.size(), pemra::kStatusSize);
  EXPECT_EQ(ulvo::get16(status, 2), 0x30);
  EXPECT_EQ(status[4], 1);
  EXPECT_EQ(status[5], 48);
  // The single entry shows that the model outlived the connection and that reconnecting added no
  // action of its own.
  endpoint.withModel([](Model& m, Session&) {
    const auto& log = static_cast<PemraModel&>(m).actions();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, pemra::Action::Kind::Move);
    EXPECT_EQ(log[0].tube, 48);
  });
}

TEST(PemraLink, FaultProxySplitsSyncWordFramesAndDropsWholeReplies) {
  TcpEndpoint endpoint(std::make_unique<PemraModel>(), "127.0.3.234", 0);
  FaultProxy proxy({"127.0.3.235", 0}, {"127.0.3.234", endpoint.port()}, ulvoFrameSplitter());
  proxy.set(parseProxyPlan("drop-every=2"));
  UlvoHost host("127.0.3.235", proxy.port());
  // Three requests in one write: the second reply goes, the first and third arrive whole.
  Bytes three;
  std::uint16_t seqs[3];
  for (std::uint16_t& seq : seqs) {
    // seq is a reference into the array, so its address minus the array's start is the index: the
    // numbers become 0x0700, 0x0701 and 0x0702. A copy would break this.
    seq = static_cast<std::uint16_t>(0x0700 + (&seq - seqs));
    const Bytes f = host.codec().build(ulvo::kHostSync, seq, pemra::kGetMode, {});
    three.insert(three.end(), f.begin(), f.end());
  }
  host.client().send(std::string(three.begin(), three.end()));
  // The sequence numbers tell which replies came through: the second is missing and the third
  // follows the first directly.
  for (std::uint16_t seq : {seqs[0], seqs[2]}) {
    auto reply = host.readFrame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, host.codec().build(ulvo::kDeviceSync, seq, pemra::kGetMode, Bytes{0x00}));
  }
  // The counters cover the replies alone: one dropped and two relayed make three, with the three
  // requests not counted.
  EXPECT_EQ(proxy.counters().framesDropped, 1u);
  EXPECT_EQ(proxy.counters().framesRelayed, 2u);
}

// The description reply's device text as a host's search reads it.
std::string deviceText(const std::string& address, std::uint16_t port) {
  UdpHost host;
  host.sendTo(address, port, kXPortDescriptionQuery);
  auto reply = host.receive(2000ms);
  // A time-out and a reply of another length both give an empty string, which fails the comparison
  // in the caller.
  if (!reply || reply->size() != 130) return {};
  // The device text fills bytes 97 to 129, up to the end of the 130-byte reply; the serial
  // number's field is bytes 31 to 63.
  return fieldText(*reply, 97, 33) + "|" + fieldText(*reply, 31, 33);
}

TEST(PemraLink, PemraAndUlvoAnswerXPortDiscoveryWithTheirNames) {
  PemraModel pemra;
  pemra.setOption("discovery-port", "0");
  pemra.setOption("discovery", "127.0.3.231");
  // The setting was 0, so a port other than 0 shows that the system has assigned one and the model
  // is answering.
  ASSERT_NE(pemra.discoveryPort(), 0);
  EXPECT_EQ(deviceText("127.0.3.231", pemra.discoveryPort()), "Vaku;Pemra96|PEM00001");

  UlvoModel ulvo;
  ulvo.setOption("discovery-port", "0");
  ulvo.setOption("discovery", "127.0.3.232");
  ulvo.setOption("serial", "U0042");
  ASSERT_NE(ulvo.discoveryPort(), 0);
  EXPECT_EQ(deviceText("127.0.3.232", ulvo.discoveryPort()), "Vaku;Ulvo|U0042");

  // The name follows the setting; without the serial-to-Ethernet module nobody answers.
  ulvo.setOption("discovery-name", "Ulvo-B");
  EXPECT_EQ(deviceText("127.0.3.232", ulvo.discoveryPort()), "Vaku;Ulvo-B|U0042");
  ulvo.setOption("xport", "0");
  EXPECT_EQ(ulvo.discoveryPort(), 0);
  // Without a discovery address set, a new model has no discovery port at all.
  UlvoModel silent;
  EXPECT_EQ(silent.discoveryPort(), 0);
}

TEST(PemraLink, DiscoveryFaultSettingSendsMalformedReplies) {
  PemraModel pemra;
  pemra.setOption("discovery-port", "0");
  pemra.setOption("discovery", "127.0.3.233");
  pemra.setOption("discovery-fault", "no-device-text");
  UdpHost host;
  host.sendTo("127.0.3.233", pemra.discoveryPort(), kXPortDescriptionQuery);
  auto reply = host.receive(2000ms);
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->size(), 130u);
  // The reply keeps its full 130 bytes, so a check of the length would accept it; the fault is
  // that the device text begins with a zero byte.
  EXPECT_EQ((*reply)[97], 0);
}

}  // namespace
}  // namespace kvo::sim
