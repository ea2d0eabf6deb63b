// The Ulvo simulator's sync-word codec: frames as the wire format gives them,
// and what the instrument makes of a byte stream from the host.
#include "kvo/sim/ulvo_frame.h"

#include <gtest/gtest.h>

#include "ulvo_test_util.h"

namespace kvo::sim::ulvo {
namespace {

using namespace std::chrono_literals;
using testing::hexBytes;
using testing::ulvoJoin;

TEST(UlvoFrame, BuildsTheIdentificationRequestAndTheCheckValue) {
  FrameCodec codec;
  EXPECT_EQ(codec.build(kHostSync, 0, 0x0000, {}), hexBytes("67 1E 00 00 00 00 00 00 3A 7A BC 72"));
  // CRC-32/MPEG-2 check value; the first two bytes stand for the uncovered sync word.
  const std::string digits = "..123456789";
  EXPECT_EQ(codec.crcOf(asBytes(digits)), 0x0376E6E7u);

  const Bytes reply = codec.build(kDeviceSync, 0x1234, 0x0122, Bytes{0x00, 0xFE});
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 10), hexBytes("B3 8F 00 02 12 34 01 22 00 FE"));
  EXPECT_TRUE(codec.intact(reply));
  for (std::size_t i = 2; i < reply.size(); ++i) {
    Bytes damaged = reply;
    damaged[i] ^= 0x01;
    EXPECT_FALSE(codec.intact(damaged)) << "byte " << i;
  }
  EXPECT_FALSE(codec.intact(ByteView(reply).first(reply.size() - 1)));
  EXPECT_NO_THROW(codec.build(kDeviceSync, 0, 1, Bytes(kMaxPayload)));
  EXPECT_THROW(codec.build(kDeviceSync, 0, 1, Bytes(kMaxPayload + 1)), std::length_error);
}

TEST(UlvoFrame, ParserFindsIntactRequestsAndSkipsTheRest) {
  FrameCodec codec;
  const Bytes a = codec.build(kHostSync, 1, 0x0080, {});
  const Bytes b = codec.build(kHostSync, 2, 0x0123, Bytes{0x01, 0x18});
  Bytes badCrc = a;
  badCrc.back() ^= 0xFF;
  Bytes tooLong = a;
  put16(tooLong, 2, kMaxPayload + 1);
  const Bytes reply = codec.build(kDeviceSync, 1, 0x0080, {});
  const Bytes maximal = codec.build(kHostSync, 3, 0x0007, Bytes(kMaxPayload, 0x67));
  struct Case {
    const char* name;
    Bytes stream;
    std::vector<Bytes> frames;
  } cases[] = {
      {"two back to back", ulvoJoin({a, b}), {a, b}},
      {"garbage ahead", ulvoJoin({hexBytes("00 67 67 12 FF 1E"), a}), {a}},
      {"bad CRC, then a good request", ulvoJoin({badCrc, b}), {b}},
      {"length over 8192", ulvoJoin({tooLong, a}), {a}},
      {"a reply frame is no request", ulvoJoin({reply, b}), {b}},
      {"longest payload", maximal, {maximal}},
  };
  for (const auto& c : cases) {
    FrameParser parser;
    std::vector<Bytes> got;
    const auto now = Clock::now();
    // Fed one byte at a time as well as whole: the split must not matter.
    for (std::size_t i = 0; i < c.stream.size(); ++i)
      parser.feed(ByteView(c.stream).subspan(i, 1), now, [&](ByteView f) { got.emplace_back(f.begin(), f.end()); });
    EXPECT_EQ(got, c.frames) << c.name;
    got.clear();
    FrameParser whole;
    whole.feed(c.stream, now, [&](ByteView f) { got.emplace_back(f.begin(), f.end()); });
    EXPECT_EQ(got, c.frames) << c.name << " (whole)";
    EXPECT_EQ(whole.pendingSize(), 0u) << c.name;
  }
}

TEST(UlvoFrame, ACutRequestIsGivenUpAfterHalfASecond) {
  FrameCodec codec;
  const Bytes cut = codec.build(kHostSync, 1, 0x0007, Bytes(20, 'x'));
  const Bytes next = codec.build(kHostSync, 2, 0x0000, {});
  std::vector<Bytes> got;
  auto keep = [&](ByteView f) { got.emplace_back(f.begin(), f.end()); };
  const auto t0 = Clock::now();
  // Within the time-out the next request is taken as the rest of the cut one...
  FrameParser patient;
  patient.feed(ByteView(cut).first(10), t0, keep);
  patient.feed(next, t0 + 400ms, keep);
  EXPECT_TRUE(got.empty());
  // ...after it, the waiting start is given up and the next request is found.
  FrameParser parser;
  parser.feed(ByteView(cut).first(10), t0, keep);
  parser.feed(ByteView(cut).subspan(10, 6), t0 + 400ms, keep);
  parser.feed(next, t0 + 1000ms, keep);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], next);
  EXPECT_EQ(parser.stats().stale, 1u);
}

}  // namespace
}  // namespace kvo::sim::ulvo
