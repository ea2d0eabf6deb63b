// Drives one Model for an endpoint: feeds it the host's bytes and ticks,
// applies the fault plan to what it sends and holds the output until it is
// due. Endpoints own the wire; the engine owns everything between the wire
// and the model.
//
// Every call takes the engine's lock, so a test may reach the model through
// Endpoint::withModel while the endpoint's thread runs it.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kvo/sim/faults.h"
#include "kvo/sim/model.h"

namespace kvo::sim {

// Endpoint hooks the engine needs for modem lines.
class LinkLines {
 public:
  virtual ~LinkLines() = default;
  virtual void setModemLines(ModemLines lines) = 0;
  virtual ModemLines modemLines() const = 0;
  virtual HostLines hostLines() const = 0;
};

class Engine {
 public:
  Engine(std::unique_ptr<Model> model, LinkKind link);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Faults& faults() { return faults_; }
  LinkKind link() const { return link_; }
  // The endpoint's modem lines, if it has any (set before the thread starts).
  void setLines(LinkLines* lines) { lines_ = lines; }

  // A session starts: the model is reset and queued output forgotten.
  void beginSession();
  void endSession();
  bool inSession() const;

  void input(ByteView data);
  void hostLinesChanged(HostLines lines);
  // Runs the model's tick when it is due.
  void tick(Clock::time_point now);

  // Output the wire may carry now. `drop` asks the endpoint to take the link
  // down after writing `chunks` (they may be empty for an immediate drop).
  // Each chunk is one frame, or garbage, or the part of a frame cut by a
  // byte-count drop.
  struct Ready {
    std::vector<Bytes> chunks;
    bool drop = false;
    // With a drop the model asked for (Session::dropLink): when the link
    // comes back by itself.
    std::optional<Clock::time_point> backAt;
  };
  Ready takeReady(Clock::time_point now);
  // When the endpoint must call tick()/takeReady() again without input.
  std::optional<Clock::time_point> nextWake() const;

  // Runs fn on the caller's thread under the engine's lock.
  void withModel(const std::function<void(Model&, Session&)>& fn);

 private:
  class SessionImpl;
  struct Pending {
    Clock::time_point due;
    Bytes bytes;
    bool isFrame;  // false for injected garbage
  };

  void queueFrame(ByteView frame);  // lock held
  void syncPlan();                  // lock held
  bool frameFaultApplies();        // lock held
  Bytes makeGarbage(std::size_t n);
  void guarded(const std::function<void()>& fn);  // runs model code, catching its errors
  void scheduleTick();                             // lock held

  mutable std::mutex mutex_;
  std::unique_ptr<Model> model_;
  LinkKind link_;
  LinkLines* lines_ = nullptr;
  Faults faults_;
  std::unique_ptr<SessionImpl> session_;
  bool inSession_ = false;
  ModemLines storedLines_;
  HostLines storedHostLines_;

  // Per-session fault state.
  FaultPlan plan_;
  std::uint64_t planGeneration_ = ~std::uint64_t{0};
  std::uint64_t frameIndex_ = 0;
  std::uint64_t affected_ = 0;
  std::uint64_t sessionFrames_ = 0;
  std::uint64_t sessionBytes_ = 0;
  std::uint32_t rng_ = 1;
  std::deque<Pending> pending_;
  Clock::time_point lastDue_{};
  std::optional<Clock::time_point> nextTick_;
  bool modelDrop_ = false;
  std::optional<Clock::time_point> modelBackAt_;
};

}  // namespace kvo::sim
