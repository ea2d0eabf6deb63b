// The simulated Tavra detector reads the host's bytes as outside input.
// Input byte 0 picks the mode: raw bytes straight into the model (the frame
// parser's resynchronisation), or a list of commands that are framed with a
// valid CRC first (the command handlers with any payload). Every frame the
// model answers must be one intact instrument frame.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_session.h"
#include "kvo/sim/tavra_frame.h"
#include "kvo/sim/tavra_model.h"

using namespace kvo::sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static TavraModel model;  // instrument state carries over, as on a long-lived link
  static tavra::FrameCodec check;
  fuzz::FuzzSession session([](ByteView frame) {
    return check.intact(frame) && tavra::get16(frame, 0) == tavra::kDeviceMagic && frame.size() <= tavra::kMaxFrame;
  });
  model.reset();
  const bool framed = data[0] & 1;
  const std::size_t piece = 1 + data[1] % 32;
  data += 2;
  size -= 2;
  Bytes stream;
  if (framed) {
    // [code lo][code hi][length/4][payload...] repeated.
    tavra::FrameCodec codec;
    std::size_t at = 0;
    while (at + 3 <= size) {
      const auto code = static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
      const std::size_t len = std::min<std::size_t>(4u * data[at + 2], size - at - 3);
      const ByteView payload(data + at + 3, len);
      const Bytes frame = codec.build(tavra::kHostMagic, code, payload);
      stream.insert(stream.end(), frame.begin(), frame.end());
      at += 3 + len;
    }
  } else {
    stream.assign(data, data + size);
  }
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    model.onBytes(ByteView(stream.data() + at, std::min(piece, stream.size() - at)), session);
    session.time += std::chrono::milliseconds(37);
    if (model.tickInterval().count() > 0) model.tick(session);
  }
  return 0;
}
