// The Gantu pump's hydraulics: what it delivers, the pressure that follows
// through the column, and the instants at which the column blocks, a timed
// purge ends and an over-pressure stops the pump. Called from the model's
// answer() and test controls on the endpoint's thread.
#include <algorithm>
#include <cmath>

#include "kvo/sim/gantu_model.h"
#include "kvo/sim/pump_pressure.h"

namespace kvo::sim {

using namespace gantu;

namespace {

Clock::duration fromSeconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

// ---- hydraulics ------------------------------------------------------------------------------

double GantuModel::resistance() const { return options_.column * (blocked_ ? kBlockedColumnFactor : 1.0); }

// Derives flow and target pressure from the present state, purge before run. Must follow each
// change to that state; segmentPressure_ is left alone, so the pressure moves on from where it
// was.
void GantuModel::settle() {
  if (purging_) {
    actualFlow_ = purgeFlow_ / 1000.0;
    targetPressure_ = std::min(actualFlow_ * kPurgeResistance, purgePressure_ / 100.0);
  } else if (running_) {
    double f = setFlow_ / 1000.0;
    const double r = resistance();
    // Constant pressure: the flow is held where the column gives the initial pressure.
    if (settings_.auxMode != 0 && r > 0) f = std::min(f, std::max(0.0, initPressure_ / 100.0) / r);
    actualFlow_ = f;
    targetPressure_ = r * f;
  } else {
    actualFlow_ = targetPressure_ = 0;
  }
}

// Holds from segmentStart_ on, as long as the target has not changed since.
double GantuModel::pressure(Clock::time_point now) const {
  const double tau = std::chrono::duration<double>(options_.pressureLag).count();
  return pump::lagPressure(segmentPressure_, targetPressure_, tau, ulvo::seconds(now - segmentStart_));
}

// The high limit is watched while running, but not during a purge.
std::optional<Clock::time_point> GantuModel::overPressureAt() const {
  if (!running_ || purging_) return std::nullopt;
  const double tau = std::chrono::duration<double>(options_.pressureLag).count();
  const auto s = pump::secondsToReach(segmentPressure_, targetPressure_, tau, highLimit_ / 100.0);
  if (!s) return std::nullopt;
  return segmentStart_ + fromSeconds(*s);
}

void GantuModel::advanceSegment(Clock::time_point to) {
  if (to <= segmentStart_) return;
  const double dt = ulvo::seconds(to - segmentStart_);
  const double ml = actualFlow_ * dt / 60.0;
  for (int i = 0; i < kChannels; ++i) volumes_[i] = std::max(0.0, volumes_[i] - ml * shares_[i] / 1000.0);
  deliveredMl_ += ml;
  if (running_ || purging_) runSeconds_ += dt;
  if (learning_) learningSeconds_ += dt;
  // Must precede the new segmentStart_, from which pressure() measures.
  segmentPressure_ = pressure(to);
  segmentStart_ = to;
}

// Replays the events due up to now in order of time. They are sought afresh after each one,
// because a blocked column raises the target and so brings the over-pressure forward.
void GantuModel::advance(Clock::time_point now) {
  injectConfiguredAlarms(now);
  enum class Event { Block, PurgeEnd, OverPressure };
  for (;;) {
    std::optional<std::pair<Clock::time_point, Event>> next;
    auto consider = [&](std::optional<Clock::time_point> at, Event e) {
      // On a tie the event considered first wins.
      if (at && (!next || *at < next->first)) next = {{*at, e}};
    };
    consider(blocked_ ? std::nullopt : blockAt_, Event::Block);
    consider(purgeUntil_, Event::PurgeEnd);
    consider(overPressureAt(), Event::OverPressure);
    if (!next || next->first > now) break;
    // An event may be overdue, for instance when a limit was lowered below the present pressure;
    // it then happens at the segment start, as time cannot run back.
    const Clock::time_point at = std::max(next->first, segmentStart_);
    advanceSegment(at);
    switch (next->second) {
      case Event::Block:
        blocked_ = true;
        blockAt_.reset();
        break;
      case Event::PurgeEnd:
        purging_ = false;
        purgeUntil_.reset();
        logEvent(2, "Purge finished", at);
        break;
      case Event::OverPressure:
        alarms_.raise(kOverPressureError);
        stopPump(at);
        logEvent(2, "Stopped: pressure over high limit " + megapascalText(highLimit_) + " MPa", at);
        break;
    }
    settle();
    logErrors();
  }
  advanceSegment(now);
}

void GantuModel::stopPump(Clock::time_point now) {
  advanceSegment(now);
  running_ = purging_ = false;
  purgeUntil_.reset();
  // With a configured delay the blockage belongs to the run, and the next one starts with a free
  // column. Otherwise a blockage outlasts the stop.
  if (options_.overpressureAfter) {
    blocked_ = false;
    blockAt_.reset();
  }
  settle();
}

void GantuModel::blockColumn(bool blocked, Clock::time_point now) {
  // Books the time so far at the old resistance; the second advance() catches a limit exceeded at
  // once.
  advance(now);
  blocked_ = blocked;
  blockAt_.reset();
  settle();
  advance(now);
  logErrors();
}

}  // namespace kvo::sim
