// The fault proxy splits both directions of a relayed stream into frames
// and foreign bytes with the instruments' splitters, on bytes a module or an
// instrument sent. Byte 0 picks the splitter; the rest is the stream, which
// arrives in pieces of the size byte 1 gives. A unit the splitter names
// lies inside the bytes it was shown, and the stream is consumed whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kvo/sim/fault_proxy.h"

using namespace kvo::sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const FrameSplitter splitters[] = {tavraFrameSplitter(), ulvoFrameSplitter()};
  const FrameSplitter& split = splitters[data[0] & 1];
  const std::size_t piece = 1 + data[1] % 64;
  Bytes pending;
  for (std::size_t at = 2; at < size; at += piece) {
    pending.insert(pending.end(), data + at, data + std::min(size, at + piece));
    std::size_t used = 0;
    while (used < pending.size()) {
      const ByteView rest(pending.data() + used, pending.size() - used);
      const StreamUnit unit = split(rest);
      if (unit.size > rest.size()) __builtin_trap();
      if (unit.size == 0) break;
      used += unit.size;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
  }
  return 0;
}
