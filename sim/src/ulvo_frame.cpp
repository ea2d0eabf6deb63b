/*
 * Builds, seals and checks the binary frames between host and instrument, cuts host frames out of
 * a byte stream, and packs pages of the two logs. A frame is a sync word, payload length,
 * sequence, code, payload and a trailing CRC; replies and refusals go through build(), which seals
 * last because the CRC covers the fields before it. The parser keeps an unfinished frame between
 * calls of feed() and hands a frame on once the codec finds it intact.
 */
#include "kvo/sim/ulvo_frame.h"

#include <algorithm>
#include <stdexcept>

namespace kvo::sim::ulvo {

Bytes FrameCodec::build(std::uint16_t sync, std::uint16_t sequence, std::uint16_t code, ByteView payload) {
  if (payload.size() > kMaxPayload) throw std::length_error("Ulvo frame payload over 8192 bytes");
  Bytes frame(kHeaderSize + payload.size() + kCrcSize, 0);
  put16(frame, 0, sync);
  put16(frame, 2, static_cast<std::uint16_t>(payload.size()));
  put16(frame, 4, sequence);
  put16(frame, 6, code);
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!payload.empty()) std::memcpy(frame.data() + kHeaderSize, payload.data(), payload.size());
  seal(frame);
  return frame;
}

std::uint32_t FrameCodec::crcOf(ByteView headerAndPayload) {
  // The sync word is not covered: the CRC starts at the length field.
  if (headerAndPayload.size() < 2) return crc_.Calc(nullptr, 0);
  // The check above keeps this subtraction from wrapping around.
  return crc_.Calc(headerAndPayload.data() + 2, static_cast<UINT>(headerAndPayload.size() - 2));
}

// Has to run again after a change to the length, sequence, code or payload, or intact() will
// reject the frame. It does not compare the length field with the real size.
void FrameCodec::seal(Bytes& frame) {
  if (frame.size() < kHeaderSize + kCrcSize) throw std::length_error("Ulvo frame shorter than its header and CRC");
  const std::size_t covered = frame.size() - kCrcSize;
  put32(frame, covered, crcOf(ByteView(frame.data(), covered)));
}

// The size is tested before the length field is read, and the length must match the size exactly
// before the CRC is fetched, so no read leaves the frame. The sync word is not looked at.
bool FrameCodec::intact(ByteView frame) {
  if (frame.size() < kHeaderSize + kCrcSize) return false;
  const std::size_t len = get16(frame, 2);
  if (len > kMaxPayload || frame.size() != len + kHeaderSize + kCrcSize) return false;
  return crcOf(frame.first(kHeaderSize + len)) == get32(frame, kHeaderSize + len);
}

// Gives a device frame a sequence that no longer matches its request while its CRC still holds.
// The sum wraps at 16 bits: 0x0001 becomes 0x5A5B, 0xB000 becomes 0x0A5A. Other frames are left as
// they are.
bool FrameCodec::renumber(Bytes& frame) {
  if (frame.size() < kHeaderSize + kCrcSize || get16(frame, 0) != kDeviceSync) return false;
  put16(frame, 4, static_cast<std::uint16_t>(frameSequence(frame) + 0x5A5A));
  seal(frame);
  return true;
}

Bytes FrameCodec::replyTo(ByteView request, ByteView payload) {
  return build(kDeviceSync, frameSequence(request), frameCode(request), payload);
}

// The code field carries the reason here, so the refused command's code travels as the two-byte
// payload.
Bytes FrameCodec::refusalTo(ByteView request, std::uint16_t reason) {
  Bytes echo(2);
  put16(echo, 0, frameCode(request));
  return build(kDeviceSync, frameSequence(request), static_cast<std::uint16_t>(kErrorCodeBase | reason), echo);
}

std::optional<ChecksumField> replyChecksumField(ByteView frame) {
  if (frame.size() < kHeaderSize + kCrcSize || get16(frame, 0) != kDeviceSync) return std::nullopt;
  return ChecksumField{frame.size() - kCrcSize, kCrcSize, ChecksumField::Encoding::Binary};
}

namespace {

// Packs one page of a log: the request names a zero-based first record and a count, and the
// records in the reply are numbered from one. With 25 records, first 20 and count 10, n is 5 and
// the numbers run from 21 to 25, provided most allows 5.
template <typename Record, typename Write>
Bytes logChunk(const std::vector<Record>& log, ByteView request, std::size_t most, std::size_t recordSize,
               Write write) {
  const std::uint16_t first = get16(request, 0);
  // A first record past the end gives an empty page; without that test the subtraction would wrap.
  const std::size_t n = first >= log.size() ? 0 : std::min<std::size_t>({get16(request, 2), most, log.size() - first});
  Bytes p(4 + n * recordSize, 0);
  put16(p, 0, first);
  put16(p, 2, static_cast<std::uint16_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = 4 + i * recordSize;
    put16(p, at, static_cast<std::uint16_t>(first + i + 1));
    write(p, at, log[first + i]);
  }
  return p;
}

}  // namespace

Bytes errorLogChunk(const std::vector<ErrorLogRecord>& log, ByteView request, std::size_t most) {
  return logChunk(log, request, std::min(most, kMaxErrorRecords), kErrorRecordSize,
                  [](Bytes& b, std::size_t at, const ErrorLogRecord& r) {
                    b[at + 2] = r.state;
                    b[at + 3] = r.previousState;
                    put32(b, at + 4, r.seconds);
                    put64(b, at + 8, r.errors);
                    put64(b, at + 16, r.warnings);
                    put32(b, at + 24, r.flags);
                  });
}

Bytes eventLogChunk(const std::vector<EventLogRecord>& log, ByteView request, std::size_t most) {
  return logChunk(log, request, std::min(most, kMaxEventRecords), kEventRecordSize,
                  [](Bytes& b, std::size_t at, const EventLogRecord& r) {
                    put16(b, at + 2, r.code);
                    put32(b, at + 4, r.seconds);
                    putText(b, at + 8, kEventRecordSize - 9, r.text);  // keeps a terminating zero
                  });
}

FrameParser::FrameParser(std::chrono::milliseconds stale) : staleAfter_(stale) {}

void FrameParser::reset() {
  buffer_.clear();
  waitingSince_.reset();
}

// Appends the new bytes and works through the buffer until no complete candidate is left.
// Staleness is noticed when bytes arrive, so a stalled frame stays in the buffer until the next
// call.
void FrameParser::feed(ByteView data, Clock::time_point now, const std::function<void(ByteView)>& onFrame) {
  const bool wasStale = waitingSince_ && now - *waitingSince_ > staleAfter_;
  bool staleChecked = false;
  buffer_.insert(buffer_.end(), data.begin(), data.end());
  std::size_t head = 0;
  auto skip = [&](std::size_t n) {
    head += n;
    stats_.skippedBytes += n;
    waitingSince_.reset();
  };
  const std::uint8_t hi = kHostSync >> 8, lo = kHostSync & 0xFF;
  for (;;) {
    // The next sync word; a lone first sync byte at the end may still begin one.
    std::size_t p = head;
    while (p < buffer_.size() && !(buffer_[p] == hi && (p + 1 == buffer_.size() || buffer_[p + 1] == lo))) ++p;
    if (p > head) skip(p - head);
    if (head == buffer_.size()) break;
    const ByteView rest(buffer_.data() + head, buffer_.size() - head);
    const bool haveHeader = rest.size() >= kHeaderSize;
    const std::size_t len = haveHeader ? get16(rest, 2) : 0;
    if (len > kMaxPayload) {
      ++stats_.badLength;
      // Dropping one byte instead of the whole candidate lets a real sync word inside it still be
      // found; the stale and bad CRC branches do the same.
      skip(1);
      continue;
    }
    if (!haveHeader || rest.size() < len + kHeaderSize + kCrcSize) {
      // Only the candidate that was already waiting before these bytes came can be stale.
      if (wasStale && !staleChecked) {
        staleChecked = true;
        ++stats_.stale;
        skip(1);
        continue;
      }
      // The wait counts from the first call that left this candidate unfinished; further bytes do
      // not renew it.
      if (!waitingSince_) waitingSince_ = now;
      break;
    }
    // The candidate that was waiting has now been judged, so later ones in this call are new.
    staleChecked = true;
    const ByteView frame = rest.first(len + kHeaderSize + kCrcSize);
    if (!codec_.intact(frame)) {
      ++stats_.badCrc;
      skip(1);
      continue;
    }
    ++stats_.frames;
    head += frame.size();
    waitingSince_.reset();
    // The view points into buffer_, so the callback must copy what it keeps and must not feed or
    // reset this parser.
    onFrame(frame);
  }
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head));
}

}  // namespace kvo::sim::ulvo
