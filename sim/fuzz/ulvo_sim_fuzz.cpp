// The simulated sync-word instruments (the Ulvo detector, the Pemra
// collector, the Gantu pump, the Heliq thermostat) read the host's bytes as
// outside input. Input byte 0 picks the instrument (bits 2 and 3) and the
// mode: raw bytes straight into the model (the frame parser's
// resynchronisation), or a list of requests framed with a valid CRC first
// (the command handlers with any payload and any clock). Every frame the
// model answers must be one intact instrument frame of at most 8204 bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_session.h"
#include "kvo/sim/gantu_model.h"
#include "kvo/sim/heliq_model.h"
#include "kvo/sim/pemra_model.h"
#include "kvo/sim/ulvo_frame.h"
#include "kvo/sim/ulvo_model.h"

using namespace kvo::sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static UlvoModel ulvo;  // instrument state carries over, as on a long-lived link
  static PemraModel pemra;
  static GantuModel gantu;
  static HeliqModel heliq;
  Model* const models[] = {&ulvo, &pemra, &gantu, &heliq};
  Model& model = *models[(data[0] >> 2) & 3];
  static ulvo::FrameCodec check;
  fuzz::FuzzSession session([](ByteView frame) {
    return check.intact(frame) && ulvo::get16(frame, 0) == ulvo::kDeviceSync && frame.size() <= ulvo::kMaxFrame;
  });
  model.reset();
  const bool framed = data[0] & 1;
  session.errorSwitch = (data[0] & 2) != 0;
  const std::size_t piece = 1 + data[1] % 32;
  const auto step = std::chrono::milliseconds(1 + 97 * data[2]);  // up to about 25 s between pieces
  data += 3;
  size -= 3;
  Bytes stream;
  if (framed) {
    // [code hi][code lo][length][payload...] repeated.
    ulvo::FrameCodec codec;
    std::size_t at = 0;
    std::uint16_t seq = 0;
    while (at + 3 <= size) {
      const auto code = static_cast<std::uint16_t>((data[at] << 8) | data[at + 1]);
      const std::size_t len = std::min<std::size_t>(data[at + 2], size - at - 3);
      const Bytes frame = codec.build(ulvo::kHostSync, seq++, code, ByteView(data + at + 3, len));
      stream.insert(stream.end(), frame.begin(), frame.end());
      at += 3 + len;
    }
  } else {
    stream.assign(data, data + size);
  }
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    model.onBytes(ByteView(stream.data() + at, std::min(piece, stream.size() - at)), session);
    session.time += step;
  }
  return 0;
}
