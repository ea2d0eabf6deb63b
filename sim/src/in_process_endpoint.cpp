/*
 * Runs a model's engine on a thread of its own and joins it to the other side through the
 * callbacks in wire_. deliver() and deliverHostLines() only queue their data and wake the thread;
 * run() then feeds the engine, ticks it and writes what is ready. When the engine asks for a drop,
 * the session ends until the return time or a change of the faults. mutex_ guards the queue and
 * the wake flags, linesMutex_ the line states.
 */
#include "kvo/sim/in_process_endpoint.h"

#include <utility>

namespace kvo::sim {

InProcessEndpoint::InProcessEndpoint(std::unique_ptr<Model> model, LinkKind link, std::string description,
                                     Wire wire)
    : InProcessEndpoint(DeferStart{}, std::move(model), link, std::move(description), std::move(wire)) {
  start();
}

// Does not start the thread, so that a derived class can finish its own set-up first and then call
// start(), as HidEndpoint does.
InProcessEndpoint::InProcessEndpoint(DeferStart, std::unique_ptr<Model> model, LinkKind link,
                                     std::string description, Wire wire)
    : Endpoint(std::move(model), link), description_(std::move(description)), wire_(std::move(wire)) {
  engine_.setLines(this);
}

void InProcessEndpoint::start() {
  if (thread_.joinable()) return;
  faults().setChangeHook([this] { wake(); });
  // The session begins before the thread exists, so run() finds it open.
  engine_.beginSession();
  thread_ = std::thread([this] { run(); });
}

InProcessEndpoint::~InProcessEndpoint() { stop(); }

void InProcessEndpoint::stop() {
  {
    std::lock_guard lock(mutex_);
    // The hook captures this and must be gone before the endpoint is. stop() may run twice, once
    // by hand and once from the destructor, and only the first run clears it.
    if (!stopping_) faults().setChangeHook(nullptr);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  // Comes after the join, so run() is no longer using the engine.
  engine_.endSession();
}

void InProcessEndpoint::wake() {
  {
    std::lock_guard lock(mutex_);
    // Remembered under the lock, so a wake that comes while run() is busy ends its next wait at
    // once.
    woken_ = true;
  }
  cv_.notify_all();
}

void InProcessEndpoint::deliver(ByteView data) {
  // A dropped link hears nothing, as a pulled cable would.
  if (data.empty() || down_.load()) return;
  {
    std::lock_guard lock(mutex_);
    // A chunk that does not fit is dropped whole, never cut. The count returns to 0 when run()
    // takes the queue.
    if (queuedBytes_ + data.size() > kMaxQueuedInput) {
      faults().record(FaultKind::Note, std::to_string(data.size()) + " input bytes dropped: model too slow");
      return;
    }
    input_.emplace_back(data.begin(), data.end());
    queuedBytes_ += data.size();
    woken_ = true;
  }
  cv_.notify_all();
}

void InProcessEndpoint::deliverHostLines(HostLines lines) {
  {
    std::lock_guard lines_lock(linesMutex_);
    hostLines_ = lines;
  }
  {
    std::lock_guard lock(mutex_);
    // Only the latest state is kept: changes that come faster than run() wakes are merged into
    // one.
    newHostLines_ = lines;
    woken_ = true;
  }
  cv_.notify_all();
}

void InProcessEndpoint::setModemLines(ModemLines lines) {
  {
    std::lock_guard lock(linesMutex_);
    modemLines_ = lines;
  }
  // Called with the lock released, so the callback may ask for modemLines() without a deadlock.
  if (wire_.setModemLines) wire_.setModemLines(lines);
}

ModemLines InProcessEndpoint::modemLines() const {
  std::lock_guard lock(linesMutex_);
  return modemLines_;
}

HostLines InProcessEndpoint::hostLines() const {
  std::lock_guard lock(linesMutex_);
  return hostLines_;
}

void InProcessEndpoint::run() {
  for (;;) {
    // The engine's lock is never taken under mutex_: models reach back into
    // this endpoint (modem lines) while the engine holds its lock.
    const auto wakeAt = down_ ? backAt_ : engine_.nextWake();
    std::deque<Bytes> input;
    std::optional<HostLines> lines;
    {
      std::unique_lock lock(mutex_);
      auto ready = [&] { return woken_ || stopping_; };
      if (wakeAt) cv_.wait_until(lock, *wakeAt, ready);
      else cv_.wait(lock, ready);
      if (stopping_) return;
      woken_ = false;
      // Takes the whole queue at once, so the engine works on it without holding mutex_.
      input.swap(input_);
      queuedBytes_ = 0;
      lines = std::exchange(newHostLines_, std::nullopt);
    }

    // The link returns at its set time or, sooner, when the faults have changed since the drop.
    // Without a return time only such a change restores it.
    if (down_ && (faults().generation() != downGeneration_ || (backAt_ && Clock::now() >= *backAt_))) {
      down_ = false;
      backAt_.reset();
      if (wire_.reconnect) wire_.reconnect();
      faults().record(FaultKind::Note, "link restored");
      engine_.beginSession();
    }
    // Whatever was taken from the queue in this pass is discarded with it.
    if (down_) continue;
    if (lines) engine_.hostLinesChanged(*lines);
    for (const auto& chunk : input) engine_.input(chunk);
    // One time serves both calls, so output that the tick makes due at this moment leaves in the
    // same pass.
    const auto now = Clock::now();
    engine_.tick(now);
    auto out = engine_.takeReady(now);
    if (wire_.write) {
      // On a framed wire each chunk is a report and needs its own write; on others the chunks go
      // out as one stream.
      if (wire_.framed) {
        for (const auto& chunk : out.chunks) wire_.write(chunk);
      } else if (!out.chunks.empty()) {
        Bytes joined;
        for (const auto& chunk : out.chunks) joined.insert(joined.end(), chunk.begin(), chunk.end());
        wire_.write(joined);
      }
    }
    if (out.drop) {
      down_ = true;
      // Noted at the drop, so that only a later change of the faults counts as a reason to
      // reconnect. Output that was ready has already been written above.
      downGeneration_ = faults().generation();
      backAt_ = out.backAt;
      engine_.endSession();
      if (wire_.disconnect) wire_.disconnect();
    }
  }
}

}  // namespace kvo::sim
