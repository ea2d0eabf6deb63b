// The bundled simulators run inside the station's process and read the
// module's requests as outside input: each model named by SIM_MODEL gets the
// input as the host's bytes. Byte 0 sets the instrument-error switch (bit 0)
// and whether the model's own clock ticks between pieces (bit 1), byte 1 the
// piece size in which the rest reaches the model (on a HID link, the size of
// each output report), byte 2 the time between pieces. Every frame the model
// sends must be whole and bounded: not empty and at most 1 MiB.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_session.h"
#include "kvo/sim/model_registry.h"

using namespace kvo::sim;

namespace {

bool boundedFrame(ByteView frame) { return !frame.empty() && frame.size() <= (1u << 20); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // The instrument's state carries over, as on a long-lived link.
  static const std::unique_ptr<Model> model = ModelRegistry::instance().create(SIM_MODEL);
  if (!model) __builtin_trap();
  fuzz::FuzzSession session(boundedFrame);
  session.linkKind = SIM_LINK;
  model->reset();
  session.errorSwitch = data[0] & 1;
  const bool ticking = data[0] & 2;
  const std::size_t piece = 1 + data[1] % 64;
  const auto step = std::chrono::milliseconds(1 + 97 * data[2]);  // up to about 25 s between pieces
  for (std::size_t at = 3; at < size; at += piece) {
    model->onBytes(ByteView(data + at, std::min(piece, size - at)), session);
    session.time += step;
    // A stream the request started runs for the time that passed, bounded
    // so that a long pause cannot make one input slow.
    if (ticking)
      for (int ticks = 0; ticks < 8 && model->tickInterval().count() > 0; ++ticks) model->tick(session);
  }
  return 0;
}
