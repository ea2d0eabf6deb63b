/*
 * Runs a Model for whatever carries its bytes and applies the fault plan to what it sends. Bytes
 * enter through input(), the model answers through its Session, queueFrame() damages or delays the
 * frame and queues it with a due time, and takeReady() hands out what is due and decides when the
 * link drops. The caller uses nextWake() to learn when tick() or takeReady() has work. One mutex
 * covers all of it, and model code runs with that mutex held. Frames sent outside beginSession()
 * and endSession() are discarded.
 */
#include "kvo/sim/engine.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "kvo/sim/framing.h"

namespace kvo::sim {

// The model's view of the engine. It keeps no state of its own and takes no lock.
class Engine::SessionImpl : public Session {
 public:
  explicit SessionImpl(Engine& engine) : engine_(engine) {}

  // Model code runs only inside Engine calls, which hold the lock already.
  void send(ByteView frame) override { engine_.queueFrame(frame); }
  void setModemLines(ModemLines lines) override {
    // Stored even when real lines are attached, so modemLines() has an answer whenever there are
    // none.
    engine_.storedLines_ = lines;
    if (engine_.lines_) engine_.lines_->setModemLines(lines);
  }
  ModemLines modemLines() const override {
    return engine_.lines_ ? engine_.lines_->modemLines() : engine_.storedLines_;
  }
  HostLines hostLines() const override {
    return engine_.lines_ ? engine_.lines_->hostLines() : engine_.storedHostLines_;
  }
  // Reads the plan directly rather than the engine's copy, so a change counts at once. Each true
  // result adds to the counters, so a model should ask once per answer.
  bool instrumentError() override {
    if (!engine_.faults_.plan().instrumentError) return false;
    engine_.faults_.add(&FaultCounters::instrumentErrors);
    engine_.faults_.record(FaultKind::InstrumentError, "model answered with an instrument error");
    return true;
  }
  LinkKind link() const override { return engine_.link_; }
  Clock::time_point now() const override { return Clock::now(); }
  void log(std::string_view text) override { engine_.faults_.record(FaultKind::Note, std::string(text)); }
  // Only notes the wish, since the model is in the middle of a call. takeReady() carries it out
  // after handing over what is due; a second call before that replaces the return time.
  void dropLink(std::optional<Clock::time_point> backAt) override {
    if (!engine_.inSession_) return;
    engine_.modelDrop_ = true;
    engine_.modelBackAt_ = backAt;
  }

 private:
  Engine& engine_;
};

Engine::Engine(std::unique_ptr<Model> model, LinkKind link)
    : model_(std::move(model)), link_(link), session_(std::make_unique<SessionImpl>(*this)) {}

Engine::~Engine() = default;

// Keeps a model's exception from reaching the transport: it is counted and recorded, and the
// session goes on. Ticks are rescheduled either way, so one failed call does not end a stream.
void Engine::guarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    faults_.add(&FaultCounters::modelErrors);
    faults_.record(FaultKind::ModelError, e.what());
  }
  scheduleTick();
}

// Runs after each guarded model call. With a plain interval, a tick already set is left alone;
// moving it each time would let steady input postpone it forever.
void Engine::scheduleTick() {
  if (!inSession_) return;
  const auto interval = model_->tickInterval();
  if (interval.count() <= 0) return;
  // A model that names its next due instant is asked after every call: a
  // command may bring a frame forward or push it back.
  if (const auto due = model_->nextTickDue(Clock::now())) {
    nextTick_ = *due;
    return;
  }
  // A model may start streaming on a command: ticks begin once it asks.
  if (!nextTick_) nextTick_ = Clock::now() + interval;
}

void Engine::beginSession() {
  std::lock_guard lock(mutex_);
  pending_.clear();
  faults_.takeDropNow();  // a drop asked for between sessions is not the new client's
  modelDrop_ = false;
  modelBackAt_.reset();
  // Makes the generation differ, so syncPlan() restarts the frame and byte counts and the garbage
  // sequence for each session even when the plan is unchanged.
  planGeneration_ = ~std::uint64_t{0};
  syncPlan();
  // Set before the model is reset, because both scheduleTick() and queueFrame() do nothing outside
  // a session.
  inSession_ = true;
  nextTick_.reset();
  faults_.add(&FaultCounters::sessions);
  faults_.record(FaultKind::Session, "session started");
  guarded([&] { model_->reset(); });
}

// A repeated call does nothing, so the end is recorded once per session. Frames still waiting are
// lost.
void Engine::endSession() {
  std::lock_guard lock(mutex_);
  if (!inSession_) return;
  inSession_ = false;
  pending_.clear();
  nextTick_.reset();
  faults_.record(FaultKind::Session, "session ended");
}

bool Engine::inSession() const {
  std::lock_guard lock(mutex_);
  return inSession_;
}

void Engine::input(ByteView data) {
  std::lock_guard lock(mutex_);
  faults_.add(&FaultCounters::bytesReceived, data.size());
  guarded([&] { model_->onBytes(data, *session_); });
}

void Engine::hostLinesChanged(HostLines lines) {
  std::lock_guard lock(mutex_);
  // Stored before the model is told, so a model without attached lines that asks hostLines() in
  // its callback sees the new state.
  storedHostLines_ = lines;
  guarded([&] { model_->onHostLines(lines, *session_); });
}

void Engine::tick(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!inSession_ || !nextTick_ || now < *nextTick_) return;
  // The due time is kept because guarded() schedules afresh from the current time, which the last
  // line then corrects.
  const auto due = *nextTick_;
  nextTick_.reset();
  if (model_->tickInterval().count() <= 0) return;  // stopped since it was scheduled
  guarded([&] { model_->tick(*session_); });
  if (model_->nextTickDue(now)) return;  // scheduled at that instant already
  // Read again, since the tick may have changed it. With due 100 and interval 50, a call at 120
  // gives 150; a call at 170 has missed 150 and gives 220.
  const auto interval = model_->tickInterval();
  if (interval.count() <= 0) return;
  // Keeps the cadence; a stalled thread catches up once, not with a burst.
  nextTick_ = due + interval <= now ? now + interval : due + interval;
}

// Copies the plan when its generation changed and restarts every count, so skip, times and the
// drop limits are measured from the change or from the session's start.
void Engine::syncPlan() {
  const std::uint64_t generation = faults_.generation();
  if (generation == planGeneration_) return;
  planGeneration_ = generation;
  plan_ = faults_.plan();
  frameIndex_ = 0;
  affected_ = 0;
  sessionFrames_ = 0;
  sessionBytes_ = 0;
  // The generator in makeGarbage() would stay at zero forever if it started there. A given seed
  // yields the same garbage each time.
  rng_ = plan_.seed ? plan_.seed : 0x9E3779B9u;
}

// Takes an index for every frame, faulty or not. With skip 2 and times 3, frames 0 and 1 pass, 2
// to 4 are affected and later ones pass; times 0 sets no limit.
bool Engine::frameFaultApplies() {
  const std::uint64_t index = frameIndex_++;
  const bool any =
      plan_.delay.count() > 0 || plan_.garbageBytes > 0 || plan_.badChecksum || plan_.wrongSequence || plan_.truncate;
  if (!any || index < plan_.skip) return false;
  if (plan_.times != 0 && affected_ >= plan_.times) return false;
  ++affected_;
  return true;
}

Bytes Engine::makeGarbage(std::size_t n) {
  Bytes out(n);
  for (auto& b : out) {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    b = static_cast<std::uint8_t>(rng_ >> 24);
  }
  return out;
}

namespace {

// Steps to the next digit and wraps, so the damaged checksum is still valid hex and fails by
// value, not by format: '9' becomes 'A', 'F' becomes '0'. A byte that is no hex digit has all its
// bits flipped.
std::uint8_t nextHexDigit(std::uint8_t c) {
  auto digit = [](int v, bool lower) { return static_cast<std::uint8_t>(v < 10 ? '0' + v : (lower ? 'a' : 'A') + v - 10); };
  if (c >= '0' && c <= '9') return digit((c - '0' + 1) % 16, false);
  if (c >= 'A' && c <= 'F') return digit((c - 'A' + 11) % 16, false);
  if (c >= 'a' && c <= 'f') return digit((c - 'a' + 11) % 16, true);
  return static_cast<std::uint8_t>(c ^ 0xFF);
}

}  // namespace

void Engine::queueFrame(ByteView frame) {
  if (!inSession_) return;  // nobody on the line to hear it
  syncPlan();
  const auto now = Clock::now();
  Bytes wire(frame.begin(), frame.end());
  auto due = now;
  if (frameFaultApplies()) {
    // The index was already advanced by frameFaultApplies(), hence the minus one.
    const std::string index = "frame " + std::to_string(frameIndex_ - 1);
    if (plan_.delay.count() > 0) {
      due = now + plan_.delay;
      faults_.add(&FaultCounters::delayedFrames);
      faults_.record(FaultKind::Delay, index + " held " + std::to_string(plan_.delay.count()) + " ms");
    }
    if (plan_.garbageBytes > 0) {
      // A separate item marked as no frame: its bytes count toward the byte limit but not toward
      // the frame limit. Raising lastDue_ keeps the frame itself behind it.
      pending_.push_back({std::max(due, lastDue_), makeGarbage(plan_.garbageBytes), false});
      lastDue_ = pending_.back().due;
      faults_.add(&FaultCounters::garbageInjections);
      faults_.add(&FaultCounters::garbageBytes, plan_.garbageBytes);
      faults_.record(FaultKind::Garbage, std::to_string(plan_.garbageBytes) + " bytes ahead of " + index);
    }
    // Renumbered before the checksum fault, which then damages the new checksum.
    if (plan_.wrongSequence) {
      bool renumbered = false;
      try {
        renumbered = model_->wrongSequence(wire);
      } catch (const std::exception& e) {
        faults_.record(FaultKind::ModelError, e.what());
      }
      if (renumbered) {
        faults_.add(&FaultCounters::wrongSequences);
        faults_.record(FaultKind::WrongSequence, index + " renumbered");
      } else {
        faults_.add(&FaultCounters::sequenceUnavailable);
        faults_.record(FaultKind::NoSequence, index + " carries no sequence number");
      }
    }
    if (plan_.badChecksum) {
      std::optional<ChecksumField> field;
      try {
        // Asked about the frame as the model sent it, but the offset is applied to the possibly
        // renumbered copy. Renumbering must therefore leave the checksum where it was.
        field = model_->checksumField(frame);
      } catch (const std::exception& e) {
        faults_.record(FaultKind::ModelError, e.what());
      }
      // A field that is empty or reaches past the frame is treated like none. One changed byte is
      // enough to spoil the checksum.
      if (field && field->length > 0 && field->offset + field->length <= wire.size()) {
        auto& byte = wire[field->offset];
        const std::uint8_t before = byte;
        byte = field->encoding == ChecksumField::Encoding::HexAscii ? nextHexDigit(byte)
                                                                    : static_cast<std::uint8_t>(byte ^ 0xFF);
        faults_.add(&FaultCounters::corruptedChecksums);
        faults_.record(FaultKind::BadChecksum, index + " checksum byte " + std::to_string(field->offset) + ": " +
                                                   hexByte(before) + " -> " + hexByte(byte));
      } else {
        faults_.add(&FaultCounters::checksumUnavailable);
        faults_.record(FaultKind::NoChecksum, index + " names no checksum field");
      }
    }
    // Comes last, so the cut applies to the bytes as already altered. Half is rounded down: 7
    // bytes become 3.
    if (plan_.truncate && !wire.empty()) {
      const std::size_t keep = wire.size() / 2;
      faults_.add(&FaultCounters::truncatedFrames);
      faults_.record(FaultKind::Truncate,
                     index + " cut from " + std::to_string(wire.size()) + " to " + std::to_string(keep) + " bytes");
      wire.resize(keep);
    }
  }
  // Frames leave in the order they were sent, even when the delay changes.
  due = std::max(due, lastDue_);
  lastDue_ = due;
  pending_.push_back({due, std::move(wire), true});
}

// Checks come in a fixed order: a requested drop, limits already reached, due items, and then the
// model's own drop. When drop is set the chunks still have to be sent before the link is closed.
Engine::Ready Engine::takeReady(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Ready ready;
  if (!inSession_) return ready;
  syncPlan();
  auto drop = [&](const std::string& why) {
    pending_.clear();
    ready.drop = true;
    faults_.add(&FaultCounters::drops);
    faults_.record(FaultKind::Drop, why);
  };
  if (faults_.takeDropNow()) {
    drop("on request");
    return ready;
  }
  // Checked before anything is sent, so a limit of 0 drops the link without letting a frame out.
  if (plan_.dropAfterFrames && sessionFrames_ >= *plan_.dropAfterFrames) {
    drop("after " + std::to_string(sessionFrames_) + " frames");
    return ready;
  }
  if (plan_.dropAfterBytes && sessionBytes_ >= *plan_.dropAfterBytes) {
    drop("after " + std::to_string(sessionBytes_) + " bytes");
    return ready;
  }
  while (!pending_.empty() && pending_.front().due <= now) {
    Pending item = std::move(pending_.front());
    pending_.pop_front();
    // Cuts the item at the limit. With a limit of 100 and 90 bytes sent, a 20-byte frame gives up
    // its first 10 bytes and the link drops; it counts as a sent frame only if it fitted exactly.
    if (plan_.dropAfterBytes && sessionBytes_ + item.bytes.size() >= *plan_.dropAfterBytes) {
      const std::size_t room = static_cast<std::size_t>(*plan_.dropAfterBytes - sessionBytes_);
      const bool whole = room == item.bytes.size();
      item.bytes.resize(room);
      sessionBytes_ += room;
      faults_.add(&FaultCounters::bytesSent, room);
      if (whole && item.isFrame) {
        ++sessionFrames_;
        faults_.add(&FaultCounters::framesSent);
      }
      if (room > 0) ready.chunks.push_back(std::move(item.bytes));
      drop("after " + std::to_string(sessionBytes_) + " bytes");
      return ready;
    }
    sessionBytes_ += item.bytes.size();
    faults_.add(&FaultCounters::bytesSent, item.bytes.size());
    if (item.isFrame) {
      ++sessionFrames_;
      faults_.add(&FaultCounters::framesSent);
    }
    ready.chunks.push_back(std::move(item.bytes));
    if (item.isFrame && plan_.dropAfterFrames && sessionFrames_ >= *plan_.dropAfterFrames) {
      drop("after " + std::to_string(sessionFrames_) + " frames");
      return ready;
    }
  }
  // The instrument's own drop, once what it sent before is out; frames held
  // back by a delay are lost with the link.
  if (modelDrop_) {
    modelDrop_ = false;
    // Only this drop carries a return time; the others leave backAt as it was created. The
    // exchange clears it for the next drop.
    ready.backAt = std::exchange(modelBackAt_, std::nullopt);
    drop("by the instrument");
  }
  return ready;
}

// The front of the queue is enough to look at, because queueFrame() never gives an item an earlier
// due time than the one before it.
std::optional<Clock::time_point> Engine::nextWake() const {
  std::lock_guard lock(mutex_);
  if (!inSession_) return std::nullopt;
  std::optional<Clock::time_point> wake = nextTick_;
  if (!pending_.empty() && (!wake || pending_.front().due < *wake)) wake = pending_.front().due;
  return wake;
}

// Unlike guarded(), this lets an exception from fn reach the caller, and ticks are then not
// rescheduled.
void Engine::withModel(const std::function<void(Model&, Session&)>& fn) {
  std::lock_guard lock(mutex_);
  fn(*model_, *session_);
  scheduleTick();
}

}  // namespace kvo::sim
