// Sync-word frames of the Ulvo detector, as the simulated instrument reads
// and writes them. Owned by UlvoModel (one codec and one parser each); runs
// on the endpoint's thread only, and in tests on the test's.
//
// A frame is a 2-byte sync word (67 1E from the host, B3 8F from the
// instrument), payload length n, sequence number and command code (16 bits
// each), n payload bytes and a CRC-32/MPEG-2 over bytes 2 .. 7+n; every
// multi-byte field, the CRC included, is big-endian. A reply repeats the
// request's sequence number and command, or carries an error code of 0x8000
// or more in place of the command.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Crc32.h"
#include "kvo/sim/model.h"

namespace kvo::sim::ulvo {

inline constexpr std::uint16_t kHostSync = 0x671E;
inline constexpr std::uint16_t kDeviceSync = 0xB38F;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kCrcSize = 4;
inline constexpr std::size_t kMaxPayload = 8192;
inline constexpr std::size_t kMaxFrame = kMaxPayload + kHeaderSize + kCrcSize;
inline constexpr std::uint16_t kErrorCodeBase = 0x8000;

// Big-endian field access. Reads past the end answer 0, so a short outside
// record is never read beyond its bytes; writes expect the room to exist.
inline std::uint16_t get16(ByteView b, std::size_t at) {
  return at + 2 <= b.size() ? static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]) : 0;
}
inline std::uint32_t get32(ByteView b, std::size_t at) {
  return at + 4 <= b.size() ? (static_cast<std::uint32_t>(get16(b, at)) << 16) | get16(b, at + 2) : 0;
}
inline std::uint64_t get64(ByteView b, std::size_t at) {
  return (static_cast<std::uint64_t>(get32(b, at)) << 32) | get32(b, at + 4);
}
inline float getF32(ByteView b, std::size_t at) {
  const std::uint32_t bits = get32(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
inline void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  put16(b, at, static_cast<std::uint16_t>(v >> 16));
  put16(b, at + 2, static_cast<std::uint16_t>(v));
}
inline void put64(Bytes& b, std::size_t at, std::uint64_t v) {
  put32(b, at, static_cast<std::uint32_t>(v >> 32));
  put32(b, at + 4, static_cast<std::uint32_t>(v));
}
inline void putF32(Bytes& b, std::size_t at, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  put32(b, at, bits);
}
// A text into a field of `width` bytes, cut to fit without a terminating zero.
inline void putText(Bytes& b, std::size_t at, std::size_t width, std::string_view text) {
  std::memcpy(b.data() + at, text.data(), std::min(width, text.size()));
}

// The reason of an error reply, added to kErrorCodeBase; the instruments on
// these frames share the list.
enum class Refusal : std::uint16_t {
  UnknownCommand = 1,
  BadLength = 2,
  OutOfRange = 3,
  NotAvailable = 4,
  NotReady = 5,
  InstrumentError = 6,  // the fault plan's instrument-error switch
};

// A host's frame: the request sync word and a whole header.
inline bool isRequest(ByteView frame) { return frame.size() >= kHeaderSize && get16(frame, 0) == kHostSync; }
inline std::uint16_t frameSequence(ByteView frame) { return get16(frame, 4); }
inline std::uint16_t frameCode(ByteView frame) { return get16(frame, 6); }
// The payload of a whole frame; empty when the frame is shorter than its length field says.
inline ByteView framePayload(ByteView frame) {
  const std::size_t len = get16(frame, 2);
  if (frame.size() < kHeaderSize + len) return {};
  return frame.subspan(kHeaderSize, len);
}

// The logs the sync-word instruments keep (the Ulvo detector, the Pemra
// collector, the Gantu pump, the Heliq thermostat): the error log of 28-byte records (0x0034) and the event log of
// 128-byte records (0x0038).
inline constexpr std::size_t kErrorRecordSize = 28;
inline constexpr std::size_t kEventRecordSize = 128;
inline constexpr std::size_t kMaxErrorRecords = 100;  // per log chunk
inline constexpr std::size_t kMaxEventRecords = 32;
struct ErrorLogRecord {
  std::uint8_t state, previousState;
  std::uint32_t seconds;
  std::uint64_t errors, warnings;
  std::uint32_t flags;
};
struct EventLogRecord {
  std::uint16_t code;
  std::uint32_t seconds;
  std::string text;
};
// One reply of a log to the request {u16 first index, u16 count}: u16 first
// index, u16 count, then the records from `first` on, numbered from 1. At
// most `most` records go out, fewer near the end.
Bytes errorLogChunk(const std::vector<ErrorLogRecord>& log, ByteView request, std::size_t most);
Bytes eventLogChunk(const std::vector<EventLogRecord>& log, ByteView request, std::size_t most);

// Appends one record to a log. The logs are numbered by a 16-bit first
// index, so older records make room once a log holds kLogCapacity.
inline constexpr std::size_t kLogCapacity = 60000;
template <typename Record>
void appendLogRecord(std::vector<Record>& log, Record record) {
  if (log.size() >= kLogCapacity) log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(kLogCapacity / 10));
  log.push_back(std::move(record));
}

// Where a reply frame carries its CRC, for the checksum fault; nullopt for a
// frame that is no reply.
std::optional<ChecksumField> replyChecksumField(ByteView frame);

// Builds and checks frames with one CRC object (its table is built once).
class FrameCodec {
 public:
  FrameCodec() : crc_(1) {}
  // A complete frame; throws std::length_error for a payload over kMaxPayload.
  Bytes build(std::uint16_t sync, std::uint16_t sequence, std::uint16_t code, ByteView payload);
  // The CRC of a frame: over its bytes 2 .. 7+n.
  std::uint32_t crcOf(ByteView headerAndPayload);
  // True when `frame` is exactly one frame (either sync word) whose CRC matches.
  bool intact(ByteView frame);
  // Writes the CRC of a complete frame again (after a field was changed).
  void seal(Bytes& frame);
  // The sequence-number fault: gives a reply another number under a good
  // CRC, so that only the number shows it answers no request. False for a
  // frame that is no reply.
  bool renumber(Bytes& frame);
  // The reply to a request: its sequence number and command with `payload`;
  // a refusal: the error code kErrorCodeBase | reason with the refused
  // command (u16) as payload.
  Bytes replyTo(ByteView request, ByteView payload);
  Bytes refusalTo(ByteView request, std::uint16_t reason);

 private:
  CCrc32 crc_;
};

// Splits the host's byte stream into intact request frames. The stream is
// outside input: a candidate with a length over 8192 or a bad CRC costs one
// byte and the search resumes right behind its first sync byte, so a request
// that directly follows a damaged one is still found. A frame start left
// incomplete longer than `stale` (a host that sent a cut frame and went on
// with its next request) is given up when new bytes arrive, as the
// instrument's inter-byte time-out would. The buffer holds at most one
// maximal frame plus the bytes of one feed.
class FrameParser {
 public:
  struct Stats {
    std::uint64_t frames = 0;
    std::uint64_t skippedBytes = 0;  // bytes that began no frame
    std::uint64_t badLength = 0;
    std::uint64_t badCrc = 0;
    std::uint64_t stale = 0;  // incomplete frames given up
  };

  explicit FrameParser(std::chrono::milliseconds stale = std::chrono::milliseconds(500));
  // Hands each intact frame to `onFrame` as a view valid during the call only.
  void feed(ByteView data, Clock::time_point now, const std::function<void(ByteView)>& onFrame);
  void reset();
  std::size_t pendingSize() const { return buffer_.size(); }
  const Stats& stats() const { return stats_; }

 private:
  std::chrono::milliseconds staleAfter_;
  Bytes buffer_;
  std::optional<Clock::time_point> waitingSince_;
  FrameCodec codec_;
  Stats stats_;
};

}  // namespace kvo::sim::ulvo
