// The simulator's XPort: both queries answered byte for byte, everything
// else ignored, and each malformed-reply mode sending exactly what it
// promises. The responder answers on its own thread; the host here is a
// plain socket on 127.0.0.1. Responders take 127.0.3.50-59.
#include "kvo/sim/discovery.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim_test_util.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;
using testing::fieldText;
using testing::UdpHost;

// A query must match in all four bytes and in length; the ignore test alters single bytes and the
// length and expects silence. The last byte tells the two queries apart: F6 is answered with F7 in
// that place, E2 with D2.
const Bytes kAddressQuery{0x00, 0x01, 0x00, 0xF6};
const Bytes kDescriptionQuery{0x00, 0x01, 0x00, 0xE2};

// Every datagram that answers `query`: `expected` of them, each within 2 s;
// then none for a moment.
std::vector<Bytes> exchange(UdpHost& host, const XPortResponder& responder, const Bytes& query, std::size_t expected) {
  host.sendTo(responder.address(), responder.port(), query);
  std::vector<Bytes> out;
  // The first time-out ends the loop, so a missing reply shows up as a short list in the caller's
  // size or shape check, not as a failure here.
  while (out.size() < expected) {
    std::string from;
    auto d = host.receive(2000ms, &from, 1024);
    if (!d) break;
    EXPECT_EQ(from, responder.address());
    out.push_back(std::move(*d));
  }
  // A surplus datagram is added to the list so that the caller's comparison fails. When no reply
  // is expected this is the only wait, hence the longer one. Only one surplus is taken; a further
  // one would be read by the next exchange on the same host.
  if (auto extra = host.receive(expected == 0 ? 300ms : 100ms, nullptr, 1024)) out.push_back(std::move(*extra));
  return out;
}

TEST(XPortResponder, AnswersBothQueriesWithTheirReplies) {
  XPortIdentity identity;
  identity.mac = {0x00, 0x20, 0x4A, 0xA1, 0xB2, 0xC3};
  identity.serial = "U0815";
  identity.deviceText = xportDeviceText("Ulvo UV-1");
  // Port 0 leaves the choice of a free port to the system, so the queries go to the port the
  // responder reports.
  XPortResponder responder("127.0.3.50", 0, identity);
  ASSERT_NE(responder.port(), 0);
  UdpHost host;

  const auto address = exchange(host, responder, kAddressQuery, 1);
  ASSERT_EQ(address.size(), 1u);
  // The whole reply is compared, so each byte not set here must be zero. The MAC fills the last
  // six bytes, 24 to 29.
  Bytes expected(30, 0);
  expected[3] = 0xF7;
  expected[8] = 'X';
  for (int i = 0; i < 6; ++i) expected[24 + i] = identity.mac[i];
  EXPECT_EQ(address[0], expected);

  const auto description = exchange(host, responder, kDescriptionQuery, 1);
  ASSERT_EQ(description.size(), 1u);
  const Bytes& d = description[0];
  ASSERT_EQ(d.size(), 130u);
  EXPECT_EQ(Bytes(d.begin(), d.begin() + 4), (Bytes{0x00, 0x00, 0x00, 0xD2}));
  EXPECT_EQ(fieldText(d, 31, 33), "U0815");
  // The text field runs from byte 97 to 129, the end of the 130-byte reply.
  EXPECT_EQ(fieldText(d, 97, 33), "Vaku;Ulvo UV-1");
  EXPECT_EQ(responder.answered(), 2u);
}

TEST(XPortResponder, TextsLongerThanTheirFieldFillItWithoutAZero) {
  XPortIdentity identity;
  identity.deviceText = xportDeviceText(std::string(40, 'N'));
  XPortResponder responder("127.0.3.51", 0, identity);
  UdpHost host;
  const auto description = exchange(host, responder, kDescriptionQuery, 1);
  ASSERT_EQ(description.size(), 1u);
  ASSERT_EQ(description[0].size(), 130u);
  // The prefix takes 5 of the 33 bytes, so 28 of the 40 letters fit and no terminating zero
  // follows them.
  EXPECT_EQ(fieldText(description[0], 97, 33), ("Vaku;" + std::string(40, 'N')).substr(0, 33));
}

TEST(XPortResponder, IgnoresEverythingButTheTwoQueries) {
  XPortResponder responder("127.0.3.52", 0, XPortIdentity{});
  UdpHost host;
  // All five go out before the single wait, so one silence covers a wrong last byte, an extra
  // byte, a cut query, a wrong second byte and an unrelated datagram.
  for (const Bytes& b : {Bytes{0x00, 0x01, 0x00, 0xF7}, Bytes{0x00, 0x01, 0x00, 0xF6, 0x00}, Bytes{0x00, 0x01},
                         Bytes{0x00, 0x00, 0x00, 0xF6}, Bytes{0xCD, 0xF1, 0, 0, 0, 0, 0, 0x09, 0xF9, 0x38, 0xA8, 0xDF}})
    host.sendTo(responder.address(), responder.port(), b);
  EXPECT_FALSE(host.receive(300ms));
  EXPECT_EQ(responder.answered(), 0u);
  // An address outside loopback must already fail in the constructor.
  EXPECT_THROW(XPortResponder("192.168.91.20", 0, XPortIdentity{}), std::invalid_argument);
}

TEST(XPortResponder, EachFaultSendsWhatItSays) {
  // A datagram by its length and last signature byte (0 for fragments).
  struct Shape {
    std::size_t size;
    std::uint8_t signature;
    bool operator==(const Shape&) const = default;
  };
  struct Case {
    const char* name;
    std::vector<Shape> address;
    std::vector<Shape> description;
  };
  // Shapes are compared in sending order. In the noise rows the inverted signatures are 0xF7 ^
  // 0xFF = 0x08 and 0xD2 ^ 0xFF = 0x2D, and the well-formed reply comes last. An empty list means
  // the query must stay unanswered.
  const Case cases[] = {
      {"none", {{30, 0xF7}}, {{130, 0xD2}}},
      {"noise",
       {{3, 0}, {30, 0xF7 ^ 0xFF}, {29, 0xF7}, {513, 0xF7}, {30, 0xF7}},
       {{3, 0}, {130, 0xD2 ^ 0xFF}, {129, 0xD2}, {513, 0xD2}, {130, 0xD2}}},
      {"short", {{29, 0xF7}}, {{129, 0xD2}}},
      {"no-device-text", {{30, 0xF7}}, {{130, 0xD2}}},
      {"oversized", {{513, 0xF7}}, {{513, 0xD2}}},
      {"address-only", {{30, 0xF7}}, {}},
      {"description-only", {}, {{130, 0xD2}}},
      {"two-address", {{30, 0xF7}, {30, 0xF7}}, {{130, 0xD2}}},
  };
  XPortResponder responder("127.0.3.53", 0, XPortIdentity{});
  UdpHost host;
  auto shapes = [](const std::vector<Bytes>& datagrams) {
    std::vector<Shape> out;
    // A 3-byte fragment has no fourth byte to read, so it counts as signature 0.
    for (const Bytes& d : datagrams) out.push_back({d.size(), d.size() >= 4 ? d[3] : std::uint8_t{0}});
    return out;
  };
  for (const Case& c : cases) {
    const auto fault = xportReplyFaultFromName(c.name);
    ASSERT_TRUE(fault) << c.name;
    // One responder serves all the cases, so each new fault must fully replace the one before.
    responder.setFault(*fault);
    const auto address = exchange(host, responder, kAddressQuery, c.address.size());
    EXPECT_EQ(shapes(address), c.address) << c.name;
    const auto description = exchange(host, responder, kDescriptionQuery, c.description.size());
    EXPECT_EQ(shapes(description), c.description) << c.name;
    // This mode has the same shapes as "none"; only the zero at the start of the text field tells
    // them apart.
    if (std::string(c.name) == "no-device-text") {
      ASSERT_EQ(description.size(), 1u);
      EXPECT_EQ(description[0][97], 0);
    }
  }
  EXPECT_FALSE(xportReplyFaultFromName("garbage"));
}

TEST(XPortResponder, SettingStartsMovesAndStopsTheResponder) {
  std::unique_ptr<XPortResponder> responder;
  applyXPortSetting(responder, "", 0, XPortIdentity{});
  EXPECT_FALSE(responder);
  applyXPortSetting(responder, "127.0.3.54", 0, XPortIdentity{});
  ASSERT_TRUE(responder);
  // Kept only to compare identity: the same address must keep the same object, while the new
  // serial still reaches the next reply.
  const XPortResponder* first = responder.get();
  XPortIdentity renamed;
  renamed.serial = "NEW01";
  applyXPortSetting(responder, "127.0.3.54", 0, renamed);
  EXPECT_EQ(responder.get(), first);
  UdpHost host;
  const auto description = exchange(host, *responder, kDescriptionQuery, 1);
  ASSERT_EQ(description.size(), 1u);
  EXPECT_EQ(fieldText(description[0], 31, 33), "NEW01");
  applyXPortSetting(responder, "127.0.3.55", 0, renamed);
  ASSERT_TRUE(responder);
  EXPECT_EQ(responder->address(), "127.0.3.55");
  // An empty address stops a running responder and leaves the pointer null, just as it left it
  // null at the start.
  applyXPortSetting(responder, "", 0, renamed);
  EXPECT_FALSE(responder);
}

}  // namespace
}  // namespace kvo::sim
