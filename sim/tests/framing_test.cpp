/*
 * Checks how two framers cut a byte stream into units: one into text lines, the other into binary
 * frames whose length stands in a header field. Input goes in through feed() in arbitrary pieces,
 * and each call returns the units completed by then, while the framer keeps the unfinished rest
 * for the next call. The tests therefore split input at awkward points and also count what is
 * thrown away, since a framer must find the next good unit after noise without storing the bad
 * input.
 */
#include "kvo/sim/framing.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kvo::sim {
namespace {

// Gathers the lines of all pieces in order; the framer is passed by reference, so a later call
// continues with whatever it still holds.
std::vector<std::string> feedAll(LineFramer& framer, const std::vector<std::string>& pieces) {
  std::vector<std::string> lines;
  for (const auto& piece : pieces) {
    for (auto& line : framer.feed(asBytes(piece))) lines.push_back(std::move(line));
  }
  return lines;
}

TEST(LineFramer, SplitsLinesAcrossPiecesAndTerminators) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
    std::size_t pending;
  };
  // The pending column is the unfinished tail: "a\rb\nc" gives a and b and leaves the one byte of
  // c. The binary row passes explicit lengths because a plain literal would end at its NUL byte.
  const Case cases[] = {
      {"CR LF", {"a\r\nb\r\n"}, {"a", "b"}, 0},
      {"CR only and LF only", {"a\rb\nc"}, {"a", "b"}, 1},
      {"terminator split from its line", {"ab", "c\r", "\nd", "\n"}, {"abc", "d"}, 0},
      {"empty lines skipped", {"\r\n\r\n\nx\n\n"}, {"x"}, 0},
      {"binary bytes kept", {std::string("a\0b\xff\n", 5)}, {std::string("a\0b\xff", 4)}, 0},
  };
  for (const auto& row : cases) {
    LineFramer framer;
    EXPECT_EQ(feedAll(framer, row.pieces), row.lines) << row.name;
    EXPECT_EQ(framer.pendingSize(), row.pending) << row.name;
  }
}

TEST(LineFramer, DiscardsOverlongLinesAndResynchronises) {
  LineFramer framer({"\n", true, 8});
  // The 20 x bytes already exceed the limit of 8, and the 5 y bytes continue the same line, so one
  // overlong line is counted and reading resumes after its terminator.
  const auto lines = feedAll(framer, {"short\n", std::string(20, 'x'), std::string(5, 'y') + "\nok\n"});
  EXPECT_EQ(lines, (std::vector<std::string>{"short", "ok"}));
  EXPECT_EQ(framer.overlongLines(), 1u);
  // Exactly maxLength is still a line.
  EXPECT_EQ(feedAll(framer, {"12345678\n"}), std::vector<std::string>{"12345678"});
}

TEST(LineFramer, KeepsEmptyLinesWhenAsked) {
  LineFramer framer({"\n", false, 64});
  EXPECT_EQ(feedAll(framer, {"\na\n\n"}), (std::vector<std::string>{"", "a", ""}));
}

// STX, length (bytes after the length field up to ETX exclusive), payload,
// checksum, ETX: total = length + 3.
LengthPrefixedFormat stxFormat() {
  LengthPrefixedFormat f;
  f.sync = {0x02};
  f.lengthOffset = 1;
  f.lengthSize = 1;
  // The 3 covers STX, the length byte and ETX, which the length leaves out: length 3 makes a
  // 6-byte frame, length 1 a 4-byte one.
  f.lengthAdjust = 3;
  f.maxFrame = 64;
  f.checksumSize = 1;
  f.trailerSize = 1;
  return f;
}

TEST(LengthPrefixedFramer, FramesResynchronisesAndLocatesTheChecksum) {
  LengthPrefixedFramer framer(stxFormat());
  const Bytes frame1 = {0x02, 0x03, 'a', 'b', 0x55, 0x03};  // length 3: a b crc
  const Bytes frame2 = {0x02, 0x01, 0x77, 0x03};             // empty payload
  Bytes stream = {0xFF, 0x00};                                // noise before a frame
  stream.insert(stream.end(), frame1.begin(), frame1.end());
  stream.insert(stream.end(), {0x02, 0xF0});                  // impossible length: resync
  stream.insert(stream.end(), frame2.begin(), frame2.end());

  std::vector<Bytes> frames;
  // Fed one byte at a time: partial headers and bodies must wait.
  for (std::uint8_t b : stream) {
    for (auto& f : framer.feed(ByteView(&b, 1))) frames.push_back(std::move(f));
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], frame1);
  EXPECT_EQ(frames[1], frame2);
  // 0xF0 would mean 240 + 3 = 243 bytes, over the maximum of 64, so both bytes of that false start
  // are discarded.
  EXPECT_EQ(framer.discardedBytes(), 4u);  // FF 00, then 02 F0

  const auto field = framer.checksumField(frames[0]);
  ASSERT_TRUE(field);
  // Counted from the end: 6 bytes less 1 of trailer and 1 of checksum gives offset 4.
  EXPECT_EQ(field->offset, 4u);
  EXPECT_EQ(field->length, 1u);
  EXPECT_FALSE(framer.checksumField(ByteView(frame1.data(), 2)));
}

TEST(LengthPrefixedFramer, WideLengthFieldsInBothByteOrders) {
  for (bool bigEndian : {false, true}) {
    LengthPrefixedFormat f;
    f.sync = {0xAA, 0x55};
    f.lengthOffset = 2;
    f.lengthSize = 2;
    f.bigEndian = bigEndian;
    f.lengthAdjust = 0;  // the length counts the whole frame
    f.maxFrame = 1024;
    LengthPrefixedFramer framer(f);
    Bytes frame(300, 0x11);
    frame[0] = 0xAA;
    frame[1] = 0x55;
    framer.putLength(frame, 300);
    // 300 is 0x012C, so the first length byte is 01 in big-endian order and 2C in little-endian.
    EXPECT_EQ(frame[2], bigEndian ? 0x01 : 0x2C);
    const auto frames = framer.feed(frame);
    ASSERT_EQ(frames.size(), 1u) << "big endian " << bigEndian;
    EXPECT_EQ(frames[0], frame);
    EXPECT_EQ(framer.discardedBytes(), 0u);
  }
}

TEST(LengthPrefixedFramer, RejectsFormatsThatCannotFrame) {
  auto f = stxFormat();
  f.lengthSize = 3;
  EXPECT_THROW(LengthPrefixedFramer{f}, std::invalid_argument);
  f = stxFormat();
  // Even a frame with an empty payload takes 4 bytes here, so a maximum of 3 could never hold one.
  f.maxFrame = 3;
  EXPECT_THROW(LengthPrefixedFramer{f}, std::invalid_argument);
}

TEST(LengthPrefixedFramer, OversizedLengthNeverBuffersUnboundedly) {
  auto f = stxFormat();
  LengthPrefixedFramer framer(f);
  // A stream of STX 0xFF pairs: every candidate is rejected at once.
  Bytes junk;
  // 0xFF asks for 255 + 3 = 258 bytes, over the limit of 64. All 20000 bytes must count as
  // discarded, so not even the last pair stays buffered.
  for (int i = 0; i < 10000; ++i) junk.insert(junk.end(), {0x02, 0xFF});
  EXPECT_TRUE(framer.feed(junk).empty());
  EXPECT_EQ(framer.discardedBytes(), junk.size());
}

}  // namespace
}  // namespace kvo::sim
