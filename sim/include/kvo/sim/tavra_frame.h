// Frames of the Tavra detector's binary protocol, as the simulated
// instrument reads and writes them.
//
// A frame is an 8-byte header (magic, reserved word, payload length L,
// command code; all little-endian), L payload bytes and a CRC-32/MPEG-2 over
// header and payload, fed word-wise (each 4-byte group as bytes 3, 2, 1, 0)
// and stored little-endian. The host's frames start with CD F1, the
// instrument's with E1 98.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <functional>
#include <vector>

#include "Crc32.h"
#include "kvo/sim/model.h"

namespace kvo::sim::tavra {

inline constexpr std::uint16_t kHostMagic = 0xF1CD;
inline constexpr std::uint16_t kDeviceMagic = 0x98E1;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kCrcSize = 4;
inline constexpr std::size_t kMaxPayload = 8192;
inline constexpr std::size_t kMaxFrame = kMaxPayload + kHeaderSize + kCrcSize;
inline constexpr std::uint16_t kErrorReplyBit = 0x8000;

// Little-endian field access on byte buffers. Reads past the end answer 0,
// so a short outside record can never be read beyond its bytes.
inline std::uint16_t get16(ByteView b, std::size_t at) {
  return at + 2 <= b.size() ? static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)) : 0;
}
inline std::uint32_t get32(ByteView b, std::size_t at) {
  return at + 4 <= b.size()
             ? static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
                   (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24)
             : 0;
}
inline std::uint64_t get64(ByteView b, std::size_t at) {
  return static_cast<std::uint64_t>(get32(b, at)) | (static_cast<std::uint64_t>(get32(b, at + 4)) << 32);
}
inline float getF32(ByteView b, std::size_t at) {
  const std::uint32_t bits = get32(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
inline void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put64(Bytes& b, std::size_t at, std::uint64_t v) {
  put32(b, at, static_cast<std::uint32_t>(v));
  put32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}
inline void putF32(Bytes& b, std::size_t at, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  put32(b, at, bits);
}
// A text into a field of `width` bytes, cut to fit; the rest of the field
// keeps what it holds (zeros in a fresh record).
inline void putText(Bytes& b, std::size_t at, std::size_t width, std::string_view text) {
  std::memcpy(b.data() + at, text.data(), std::min(width, text.size()));
}
inline void putF64(Bytes& b, std::size_t at, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  put64(b, at, bits);
}

// Builds and checks frames with one CRC object (its table is built once).
class FrameCodec {
 public:
  FrameCodec() : crc_(1) {}
  // A complete frame; the payload must not exceed kMaxPayload.
  Bytes build(std::uint16_t magic, std::uint16_t code, ByteView payload);
  // The word-wise CRC over `covered` bytes.
  std::uint32_t crcOf(ByteView covered);
  // True when `frame` is exactly one frame (any magic) whose CRC matches.
  bool intact(ByteView frame);

 private:
  CCrc32 crc_;
};

inline std::uint16_t frameCode(ByteView frame) { return get16(frame, 6); }
inline ByteView framePayload(ByteView frame) {
  const std::size_t len = get16(frame, 4);
  if (frame.size() < kHeaderSize + len) return {};
  return frame.subspan(kHeaderSize, len);
}

// Splits a byte stream into intact frames of one magic. The stream is
// outside input: a candidate with a bad length or CRC costs one byte and the
// search resumes right behind its first byte, so a frame that directly
// follows a damaged one is still found. A frame start that stays incomplete
// longer than `stale` (a host that sent a cut frame and went on with the next
// request) is given up when new bytes arrive, as an instrument's inter-byte
// time-out would. The buffer never holds more than one maximal frame plus the
// bytes of one feed.
class FrameParser {
 public:
  struct Stats {
    std::uint64_t frames = 0;
    std::uint64_t skippedBytes = 0;  // bytes that began no frame
    std::uint64_t badLength = 0;     // length field over 8192 or not a multiple of 4
    std::uint64_t badCrc = 0;
    std::uint64_t stale = 0;         // incomplete frames given up
  };

  explicit FrameParser(std::uint16_t magic = kHostMagic,
                       std::chrono::milliseconds stale = std::chrono::milliseconds(500));
  std::vector<Bytes> feed(ByteView data, Clock::time_point now);
  // The same without copies: each intact frame is handed over as a view that
  // is valid only during the call, which must not feed this parser again.
  void feed(ByteView data, Clock::time_point now, const std::function<void(ByteView)>& onFrame);
  void reset();
  std::size_t pendingSize() const { return buffer_.size(); }
  const Stats& stats() const { return stats_; }

 private:
  void drop(std::size_t n);

  std::uint8_t lo_, hi_;
  std::chrono::milliseconds staleAfter_;
  Bytes buffer_;
  std::size_t head_ = 0;  // bytes of buffer_ consumed during a feed
  std::optional<Clock::time_point> waitingSince_;
  FrameCodec codec_;
  Stats stats_;
};

}  // namespace kvo::sim::tavra
