// The instrument side of a simulated link.
//
// A Model is an instrument's state machine: it consumes the bytes the host
// sends and answers with frames (replies, unsolicited frames, data streams).
// An endpoint owns one model and calls it on the endpoint's own thread only,
// so a model needs no locking of its own. Everything a model may do to its
// link goes through the Session it is handed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::sim {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView asBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
inline std::string asString(ByteView b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Modem status lines as the instrument drives them (inputs on the host side).
// Some instruments report digital inputs on CTS and DSR.
struct ModemLines {
  bool cts = false;
  bool dsr = false;
  bool ring = false;
  bool dcd = false;
  bool operator==(const ModemLines&) const = default;
};

// Lines the host drives (outputs on the host side).
struct HostLines {
  bool dtr = false;
  bool rts = false;
  bool operator==(const HostLines&) const = default;
};

// Where a frame carries its checksum, so that the checksum fault can corrupt
// exactly that field and nothing else.
struct ChecksumField {
  enum class Encoding { Binary, HexAscii };
  std::size_t offset = 0;
  std::size_t length = 0;
  Encoding encoding = Encoding::Binary;
};

// What kind of link a session runs over; models that speak over more than
// one link (HID boxes, serial or TCP instruments) may check it.
enum class LinkKind { Tcp, Pty, SerialPair, Hid };

// The model's view of its link for the current session.
class Session {
 public:
  virtual ~Session() = default;
  // Queues one frame for the host. Faults (delay, garbage, truncation,
  // checksum corruption, drops) apply per frame. On HID links a frame is one
  // input report, report id first.
  virtual void send(ByteView frame) = 0;
  void send(std::string_view text) { send(asBytes(text)); }
  // Modem lines exist on the in-process serial pair only; elsewhere they are
  // remembered but reach nobody.
  virtual void setModemLines(ModemLines lines) = 0;
  virtual ModemLines modemLines() const = 0;
  virtual HostLines hostLines() const = 0;
  // The instrument-error switch of the fault injector: a model that supports
  // it answers with its instrument's error reply/state while it is set.
  virtual bool instrumentError() = 0;
  virtual LinkKind link() const = 0;
  virtual Clock::time_point now() const = 0;
  // A line in the fault/event log, for diagnostics of a model.
  virtual void log(std::string_view text) = 0;
  // The instrument takes its link down itself once the frames sent so far
  // are out (a HID box is unplugged, a line goes silent): the session ends,
  // and the link comes back with a new session at `backAt`, or without one
  // when the fault plan is set again. Links that cannot drop ignore it.
  virtual void dropLink(std::optional<Clock::time_point> backAt) {}
};

class Model {
 public:
  virtual ~Model() = default;
  virtual std::string name() const = 0;
  // Start of a new session: a new TCP client, or the endpoint's start.
  // A model forgets its per-connection state here (partial input, pending
  // replies, login state); persistent instrument state may survive.
  virtual void reset() {}
  // Bytes from the host. On stream links they come in arbitrary pieces; on
  // HID links each call carries one whole output report, report id first.
  virtual void onBytes(ByteView data, Session& session) = 0;
  // Time-driven output (data streams, status pushes), called about every
  // tickInterval() while a session is up. A zero interval means no ticks;
  // the interval is asked again after every call into the model, so a model
  // may start and stop its stream on a command.
  virtual std::chrono::milliseconds tickInterval() const { return std::chrono::milliseconds{0}; }
  virtual void tick(Session& session) {}
  // While ticks are on, the instant the next tick has work, for a model that
  // knows it (its streams' next frames): the endpoint then sleeps until then
  // rather than waking every tickInterval(). nullopt: every tickInterval().
  // Asked again after every call into the model.
  virtual std::optional<Clock::time_point> nextTickDue(Clock::time_point now) const { return std::nullopt; }
  // The host changed DTR/RTS (serial pair only).
  virtual void onHostLines(HostLines lines, Session& session) {}
  // Where a frame this model sent carries its checksum; nullopt when the
  // frame has none (the checksum fault then only logs that it could not act).
  virtual std::optional<ChecksumField> checksumField(ByteView frame) const { return std::nullopt; }
  // The sequence-number fault: gives a frame this model sent another
  // sequence number and makes its checksum good again, so that only the
  // number shows the host it answers no request. False when the frame
  // carries no sequence number (the fault then only logs that it could not act).
  virtual bool wrongSequence(Bytes& frame) { return false; }
  // A model's own setting (`instrument-sim run <model> --set KEY=VALUE`, or a
  // test), applied before the endpoint starts. Throws std::invalid_argument
  // for a key the model does not know or a bad value.
  virtual void setOption(std::string_view key, std::string_view value) {
    throw std::invalid_argument("model '" + name() + "' has no option '" + std::string(key) + "'");
  }
};

}  // namespace kvo::sim
