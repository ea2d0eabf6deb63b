/*
 * Cuts an incoming byte stream into messages, either text lines or binary frames whose header
 * carries a length. Both framers keep an incomplete tail between calls of feed(), so input may
 * arrive in pieces of any size and one call may return no message or several. Unusable input is
 * counted and skipped, and framing resumes after the next terminator for lines or one byte further
 * on for frames.
 */
#include "kvo/sim/framing.h"

#include <algorithm>
#include <stdexcept>

namespace kvo::sim {

LineFramer::LineFramer() : LineFramer(Options{}) {}

LineFramer::LineFramer(Options options) : options_(std::move(options)) {
  if (options_.terminators.empty()) throw std::invalid_argument("a line framer needs a terminator");
}

std::vector<std::string> LineFramer::feed(ByteView data) {
  std::vector<std::string> lines;
  for (std::uint8_t byte : data) {
    const char c = static_cast<char>(byte);
    // Each character of the set ends a line by itself: with CR and LF both in it, "A" CR LF gives
    // "A" and then an empty line, which skipEmpty suppresses.
    if (options_.terminators.find(c) != std::string::npos) {
      if (discarding_) {
        discarding_ = false;
      } else if (!line_.empty() || !options_.skipEmpty) {
        lines.push_back(std::move(line_));
      }
      // Needed after the move too, which leaves the string's content unspecified.
      line_.clear();
      continue;
    }
    if (discarding_) continue;
    // A line of exactly maxLength passes; the byte after it starts the discarding.
    if (line_.size() >= options_.maxLength) {
      // Too long for any command of ours: drop it up to its terminator.
      ++overlong_;
      discarding_ = true;
      line_.clear();
      continue;
    }
    line_.push_back(c);
  }
  return lines;
}

// The count of overlong lines survives a reset.
void LineFramer::reset() {
  line_.clear();
  discarding_ = false;
}

LengthPrefixedFramer::LengthPrefixedFramer(LengthPrefixedFormat format) : format_(std::move(format)) {
  if (format_.lengthSize != 1 && format_.lengthSize != 2 && format_.lengthSize != 4)
    throw std::invalid_argument("length field must be 1, 2 or 4 bytes");
  if (format_.maxFrame < headerSize() + format_.checksumSize + format_.trailerSize || format_.maxFrame == 0)
    throw std::invalid_argument("maximum frame smaller than its fixed parts");
}

// The length field may lie inside or behind the sync bytes, so the later end counts: 2 sync bytes
// and a 2-byte length at offset 4 make 6.
std::size_t LengthPrefixedFramer::headerSize() const {
  return std::max(format_.sync.size(), format_.lengthOffset + format_.lengthSize);
}

// Size of the frame starting at `start`, nullopt while bytes are missing;
// 0 when the bytes there cannot start a frame.
std::optional<std::size_t> LengthPrefixedFramer::frameSizeAt(std::size_t start) const {
  const std::size_t avail = buffer_.size() - start;
  // Compared as far as bytes are present, so a wrong first byte is rejected without waiting for
  // the rest.
  for (std::size_t i = 0; i < format_.sync.size(); ++i) {
    if (i >= avail) return std::nullopt;
    if (buffer_[start + i] != format_.sync[i]) return 0;
  }
  if (avail < format_.lengthOffset + format_.lengthSize) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < format_.lengthSize; ++i) {
    // Runs from the most significant byte down: little-endian 34 12 reads as 0x1234.
    const std::size_t k = format_.bigEndian ? i : format_.lengthSize - 1 - i;
    value = (value << 8) | buffer_[start + format_.lengthOffset + k];
  }
  // Signed, because the adjustment may be negative. A field of 10 with an adjustment of 8 means 18
  // bytes in all.
  const long long total = static_cast<long long>(value) + format_.lengthAdjust;
  const std::size_t minimum = headerSize() + format_.checksumSize + format_.trailerSize;
  if (total < static_cast<long long>(minimum) || total > static_cast<long long>(format_.maxFrame)) return 0;
  return static_cast<std::size_t>(total);
}

std::vector<Bytes> LengthPrefixedFramer::feed(ByteView data) {
  std::vector<Bytes> frames;
  buffer_.insert(buffer_.end(), data.begin(), data.end());
  std::size_t pos = 0;
  while (pos < buffer_.size()) {
    const auto size = frameSizeAt(pos);
    if (!size) break;
    if (*size == 0) {
      // Not a frame start: resynchronise one byte further on.
      ++pos;
      ++discarded_;
      continue;
    }
    // The frame has a valid header but is incomplete; it stays in the buffer from pos on.
    if (buffer_.size() - pos < *size) break;
    frames.emplace_back(buffer_.begin() + static_cast<std::ptrdiff_t>(pos),
                        buffer_.begin() + static_cast<std::ptrdiff_t>(pos + *size));
    pos += *size;
  }
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos));
  return frames;
}

void LengthPrefixedFramer::reset() { buffer_.clear(); }

std::optional<ChecksumField> LengthPrefixedFramer::checksumField(ByteView frame) const {
  const std::size_t tail = format_.checksumSize + format_.trailerSize;
  if (format_.checksumSize == 0 || frame.size() < tail + headerSize()) return std::nullopt;
  // Counted from the end: 20 bytes with a 2-byte checksum and a 1-byte trailer put it at offset
  // 17.
  return ChecksumField{frame.size() - tail, format_.checksumSize, ChecksumField::Encoding::Binary};
}

// Writes the value as given; lengthAdjust is not applied, so the caller must have taken it off the
// total.
void LengthPrefixedFramer::putLength(Bytes& frame, std::uint32_t value) const {
  if (frame.size() < format_.lengthOffset + format_.lengthSize)
    throw std::invalid_argument("frame too short for its length field");
  for (std::size_t i = 0; i < format_.lengthSize; ++i) {
    const std::size_t k = format_.bigEndian ? format_.lengthSize - 1 - i : i;
    frame[format_.lengthOffset + k] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

std::string hexByte(std::uint8_t value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return {digits[value >> 4], digits[value & 0xF]};
}

}  // namespace kvo::sim
