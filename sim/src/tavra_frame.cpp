#include "kvo/sim/tavra_frame.h"

#include <stdexcept>

namespace kvo::sim::tavra {

Bytes FrameCodec::build(std::uint16_t magic, std::uint16_t code, ByteView payload) {
  if (payload.size() > kMaxPayload) throw std::length_error("Tavra frame payload over 8192 bytes");
  Bytes frame(kHeaderSize + payload.size() + kCrcSize, 0);
  put16(frame, 0, magic);
  put16(frame, 4, static_cast<std::uint16_t>(payload.size()));
  put16(frame, 6, code);
  if (!payload.empty()) std::memcpy(frame.data() + kHeaderSize, payload.data(), payload.size());
  const std::size_t covered = kHeaderSize + payload.size();
  put32(frame, covered, crcOf(ByteView(frame.data(), covered)));
  return frame;
}

std::uint32_t FrameCodec::crcOf(ByteView covered) {
  return crc_.CalcWordCrc(covered.data(), static_cast<UINT>(covered.size()));
}

bool FrameCodec::intact(ByteView frame) {
  if (frame.size() < kHeaderSize + kCrcSize) return false;
  const std::size_t len = get16(frame, 4);
  if (frame.size() != len + kHeaderSize + kCrcSize) return false;
  return crcOf(frame.first(kHeaderSize + len)) == get32(frame, kHeaderSize + len);
}

FrameParser::FrameParser(std::uint16_t magic, std::chrono::milliseconds stale)
    : lo_(static_cast<std::uint8_t>(magic)), hi_(static_cast<std::uint8_t>(magic >> 8)), staleAfter_(stale) {}

void FrameParser::reset() {
  buffer_.clear();
  waitingSince_.reset();
}

void FrameParser::drop(std::size_t n) {
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
  stats_.skippedBytes += n;
  waitingSince_.reset();
}

std::vector<Bytes> FrameParser::feed(ByteView data, Clock::time_point now) {
  std::vector<Bytes> frames;
  const bool wasStale = waitingSince_ && now - *waitingSince_ > staleAfter_;
  buffer_.insert(buffer_.end(), data.begin(), data.end());
  bool staleChecked = false;
  for (;;) {
    // Find the next magic; a lone first magic byte at the end may still begin one.
    std::size_t p = 0;
    while (p < buffer_.size() && !(buffer_[p] == lo_ && (p + 1 == buffer_.size() || buffer_[p + 1] == hi_))) ++p;
    if (p > 0) drop(p);
    if (buffer_.empty()) break;
    const bool haveHeader = buffer_.size() >= kHeaderSize;
    std::size_t len = haveHeader ? get16(buffer_, 4) : 0;
    if (haveHeader && (len > kMaxPayload || len % 4 != 0)) {
      ++stats_.badLength;
      drop(1);
      continue;
    }
    if (!haveHeader || buffer_.size() < len + kHeaderSize + kCrcSize) {
      // Incomplete: wait, unless this start already waited too long before
      // these bytes came (only the candidate that was waiting can be stale).
      if (wasStale && !staleChecked) {
        staleChecked = true;
        ++stats_.stale;
        drop(1);
        continue;
      }
      if (!waitingSince_) waitingSince_ = now;
      break;
    }
    staleChecked = true;  // a complete frame at the front: the old wait is over
    const std::size_t size = len + kHeaderSize + kCrcSize;
    const ByteView frame(buffer_.data(), size);
    if (codec_.crcOf(frame.first(kHeaderSize + len)) != get32(frame, kHeaderSize + len)) {
      ++stats_.badCrc;
      drop(1);
      continue;
    }
    frames.emplace_back(frame.begin(), frame.end());
    ++stats_.frames;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(size));
    waitingSince_.reset();
  }
  return frames;
}

}  // namespace kvo::sim::tavra
