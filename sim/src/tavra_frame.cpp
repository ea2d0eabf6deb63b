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
  head_ += n;
  stats_.skippedBytes += n;
  waitingSince_.reset();
}

std::vector<Bytes> FrameParser::feed(ByteView data, Clock::time_point now) {
  std::vector<Bytes> frames;
  feed(data, now, [&](ByteView frame) { frames.emplace_back(frame.begin(), frame.end()); });
  return frames;
}

void FrameParser::feed(ByteView data, Clock::time_point now, const std::function<void(ByteView)>& onFrame) {
  const bool wasStale = waitingSince_ && now - *waitingSince_ > staleAfter_;
  // With nothing pending the search runs on the caller's bytes: a feed that
  // ends on a frame boundary, the usual case, is then never copied.
  const bool direct = buffer_.empty();
  if (!direct) buffer_.insert(buffer_.end(), data.begin(), data.end());
  const ByteView all = direct ? data : ByteView(buffer_.data(), buffer_.size());
  // Consumed bytes are only counted off here and dropped once at the end, so
  // a long run of rejected candidates costs no copying per candidate.
  head_ = 0;
  bool staleChecked = false;
  for (;;) {
    // Find the next magic; a lone first magic byte at the end may still begin one.
    std::size_t p = head_;
    const std::size_t size = all.size();
    while (p < size && !(all[p] == lo_ && (p + 1 == size || all[p + 1] == hi_))) ++p;
    if (p > head_) drop(p - head_);
    if (head_ == size) break;
    const ByteView rest = all.subspan(head_);
    const bool haveHeader = rest.size() >= kHeaderSize;
    const std::size_t len = haveHeader ? get16(rest, 4) : 0;
    if (haveHeader && (len > kMaxPayload || len % 4 != 0)) {
      ++stats_.badLength;
      drop(1);
      continue;
    }
    if (!haveHeader || rest.size() < len + kHeaderSize + kCrcSize) {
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
    const ByteView frame = rest.first(len + kHeaderSize + kCrcSize);
    if (codec_.crcOf(frame.first(kHeaderSize + len)) != get32(frame, kHeaderSize + len)) {
      ++stats_.badCrc;
      drop(1);
      continue;
    }
    ++stats_.frames;
    head_ += frame.size();
    waitingSince_.reset();
    onFrame(frame);
  }
  if (direct)
    buffer_.assign(all.begin() + static_cast<std::ptrdiff_t>(head_), all.end());
  else
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
  head_ = 0;
}

}  // namespace kvo::sim::tavra
