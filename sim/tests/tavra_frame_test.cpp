/*
 * Checks the frame layer without a socket: building frames, finding them again in a byte stream,
 * and reading fields and the old configuration layout. Frames made by FrameCodec are damaged, cut
 * or joined and then fed to a FrameParser, whose returned frames, counters and pending bytes are
 * compared. Time is passed to feed() by the caller, so the stale-frame case needs no sleeping.
 */
#include "kvo/sim/tavra_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "kvo/sim/tavra_model.h"
#include "sim_test_util.h"

namespace kvo::sim::tavra {
namespace {

using namespace std::chrono_literals;

Bytes hex(const std::string& text) { return testing::hexBytes(text); }

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(TavraFrame, BuildsTheHostExamples) {
  FrameCodec codec;
  EXPECT_EQ(codec.build(kHostMagic, 0x0000, {}), hex("CD F1 00 00 00 00 00 00 44 3A 2F FA"));
  const Bytes payload{1, 0, 0, 0};
  EXPECT_EQ(codec.build(kHostMagic, 0x014A, payload), hex("CD F1 00 00 04 00 4A 01 01 00 00 00 94 A3 62 24"));
  const Bytes reply = codec.build(kDeviceMagic, 0x0120, Bytes{1, 0, 0, 0});
  EXPECT_EQ(reply[0], 0xE1);
  EXPECT_EQ(reply[1], 0x98);
  EXPECT_TRUE(codec.intact(reply));
  Bytes damaged = reply;
  damaged[9] ^= 1;
  EXPECT_FALSE(codec.intact(damaged));
  EXPECT_FALSE(codec.intact(ByteView(reply).first(reply.size() - 1)));
  // Too much payload is an exception at build time, not a frame the receiver would have to reject.
  EXPECT_THROW(codec.build(kDeviceMagic, 1, Bytes(kMaxPayload + 4)), std::length_error);
}

// What the instrument makes of a byte stream from the host.
TEST(TavraFrame, ParserFindsIntactFramesAndSkipsTheRest) {
  FrameCodec codec;
  const Bytes a = codec.build(kHostMagic, 0x0120, {});
  const Bytes b = codec.build(kHostMagic, 0x0142, Bytes{1, 0, 1, 0});
  Bytes badCrc = a;
  badCrc.back() ^= 0xFF;
  // The patched length also breaks the CRC, yet the cases below expect badLength 1 and badCrc 0:
  // the length is judged first.
  Bytes badLen6 = a, badLen8196 = a;
  put16(badLen6, 4, 6);
  put16(badLen8196, 4, 8196);
  const Bytes device = codec.build(kDeviceMagic, 0x0120, {});
  // A payload full of the first magic byte shows that payload bytes are not taken for the start of
  // a frame.
  const Bytes maximal = codec.build(kHostMagic, 0x0106, Bytes(kMaxPayload, 0xCD));

  struct Case {
    const char* name;
    Bytes stream;
    std::vector<Bytes> frames;
    std::uint64_t badCrc, badLength;
    std::size_t pending;
  } cases[] = {
      {"one frame", a, {a}, 0, 0, 0},
      {"two back to back", cat({a, b}), {a, b}, 0, 0, 0},
      {"garbage before", cat({hex("00 11 CD 22 F1"), b}), {b}, 0, 0, 0},
      {"bad CRC then a frame", cat({badCrc, b}), {b}, 1, 0, 0},
      {"length 6 then a frame", cat({badLen6, b}), {b}, 0, 1, 0},
      {"length 8196 then a frame", cat({badLen8196, b}), {b}, 0, 1, 0},
      {"stray magic byte right before a frame", cat({hex("CD"), a}), {a}, 0, 0, 0},
      {"instrument frames are not requests", cat({device, a}), {a}, 0, 0, 0},
      {"largest payload", maximal, {maximal}, 0, 0, 0},
      {"incomplete frame waits", Bytes(a.begin(), a.begin() + 10), {}, 0, 0, 10},
      {"lone first magic byte waits", hex("00 CD"), {}, 0, 0, 1},
  };
  const auto t0 = Clock::now();
  for (const auto& c : cases) {
    // Whole, byte by byte and in fives, so that frame boundaries fall inside chunks. Each run has
    // a fresh parser, as its counters add up, and one time stamp, so nothing goes stale.
    for (std::size_t piece : {c.stream.size(), std::size_t{1}, std::size_t{5}}) {
      FrameParser parser;
      std::vector<Bytes> got;
      for (std::size_t at = 0; at < c.stream.size(); at += piece) {
        const ByteView chunk(c.stream.data() + at, std::min(piece, c.stream.size() - at));
        for (auto& f : parser.feed(chunk, t0)) got.push_back(std::move(f));
      }
      EXPECT_EQ(got, c.frames) << c.name << " in pieces of " << piece;
      EXPECT_EQ(parser.stats().badCrc, c.badCrc) << c.name;
      EXPECT_EQ(parser.stats().badLength, c.badLength) << c.name;
      EXPECT_EQ(parser.pendingSize(), c.pending) << c.name;
    }
  }
}

TEST(TavraFrame, ParserGivesUpACutFrameWhenTheNextRequestComesLate) {
  FrameCodec codec;
  const Bytes cut = codec.build(kHostMagic, 0x0126, Bytes(56, 0));
  const Bytes next = codec.build(kHostMagic, 0x0000, {});
  const auto t0 = Clock::now();

  FrameParser parser(kHostMagic, 500ms);
  EXPECT_TRUE(parser.feed(ByteView(cut).first(30), t0).empty());
  // The cut frame is 8 + 56 + 4 = 68 bytes and 30 have come. Without the 500 ms limit the 12 bytes
  // of the next request would be swallowed as its payload (42 of 68) and nothing returned.
  const auto late = parser.feed(next, t0 + 1s);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0], next);
  EXPECT_EQ(parser.stats().stale, 1u);
  EXPECT_EQ(parser.pendingSize(), 0u);

  // The waiting frame completed in time is taken as usual.
  FrameParser patient(kHostMagic, 500ms);
  patient.feed(ByteView(cut).first(30), t0);
  const auto whole = patient.feed(ByteView(cut).subspan(30), t0 + 400ms);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0], cut);
}

TEST(TavraFrame, FieldReadsStayInsideTheBuffer) {
  const Bytes b{1, 2, 3};
  EXPECT_EQ(get16(b, 0), 0x0201);
  // Needs bytes 2 and 3 of a three-byte buffer, so the read gives 0 instead of going past the end.
  EXPECT_EQ(get16(b, 2), 0);
  EXPECT_EQ(get32(b, 0), 0u);
  EXPECT_TRUE(framePayload(b).empty());
}

TEST(TavraFrame, OldConfigurationLayoutRoundTrips) {
  Bytes d = defaultConfigRecord();
  put16(d, 16, 5);   // spectrum rate: not in the old layout
  put16(d, 18, 20);  // channel rate: the old layout's one rate
  put16(d, 20, 77);  // reserved: not in the old layout
  const Bytes r = configToOld(d);
  ASSERT_EQ(r.size(), kOldConfigSize);
  EXPECT_EQ(get16(r, 16), 20);
  // The old layout has one rate at 16 and neither the second rate nor the reserved word, so what
  // stands at 22 and later moves down by four: 22 to 18, 55 to 51.
  EXPECT_EQ(get16(r, 18), get16(d, 22));
  EXPECT_EQ(r[51], d[55]);
  const Bytes back = configFromOld(r);
  // The one old rate fills both new ones: the 5 is lost and 20 comes back twice.
  EXPECT_EQ(get16(back, 16), 20);
  EXPECT_EQ(get16(back, 18), 20);
  EXPECT_EQ(get16(back, 20), 0);
  EXPECT_TRUE(std::equal(back.begin() + 22, back.end(), d.begin() + 22));
}

}  // namespace
}  // namespace kvo::sim::tavra
