// Fault injection for a simulated link, settable at run time from tests and
// from the command line. Every fault that acts is counted and logged, so a
// test can assert that it happened as well as what the host saw.
//
// Frame faults (delay, garbage, truncate, bad checksum) act on the model's
// frames of a session: the first `skip` frames pass untouched, then `times`
// frames are affected (0 = every frame). Counting restarts with every session
// and whenever a new plan is set, so each new client sees the same pattern.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::sim {

struct FaultPlan {
  // Take the link down once this many frames (of the session) were written.
  std::optional<std::uint64_t> dropAfterFrames;
  // Take the link down once this many bytes (of the session) were written,
  // cutting a frame in the middle if that is where the count ends.
  std::optional<std::uint64_t> dropAfterBytes;
  std::chrono::milliseconds delay{0};  // hold each affected frame this long
  std::size_t garbageBytes = 0;        // random bytes sent ahead of each affected frame
  bool badChecksum = false;            // corrupt the checksum field the model names
  bool wrongSequence = false;          // renumber the frame as the model says (Model::wrongSequence)
  bool truncate = false;               // send only the first half of each affected frame
  bool instrumentError = false;        // the switch models read through Session
  std::uint64_t skip = 0;
  std::uint64_t times = 0;
  std::uint32_t seed = 1;              // garbage generator, for reproducible runs

  bool operator==(const FaultPlan&) const = default;
};

// Parses "drop-after=N,drop-after-bytes=N,delay=MS,garbage=N,bad-crc,bad-seq,
// truncate,error,skip=N,times=N,seed=N". Throws std::invalid_argument naming the bad item.
FaultPlan parseFaultPlan(std::string_view text);
std::string formatFaultPlan(const FaultPlan& plan);

struct FaultCounters {
  std::uint64_t sessions = 0;
  std::uint64_t drops = 0;
  std::uint64_t delayedFrames = 0;
  std::uint64_t garbageInjections = 0;
  std::uint64_t garbageBytes = 0;
  std::uint64_t corruptedChecksums = 0;
  std::uint64_t checksumUnavailable = 0;  // bad-crc asked for, frame had no checksum field
  std::uint64_t wrongSequences = 0;
  std::uint64_t sequenceUnavailable = 0;  // bad-seq asked for, frame had no sequence number
  std::uint64_t truncatedFrames = 0;
  std::uint64_t instrumentErrors = 0;     // times a model consulted the switch while set
  std::uint64_t framesSent = 0;
  std::uint64_t bytesSent = 0;
  std::uint64_t bytesReceived = 0;
  std::uint64_t refusedClients = 0;       // TCP: second client while one is served
  std::uint64_t modelErrors = 0;          // exceptions thrown by the model
};

enum class FaultKind {
  Session, Drop, Delay, Garbage, BadChecksum, NoChecksum, Truncate, InstrumentError,
  Refused, ModelError, Note, WrongSequence, NoSequence
};
std::string_view faultKindName(FaultKind kind);

struct FaultEvent {
  FaultKind kind;
  std::string detail;
};

// Thread-safe: tests and the command line set plans while the endpoint's
// thread applies them.
class Faults {
 public:
  Faults();
  ~Faults();
  Faults(const Faults&) = delete;
  Faults& operator=(const Faults&) = delete;

  void set(const FaultPlan& plan);
  void clear() { set(FaultPlan{}); }
  FaultPlan plan() const;
  // Changes only the instrument-error switch.
  void setInstrumentError(bool on);
  // Takes the link down as soon as the endpoint's thread sees it.
  void dropNow();

  FaultCounters counters() const;
  std::vector<FaultEvent> events() const;  // the last kMaxEvents
  std::size_t count(FaultKind kind) const;
  // Optional mirror of every event (the program prints them to stderr).
  void setLogSink(std::function<void(const FaultEvent&)> sink);

  static constexpr std::size_t kMaxEvents = 1000;

  // --- for endpoints and the engine ---
  std::uint64_t generation() const;  // changes with every set()
  bool takeDropNow();
  void record(FaultKind kind, std::string detail);
  // Adds to a counter; `field` is a member pointer of FaultCounters.
  void add(std::uint64_t FaultCounters::*field, std::uint64_t n = 1);
  // Called (from any thread) whenever the plan changes, to wake the endpoint.
  void setChangeHook(std::function<void()> hook);

 private:
  void changed();

  mutable std::mutex mutex_;
  FaultPlan plan_;
  std::uint64_t generation_ = 0;
  bool dropNow_ = false;
  FaultCounters counters_;
  std::deque<FaultEvent> events_;
  std::vector<std::size_t> kindCounts_;
  std::function<void(const FaultEvent&)> sink_;
  std::function<void()> hook_;
};

}  // namespace kvo::sim
