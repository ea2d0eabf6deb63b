// Feeds arbitrary host bytes through the simulator's framers: the line
// framer and a length-prefixed framer whose format the input chooses.
#include <cstddef>
#include <cstdint>

#include "kvo/sim/framing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  using namespace kvo::sim;
  // The first bytes pick the format; the rest is the stream, cut into
  // pieces of a chosen size to exercise partial frames.
  LengthPrefixedFormat format;
  format.sync = {data[0]};
  format.lengthOffset = 1 + (data[1] & 3);
  format.lengthSize = (data[1] & 4) ? 2 : 1;
  format.bigEndian = data[1] & 8;
  format.lengthAdjust = static_cast<std::int8_t>(data[2]);
  format.checksumSize = (data[1] >> 4) & 3;
  format.trailerSize = (data[1] >> 6) & 1;
  format.maxFrame = 512;
  const std::size_t piece = 1 + data[3] % 64;
  data += 4;
  size -= 4;

  LengthPrefixedFramer framer(format);
  LineFramer lines({"\r\n", true, 128});
  std::size_t consumed = 0;
  for (std::size_t pos = 0; pos < size; pos += piece) {
    const ByteView chunk(data + pos, size - pos < piece ? size - pos : piece);
    for (const auto& frame : framer.feed(chunk)) {
      consumed += frame.size();
      if (frame.size() > format.maxFrame || frame.empty() || frame[0] != format.sync[0]) __builtin_trap();
      if (const auto field = framer.checksumField(frame)) {
        if (field->offset + field->length > frame.size()) __builtin_trap();
      }
    }
    for (const auto& line : lines.feed(chunk)) {
      if (line.empty() || line.size() > 128 || line.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    }
  }
  // Every byte is either in a frame, discarded, or still waiting.
  if (consumed + framer.discardedBytes() > size) __builtin_trap();
  return 0;
}
