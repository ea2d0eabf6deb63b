// The built-in "echo" model: the smallest complete model, used for smoke
// tests and as the example for instrument models.
//
// On stream links it answers every line (CR, LF or CR LF ended) with the
// same line and CR LF. A line that ends in "*HH" (two hex digits, as NMEA
// sentences carry their checksum) names those digits as its checksum field,
// so the checksum fault has something to corrupt. While the instrument-error
// switch is on it answers "ERROR <line>" instead. On HID links it sends every
// output report back as an input report.
#pragma once

#include "kvo/sim/framing.h"
#include "kvo/sim/model.h"

namespace kvo::sim {

class EchoModel : public Model {
 public:
  std::string name() const override { return "echo"; }
  void reset() override { framer_.reset(); }
  void onBytes(ByteView data, Session& session) override;
  std::optional<ChecksumField> checksumField(ByteView frame) const override;

 private:
  LineFramer framer_;
};

}  // namespace kvo::sim
