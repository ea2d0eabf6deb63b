#include "kvo/sim/tavra_discovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kvo/sim/tavra_model.h"
#include "sim_test_util.h"

namespace kvo::sim {
namespace {

using namespace kvo::sim::tavra;
using namespace std::chrono_literals;

// A host's discovery socket on loopback.
class UdpHost {
 public:
  UdpHost() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  }
  ~UdpHost() { ::close(fd_); }
  void sendTo(const std::string& address, std::uint16_t port, const Bytes& bytes) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  }
  std::optional<Bytes> receive(std::chrono::milliseconds timeout, std::string* from = nullptr) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    Bytes buf(512);
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&sa), &len);
    if (n < 0) return std::nullopt;
    buf.resize(static_cast<std::size_t>(n));
    if (from) {
      char text[INET_ADDRSTRLEN];
      *from = ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    }
    return buf;
  }

 private:
  int fd_ = -1;
};

std::string field(ByteView payload, std::size_t at, std::size_t width) {
  std::string s(payload.begin() + static_cast<std::ptrdiff_t>(at),
                payload.begin() + static_cast<std::ptrdiff_t>(at + width));
  return s.substr(0, s.find('\0'));
}

TEST(TavraDiscovery, AnswersTheRequestWithItsIdentity) {
  TavraModel model;
  model.setOption("discovery-port", "0");
  model.setOption("discovery", "127.0.0.62");
  model.setOption("name", "Bench 3");
  const std::uint16_t port = model.discoveryPort();
  ASSERT_NE(port, 0);

  FrameCodec codec;
  const Bytes request = codec.build(kHostMagic, kDiscovery, {});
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
  EXPECT_EQ(field(p, 0, 72), "DALVE5");
  EXPECT_EQ(Bytes(p.begin() + 72, p.begin() + 78), (Bytes{0x02, 0x00, 0x5E, 0x10, 0x00, 0x01}));
  EXPECT_EQ(field(p, 96, 16), "Pelko UV-VIS");  // what the host's "Pelko" filter sees
  EXPECT_EQ(field(p, 112, 4), "T600");
  EXPECT_EQ(field(p, 116, 16), "Bench 3");
  EXPECT_EQ(field(p, 132, 60), "SIM00001");
}

TEST(TavraDiscovery, IgnoresAnythingElse) {
  TavraDiscoveryResponder responder("127.0.0.62", 0);
  FrameCodec codec;
  Bytes badCrc = codec.build(kHostMagic, kDiscovery, {});
  badCrc[8] ^= 1;
  UdpHost host;
  for (const Bytes& b : {badCrc, codec.build(kHostMagic, kReadIdentification, {}),
                         codec.build(kDeviceMagic, kDiscovery, {}), Bytes{0xCD, 0xF1, 0x00}}) {
    host.sendTo("127.0.0.62", responder.port(), b);
  }
  EXPECT_FALSE(host.receive(300ms));
  EXPECT_EQ(responder.answered(), 0u);
  EXPECT_THROW(TavraDiscoveryResponder("10.1.2.3", 0), std::invalid_argument);
}

}  // namespace
}  // namespace kvo::sim
