/*
 * Converts between a comma-separated text and a fault plan, and keeps the plan in force together
 * with a record of the faults that took place. One mutex guards the plan, the drop request, the
 * counters, the event list and both callbacks. A change is stored first and then announced through
 * the hook; plan and error changes also leave a note in the event list in between. Sink and hook
 * are copied under the lock and called after it is released, so they may call back into the
 * object.
 */
#include "kvo/sim/faults.h"

#include <charconv>
#include <stdexcept>

namespace kvo::sim {

namespace {

// The whole value must be decimal digits: "12" gives 12, while "12ms", "-1", an empty value or a
// number beyond 64 bits throws.
std::uint64_t parseNumber(std::string_view key, std::string_view value) {
  std::uint64_t n = 0;
  const auto* end = value.data() + value.size();
  auto [ptr, ec] = std::from_chars(value.data(), end, n);
  if (value.empty() || ec != std::errc{} || ptr != end)
    throw std::invalid_argument("fault '" + std::string(key) + "' needs a number, got '" + std::string(value) + "'");
  return n;
}

// Indexed by the numeric value of FaultKind, so the order here must follow the enumerators. The
// length also sizes the per-kind counts.
constexpr std::string_view kKindNames[] = {"session",  "drop",        "delay",   "garbage",
                                           "bad-crc",  "no-checksum", "truncate", "error",
                                           "refused",  "model-error", "note",
                                           "bad-seq",  "no-sequence"};

}  // namespace

// Items are applied from left to right, so "delay=5,delay=9" leaves 9. Empty items, as in
// "truncate,,error", are skipped, and blanks are not trimmed. A bad item throws before anything is
// returned.
FaultPlan parseFaultPlan(std::string_view text) {
  FaultPlan plan;
  while (!text.empty()) {
    const auto comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    // The npos case needs its own branch: npos + 1 wraps to 0 and the loop would read the same
    // text forever.
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (item.empty()) continue;
    const auto eq = item.find('=');
    const std::string_view key = item.substr(0, eq);
    // Kept apart from an empty value, so that "error=" is refused although nothing follows the
    // sign.
    const bool hasValue = eq != std::string_view::npos;
    const std::string_view value = hasValue ? item.substr(eq + 1) : std::string_view{};
    auto number = [&] { return parseNumber(key, value); };
    auto flag = [&] {
      if (hasValue) throw std::invalid_argument("fault '" + std::string(key) + "' takes no value");
      return true;
    };
    if (key == "drop-after") plan.dropAfterFrames = number();
    else if (key == "drop-after-bytes") plan.dropAfterBytes = number();
    else if (key == "delay") plan.delay = std::chrono::milliseconds(number());
    else if (key == "garbage") plan.garbageBytes = number();
    else if (key == "bad-crc") plan.badChecksum = flag();
    else if (key == "bad-seq") plan.wrongSequence = flag();
    else if (key == "truncate") plan.truncate = flag();
    else if (key == "error") plan.instrumentError = flag();
    else if (key == "skip") plan.skip = number();
    else if (key == "times") plan.times = number();
    else if (key == "seed") plan.seed = static_cast<std::uint32_t>(number());
    else throw std::invalid_argument("unknown fault '" + std::string(key) + "'");
  }
  return plan;
}

// Writes the keys parseFaultPlan reads, in a fixed order, and leaves out values that need no
// mention.
std::string formatFaultPlan(const FaultPlan& plan) {
  std::string out;
  auto item = [&](std::string_view text) {
    if (!out.empty()) out += ',';
    out += text;
  };
  // Presence is tested here, not the value, so a limit of 0 is still written as "drop-after=0".
  if (plan.dropAfterFrames) item("drop-after=" + std::to_string(*plan.dropAfterFrames));
  if (plan.dropAfterBytes) item("drop-after-bytes=" + std::to_string(*plan.dropAfterBytes));
  if (plan.delay.count()) item("delay=" + std::to_string(plan.delay.count()));
  if (plan.garbageBytes) item("garbage=" + std::to_string(plan.garbageBytes));
  if (plan.badChecksum) item("bad-crc");
  if (plan.wrongSequence) item("bad-seq");
  if (plan.truncate) item("truncate");
  if (plan.instrumentError) item("error");
  if (plan.skip) item("skip=" + std::to_string(plan.skip));
  if (plan.times) item("times=" + std::to_string(plan.times));
  // The seed is left out at 1, not at 0; a seed of 0 must appear in the text.
  if (plan.seed != 1) item("seed=" + std::to_string(plan.seed));
  return out;
}

std::string_view faultKindName(FaultKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

Faults::Faults() : kindCounts_(std::size(kKindNames), 0) {}
Faults::~Faults() = default;

// The lock ends before record() and changed(), which take the same mutex themselves.
void Faults::set(const FaultPlan& plan) {
  {
    std::lock_guard lock(mutex_);
    plan_ = plan;
    // Lets a reader notice a new plan even when it equals the previous one.
    ++generation_;
  }
  record(FaultKind::Note, "plan " + formatFaultPlan(plan));
  changed();
}

FaultPlan Faults::plan() const {
  std::lock_guard lock(mutex_);
  return plan_;
}

// Alters the plan in place without raising the generation, so comparing generations does not
// reveal this change.
void Faults::setInstrumentError(bool on) {
  {
    std::lock_guard lock(mutex_);
    plan_.instrumentError = on;
  }
  record(FaultKind::Note, on ? "instrument error on" : "instrument error off");
  changed();
}

void Faults::dropNow() {
  {
    std::lock_guard lock(mutex_);
    dropNow_ = true;
  }
  changed();
}

// Reads and clears under one lock, so a request goes to a single caller. Several dropNow() calls
// before that count as one.
bool Faults::takeDropNow() {
  std::lock_guard lock(mutex_);
  const bool drop = dropNow_;
  dropNow_ = false;
  return drop;
}

std::uint64_t Faults::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

FaultCounters Faults::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

std::vector<FaultEvent> Faults::events() const {
  std::lock_guard lock(mutex_);
  return {events_.begin(), events_.end()};
}

// Covers events already pushed out of the bounded list too.
std::size_t Faults::count(FaultKind kind) const {
  std::lock_guard lock(mutex_);
  return kindCounts_[static_cast<std::size_t>(kind)];
}

void Faults::setLogSink(std::function<void(const FaultEvent&)> sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

void Faults::record(FaultKind kind, std::string detail) {
  std::function<void(const FaultEvent&)> sink;
  FaultEvent event{kind, std::move(detail)};
  {
    std::lock_guard lock(mutex_);
    ++kindCounts_[static_cast<std::size_t>(kind)];
    events_.push_back(event);
    // The oldest event goes first; its count in kindCounts_ stays.
    if (events_.size() > kMaxEvents) events_.pop_front();
    sink = sink_;
  }
  if (sink) sink(event);
}

// The member pointer selects the counter, so one locked function serves them all.
void Faults::add(std::uint64_t FaultCounters::*field, std::uint64_t n) {
  std::lock_guard lock(mutex_);
  counters_.*field += n;
}

void Faults::setChangeHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

void Faults::changed() {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    hook = hook_;
  }
  // Runs on the local copy, so replacing the hook meanwhile cannot destroy the one being called.
  if (hook) hook();
}

}  // namespace kvo::sim
