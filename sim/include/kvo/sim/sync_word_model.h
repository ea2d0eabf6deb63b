// Base of the instruments on the sync-word frames of kvo/sim/ulvo_frame.h
// (the Ulvo detector, the Pemra collector, the Gantu pump): the host's bytes
// are split into intact request frames, each answered by the instrument's
// answer() with at most one reply; the checksum and sequence-number faults
// act on the reply's CRC and number.
//
// Owned by its endpoint like any model and called on the endpoint's thread;
// tests call answer() directly with a clock of their own.
#pragma once

#include <optional>

#include "kvo/sim/model.h"
#include "kvo/sim/ulvo_frame.h"

namespace kvo::sim {

class SyncWordModel : public Model {
 public:
  // A new session forgets only the partial input: the instrument keeps its state.
  void reset() override { parser_.reset(); }
  void onBytes(ByteView data, Session& session) override {
    parser_.feed(data, session.now(), [&](ByteView frame) {
      if (auto reply = answer(frame, session.now(), session.instrumentError())) session.send(*reply);
    });
  }
  std::optional<ChecksumField> checksumField(ByteView frame) const override {
    return ulvo::replyChecksumField(frame);
  }
  bool wrongSequence(Bytes& frame) override { return codec_.renumber(frame); }

  // The reply frame to one intact request frame at instant `now`; nullopt
  // for a frame that is no request. `instrumentError` is the fault switch.
  virtual std::optional<Bytes> answer(ByteView request, Clock::time_point now, bool instrumentError = false) = 0;

  const ulvo::FrameParser::Stats& parserStats() const { return parser_.stats(); }

 protected:
  ulvo::FrameCodec codec_;
  ulvo::FrameParser parser_;
};

}  // namespace kvo::sim
