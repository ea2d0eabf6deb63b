// The simulated Ubra pump reads the host's lines as outside input. Input
// byte 0 sets the instrument-error switch (bit 0), byte 1 the piece size in
// which the rest reaches the model, byte 2 the time between pieces. Every
// answer must be one line: the three-letter echo or "???ERR", at most 64
// bytes, its only LF at the end.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_session.h"
#include "kvo/sim/ubra_model.h"

using namespace kvo::sim;

namespace {

bool answerLine(ByteView frame) {
  if (frame.size() < 4 || frame.size() > 64 || frame.back() != '\n') return false;
  if (std::count(frame.begin(), frame.end(), '\n') != 1) return false;
  for (std::size_t i = 0; i < frame.size() - 1; ++i)
    if (frame[i] < 0x20 || frame[i] > 0x7E) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static UbraModel pump;  // the pump's state carries over, as on a long-lived link
  fuzz::FuzzSession session(answerLine);
  pump.reset();
  session.errorSwitch = data[0] & 1;
  const std::size_t piece = 1 + data[1] % 32;
  const auto step = std::chrono::milliseconds(1 + 97 * data[2]);  // up to about 25 s between pieces
  for (std::size_t at = 3; at < size; at += piece) {
    pump.onBytes(ByteView(data + at, std::min(piece, size - at)), session);
    session.time += step;
  }
  return 0;
}
