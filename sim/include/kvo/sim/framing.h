// Framing helpers for models: splitting the host's byte stream into lines or
// length-prefixed binary frames. Both are bounded (the host is outside input):
// an overlong line or an impossible length is discarded and counted, and the
// framer resynchronises on the next terminator or sync pattern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvo/sim/model.h"

namespace kvo::sim {

class LineFramer {
 public:
  struct Options {
    // Any of these characters ends a line ("\r\n" also splits CR LF once).
    std::string terminators = "\r\n";
    bool skipEmpty = true;
    std::size_t maxLength = 4096;
  };
  LineFramer();
  explicit LineFramer(Options options);

  // Appends bytes and returns the lines completed by them, without their
  // terminators.
  std::vector<std::string> feed(ByteView data);
  void reset();
  std::size_t pendingSize() const { return line_.size(); }
  // Lines thrown away for exceeding maxLength.
  std::size_t overlongLines() const { return overlong_; }

 private:
  Options options_;
  std::string line_;
  bool discarding_ = false;
  std::size_t overlong_ = 0;
};

// A binary frame: [sync...] ... length field ... payload ... [checksum] [trailer].
// The frame's total size is the length field's value plus lengthAdjust.
struct LengthPrefixedFormat {
  Bytes sync;                    // bytes every frame starts with (may be empty)
  std::size_t lengthOffset = 0;  // offset of the length field from the frame start
  std::size_t lengthSize = 1;    // 1, 2 or 4 bytes
  bool bigEndian = false;
  long lengthAdjust = 0;         // total size = length value + lengthAdjust
  std::size_t maxFrame = 4096;
  std::size_t checksumSize = 0;  // checksum bytes just before the trailer
  std::size_t trailerSize = 0;   // bytes after the checksum (end marker)
};

class LengthPrefixedFramer {
 public:
  // Throws std::invalid_argument for a format that cannot frame anything.
  explicit LengthPrefixedFramer(LengthPrefixedFormat format);

  std::vector<Bytes> feed(ByteView data);
  void reset();
  // Bytes skipped while looking for a valid frame start.
  std::size_t discardedBytes() const { return discarded_; }
  const LengthPrefixedFormat& format() const { return format_; }

  // Checksum location of a frame of this format (for Model::checksumField).
  std::optional<ChecksumField> checksumField(ByteView frame) const;
  // Writes `value` into a length field of this format.
  void putLength(Bytes& frame, std::uint32_t value) const;

 private:
  std::size_t headerSize() const;
  std::optional<std::size_t> frameSizeAt(std::size_t start) const;

  LengthPrefixedFormat format_;
  Bytes buffer_;
  std::size_t discarded_ = 0;
};

// Two upper-case hex digits, the usual text encoding of an 8-bit checksum.
std::string hexByte(std::uint8_t value);

}  // namespace kvo::sim
