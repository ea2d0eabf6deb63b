// Base of the instruments on the sync-word frames of kvo/sim/ulvo_frame.h
// (the Ulvo detector, the Pemra collector, the Gantu pump, the Heliq
// thermostat): the host's bytes are split into intact request frames, each
// answered by the instrument's answer() with at most one reply; the checksum
// and sequence-number faults act on the reply's CRC and number.
//
// It also holds what the instruments on these frames answer alike: a command
// table walked by runCommand (unknown command, wrong length), the reply or
// refusal frame, and the latched error and warning masks with their
// error-log records (Alarms). The action-log file is kvo/sim/action_log.h's.
//
// Owned by its endpoint like any model and called on the endpoint's thread;
// tests call answer() directly with a clock of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kvo/sim/action_log.h"
#include "kvo/sim/model.h"
#include "kvo/sim/ulvo_frame.h"

namespace kvo::sim {

class SyncWordModel : public Model {
 public:
  // A new session forgets only the partial input: the instrument keeps its state.
  void reset() override { parser_.reset(); }
  void onBytes(ByteView data, Session& session) override {
    parser_.feed(data, session.now(), [&](ByteView frame) {
      if (ulvo::isRequest(frame) && takeFault(refusals_, ulvo::frameCode(frame))) {
        session.send(replyFrame(frame, refused(ulvo::Refusal::OutOfRange)));
        return;
      }
      auto reply = answer(frame, session.now(), session.instrumentError());
      // The instrument acted on the request; only its reply is lost.
      if (reply && ulvo::isRequest(frame) && takeFault(lostReplies_, ulvo::frameCode(frame))) return;
      if (reply) session.send(*reply);
    });
  }

  // Faults of single commands, for tests: the replies to the next `count`
  // requests of `code` are lost after the instrument acted on them; the next
  // `count` requests of `code` are refused as out of range and do nothing.
  void loseReplies(std::uint16_t code, unsigned count) { lostReplies_[code] = count; }
  void refuseCommand(std::uint16_t code, unsigned count) { refusals_[code] = count; }
  std::optional<ChecksumField> checksumField(ByteView frame) const override {
    return ulvo::replyChecksumField(frame);
  }
  bool wrongSequence(Bytes& frame) override { return codec_.renumber(frame); }

  // The reply frame to one intact request frame at instant `now`; nullopt
  // for a frame that is no request. `instrumentError` is the fault switch.
  virtual std::optional<Bytes> answer(ByteView request, Clock::time_point now, bool instrumentError = false) = 0;

  const ulvo::FrameParser::Stats& parserStats() const { return parser_.stats(); }

  // What a handler answers: a payload, or the reason of a refusal.
  struct Answer {
    Bytes payload;
    std::optional<ulvo::Refusal> refusal;
  };

 protected:
  static Answer ok(Bytes payload = {}) { return {std::move(payload), std::nullopt}; }
  static Answer refused(ulvo::Refusal reason) { return {{}, reason}; }

  // One command of an instrument's table: its code, the request payload it
  // takes and its handler.
  template <class M>
  struct CommandEntry {
    std::uint16_t code;
    std::size_t requestLength;
    Answer (M::*handler)(ByteView, Clock::time_point);
  };

  // Runs the handler of `code`; a code not in the table is an unknown
  // command, a payload of another length than the table's a bad length
  // (the handler never sees it, so it reads its fields unchecked).
  template <class M, std::size_t N>
  static Answer runCommand(M& self, const CommandEntry<M> (&table)[N], std::uint16_t code, ByteView payload,
                           Clock::time_point now) {
    for (const CommandEntry<M>& c : table) {
      if (c.code != code) continue;
      if (payload.size() != c.requestLength) return refused(ulvo::Refusal::BadLength);
      return (self.*c.handler)(payload, now);
    }
    return refused(ulvo::Refusal::UnknownCommand);
  }

  // The frame that carries `a` back to the host of `request`.
  Bytes replyFrame(ByteView request, const Answer& a) {
    return a.refusal ? codec_.refusalTo(request, static_cast<std::uint16_t>(*a.refusal))
                     : codec_.replyTo(request, a.payload);
  }

  ulvo::FrameCodec codec_;
  ulvo::FrameParser parser_;

 private:
  static bool takeFault(std::map<std::uint16_t, unsigned>& faults, std::uint16_t code) {
    auto it = faults.find(code);
    if (it == faults.end() || it->second == 0) return false;
    --it->second;
    return true;
  }
  std::map<std::uint16_t, unsigned> lostReplies_;
  std::map<std::uint16_t, unsigned> refusals_;
};

// The error and warning masks of an instrument on these frames (bit n =
// code n, 0-63). An error is latched: it stays until the host acknowledges
// it and its cause is gone. A warning lasts as long as its cause. Each change
// of what the instrument shows adds one error-log record.
class Alarms {
 public:
  // An error whose cause lasts until it is set inactive.
  void setError(int code, bool active);
  // An error without a lasting cause (an event such as an over-pressure stop): it goes with the next acknowledge.
  void raise(int code) { errors_ |= bit(code); }
  void setWarning(int code, bool active);
  void acknowledge() { errors_ = causes_; }
  // Power-on: nothing active, nothing logged, the state the next record names as the previous one.
  void clear(std::uint8_t state);

  std::uint64_t errors() const { return errors_; }
  std::uint64_t warnings() const { return warnings_; }

  // Appends a record {state, previous state, seconds, errors, warnings} to
  // `log` when the masks shown (`errors`, `warnings`: these with whatever the
  // instrument adds) differ from those of the last record.
  void logChange(std::vector<ulvo::ErrorLogRecord>& log, std::uint64_t errors, std::uint64_t warnings,
                 std::uint8_t state, std::uint32_t seconds);

  static std::uint64_t bit(int code) { return std::uint64_t{1} << (code & 63); }

 private:
  std::uint64_t errors_ = 0, causes_ = 0, warnings_ = 0;
  std::uint64_t loggedErrors_ = 0, loggedWarnings_ = 0;
  std::uint8_t loggedState_ = 0;
};

}  // namespace kvo::sim
