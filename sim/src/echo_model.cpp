/*
 * Sends back HID reports unchanged and, on other links, each line the framer yields with CR LF
 * added, or an error text in its place while that fault is set.
 */
#include "kvo/sim/echo_model.h"

#include <cctype>

#include "kvo/sim/model_registry.h"

namespace kvo::sim {

void EchoModel::onBytes(ByteView data, Session& session) {
  if (session.link() == LinkKind::Hid) {
    session.send(data);
    return;
  }
  for (const auto& line : framer_.feed(data)) {
    // Asked once per line, because each call that returns true is also counted and recorded.
    if (session.instrumentError()) session.send("ERROR " + line + "\r\n");
    else session.send(line + "\r\n");
  }
}

// Finds '*' and two hex digits before any line end. For "AB*4F" with CR LF, end drops from 7 to 5,
// '*' is at 2, and the field is offset 3, length 2.
std::optional<ChecksumField> EchoModel::checksumField(ByteView frame) const {
  std::size_t end = frame.size();
  while (end > 0 && (frame[end - 1] == '\r' || frame[end - 1] == '\n')) --end;
  if (end < 3 || frame[end - 3] != '*' || !std::isxdigit(frame[end - 2]) || !std::isxdigit(frame[end - 1]))
    return std::nullopt;
  return ChecksumField{end - 2, 2, ChecksumField::Encoding::HexAscii};
}

namespace {
const ModelRegistration registration{"echo", "echoes every line (HID: every report) back to the host",
                                     [] { return std::make_unique<EchoModel>(); }};
}  // namespace

}  // namespace kvo::sim
