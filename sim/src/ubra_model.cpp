/*
 * Simulates an LC pump that answers short ASCII requests with its state, flow, pressure and
 * counters. onBytes splits the input into lines, and answer brings the pump up to the present,
 * runs the handler found in kCommands, then recomputes flow and target pressure. No timer drives
 * the hydraulics: time is cut into segments of constant flow, and the current one is worked out
 * when a request arrives. Code that changes the state, set point or limit must therefore close the
 * running segment first and call settle() afterwards.
 */
#include "kvo/sim/ubra_model.h"

#include <algorithm>
#include <cmath>

#include "kvo/sim/action_log.h"
#include "kvo/sim/ascii_instrument.h"
#include "kvo/sim/model_registry.h"
#include "kvo/sim/pump_pressure.h"

namespace kvo::sim {

using namespace ubra;

namespace ubra {

// An unknown word is no error: it selects kForeignModel, while readIdentification still reports
// the word as configured.
const ModelSpec& modelSpec(std::string_view word) {
  for (const ModelSpec& m : kModels)
    if (word == m.word) return m;
  return kForeignModel;
}

// The finer scale of the low-pressure pumps keeps their few MPa readable.
double pressureUnit(const ModelSpec& spec) { return spec.maxPressure < 6.999 ? 0.01 : 0.1; }

double coarseFlowUnit(const ModelSpec& spec) { return spec.smallHead ? 0.1 : 1.0; }

// Action carries every value as a double, so the State and MS values are rounded back to whole
// numbers here.
std::string actionLine(const Action& a) {
  std::string line;
  appendFixed(line, a.seconds, 3);
  switch (a.kind) {
    case Action::Kind::Flow:
      line += " flow ";
      appendFixed(line, a.value, 3);
      break;
    case Action::Kind::State:
      line += " state " + std::to_string(std::lround(a.value));
      break;
    case Action::Kind::Limit:
      line += " limit ";
      appendFixed(line, a.value, 2);
      break;
    case Action::Kind::CS:
      line += " cs ";
      appendFixed(line, a.value, 2);
      break;
    case Action::Kind::MS:
      line += " ms " + std::to_string(std::lround(a.value));
      break;
  }
  return line;
}

}  // namespace ubra

namespace {

// A write's argument: decimal digits only, at least `minDigits` of them (the
// width the host's format gives), at most nine so the value fits.
std::optional<long> argument(std::string_view text, std::size_t minDigits = 1) {
  // Signs, blanks and empty text are refused, while leading zeros count towards the width: with
  // minDigits 3, "025" gives 25 and "25" gives nothing.
  if (text.size() < minDigits || text.empty() || text.size() > 9) return std::nullopt;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The cast truncates to whole clock ticks, so a crossing time computed from it never falls after
// the exact one.
Clock::duration fromSeconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

double toSeconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

// One row of the command table: answer calls the handler with the request's arguments and the
// current time. A handler returns nullopt to refuse, and an empty string when a write is accepted.
struct UbraModel::Command {
  const char* letters;  // two command letters and the access letter
  Handler handler;
};

// The pump's command set; every other request is unknown ("???ERR").
const UbraModel::Command UbraModel::kCommands[] = {
    {"SCr", &UbraModel::readStatusCode},      {"STr", &UbraModel::readState},
    {"STw", &UbraModel::writeState},          {"PAr", &UbraModel::readPressure},
    {"FAr", &UbraModel::readCoarseFlow},      {"FBr", &UbraModel::readFineFlow},
    {"FSr", &UbraModel::readCoarseSetPoint},  {"FSw", &UbraModel::writeCoarseSetPoint},
    {"FFr", &UbraModel::readFineSetPoint},    {"FFw", &UbraModel::writeFineSetPoint},
    {"PSr", &UbraModel::readLimit},           {"PSw", &UbraModel::writeLimit},
    {"IDr", &UbraModel::readIdentification},  {"HDr", &UbraModel::readTotalSeconds},
    {"HMr", &UbraModel::readMotorSeconds},    {"HNr", &UbraModel::readRevolutions},
    {"CSr", &UbraModel::readCS},              {"CSw", &UbraModel::writeCS},
    {"MSr", &UbraModel::readMS},              {"MSw", &UbraModel::writeMS},
};

UbraModel::UbraModel(Options options, Clock::time_point powerOn) : options_(std::move(options)) {
  this->powerOn(powerOn);
}

// Everything but the counters' starting values as the pump has it when
// switched on at `at`; the settings rerun it so that each takes effect as at
// power-on.
void UbraModel::powerOn(Clock::time_point at) {
  spec_ = &modelSpec(options_.model);
  powerOn_ = segmentStart_ = at;
  setFine_ = 0;
  // The limit starts at the model's maximum, held in whole pressure units as the host reads and
  // writes it.
  limitUnits_ = pressureUnits(spec_->maxPressure);
  cs_ = ms_ = 0;
  // A configured error code starts the pump in the error state, which the host must clear by
  // writing idle.
  state_ = options_.error ? kError : kIdle;
  errorCode_ = options_.error;
  input1_ = options_.input1;
  faultErrorActive_ = false;
  segmentPressure_ = actualFlow_ = targetPressure_ = 0;
  motorSeconds_ = static_cast<double>(options_.motorSeconds);
  revolutions_ = static_cast<double>(options_.revolutions);
  actions_.clear();
  commandCounts_.clear();
}

void UbraModel::onBytes(ByteView data, Session& session) {
  for (const std::string& line : framer_.feed(data)) {
    // Asked once per answer, so the fault log counts the answers it shaped.
    const bool error = session.instrumentError();
    session.send(answer(line, session.now(), error) + "\n");
  }
}

// Advancing first means that a pressure stop due before this request is already in force when the
// handler looks at the state.
std::string UbraModel::answer(std::string_view request, Clock::time_point now, bool instrumentError) {
  advance(now);
  // Acts only when the fault switch goes on, so later requests do not stop the pump again.
  // Switching it off does not clear the error: the pump stays in it until the host writes idle.
  if (instrumentError && !faultErrorActive_) stopWithError(options_.faultError, now);
  faultErrorActive_ = instrumentError;
  // Counted before the table lookup, so refused requests are included.
  if (const auto letters = ascii::requestLetters(request)) ++commandCounts_[std::string(*letters)];
  return ascii::answerFromTable(kCommands, request, [&](const Command& c, std::string_view args) {
    // Under the fault switch the pump answers only what shows its state.
    const std::string_view letters = c.letters;
    if (instrumentError && letters != "SCr" && letters != "STr") return std::optional<std::string>();
    const std::optional<std::string> payload = (this->*c.handler)(args, now);
    settle();
    advance(now);  // a lower limit or a faster flow without lag may stop the pump at once
    return payload;
  });
}

// ---- hydraulics ------------------------------------------------------------------------------

double UbraModel::column() const {
  // Pressure per unit of flow. The default puts the maximum flow at half the maximum pressure: 40
  // MPa and a flow of 10 give 2 per unit, thus 20 MPa.
  return options_.column ? *options_.column : spec_->maxPressure / 2 / spec_->maxFlow;
}

double UbraModel::setFlow() const { return static_cast<double>(setFine_) * fineFlowUnit(*spec_); }

double UbraModel::pressureLimit() const { return static_cast<double>(limitUnits_) * pressureUnit(*spec_); }

long UbraModel::pressureUnits(double mpa) const { return std::lround(mpa / pressureUnit(*spec_)); }

double UbraModel::seconds(Clock::time_point now) const { return toSeconds(now - powerOn_); }

// Derives flow and target pressure from the state and set point. Call it only after the old
// segment is closed, since the new values would otherwise apply to time already past. In run the
// column sets the pressure, in purge run the bypass; in other states both values are zero.
void UbraModel::settle() {
  const bool delivering = state_ == kRun || state_ == kPurgeRun;
  actualFlow_ = delivering ? setFlow() : 0;
  targetPressure_ = actualFlow_ * (state_ == kRun ? column() : options_.bypass);
}

// Evaluates the lag from the segment's start without changing anything, so it holds only while
// flow and target stay constant from segmentStart_ to now.
double UbraModel::pressure(Clock::time_point now) const {
  return pump::lagPressure(segmentPressure_, targetPressure_, toSeconds(options_.pressureLag),
                           toSeconds(now - segmentStart_));
}

// The head's stroke volume scales with the model: a hundred revolutions a
// minute at the maximum flow.
void UbraModel::advanceSegment(Clock::time_point to) {
  // A time at or before the segment's start changes nothing, so closing a segment twice at the
  // same moment counts nothing twice.
  if (to <= segmentStart_) return;
  const double dt = toSeconds(to - segmentStart_);
  if (actualFlow_ > 0) {
    motorSeconds_ += dt;
    // Flow is per minute and dt in seconds. Half the maximum flow for 30 s gives 0.5 x 30 / 60 x
    // 100 = 25 revolutions.
    revolutions_ += actualFlow_ * dt / 60.0 / (spec_->maxFlow / 100.0);
  }
  // Must come before segmentStart_ moves, because pressure() measures its time from there.
  segmentPressure_ = pressure(to);
  segmentStart_ = to;
}

// Finds when the pressure reached the limit and stops the pump at that moment, not at the time of
// the request. If the limit was reached 4 s into a segment and the next request comes at 10 s, the
// motor counts 4 s and the pressure falls for the other 6 s.
void UbraModel::advance(Clock::time_point now) {
  if (state_ == kRun || state_ == kPurgeRun) {
    const bool purging = state_ == kPurgeRun;
    // The limit the host writes applies in run only; purge run has its own from the options.
    const double limit = purging ? options_.purgeLimit : pressureLimit();
    const auto s = pump::secondsToReach(segmentPressure_, targetPressure_, toSeconds(options_.pressureLag), limit);
    const Clock::time_point at = s ? segmentStart_ + fromSeconds(*s) : now;
    if (s && at <= now) stopWithError(purging ? kPressureOverPurgeLimit : kPressureOverLimit, at);
  }
  advanceSegment(now);
}

// Books flow and motor time up to `at` under the old state before switching, then settle() takes
// flow and target pressure to zero. The pressure itself falls with the lag.
void UbraModel::stopWithError(int code, Clock::time_point at) {
  advanceSegment(at);
  state_ = kError;
  errorCode_ = code;
  settle();
}

void UbraModel::raiseError(int code, Clock::time_point now) {
  // A limit crossed earlier is handled first at its own time, so that the counters stop there. The
  // code given here then replaces that error's code.
  advance(now);
  stopWithError(code, now);
}

// Handlers call this only after accepting a write and storing it, so refused writes leave no
// entry. The action is kept in memory and also passed on as a text line with the options' log
// path.
void UbraModel::logAction(Action::Kind kind, double value, Clock::time_point now) {
  actions_.push_back(Action{kind, now, seconds(now), value});
  appendActionLine(options_.actionLogPath, actionLine(actions_.back()));
}

// ---- handlers --------------------------------------------------------------------------------

// State in the thousands, the error code in the tens; bit 2 of the units is
// set while digital input 1 is low.
std::optional<std::string> UbraModel::readStatusCode(std::string_view args, Clock::time_point) {
  if (!args.empty()) return std::nullopt;
  // State 2 with error 7 and the input low gives 2000 + 70 + 4 = 2074. An error code of 100 or
  // more would carry into the state's digit.
  return std::to_string(state_ * 1000 + errorCode_ * 10 + (input1_ ? 0 : 4));
}

std::optional<std::string> UbraModel::readState(std::string_view args, Clock::time_point) {
  if (!args.empty()) return std::nullopt;
  return std::to_string(state_);
}

// The host moves the pump between idle, purge ready, run and purge run. An
// error is left only through idle, which clears it; purge run only from purge ready.
std::optional<std::string> UbraModel::writeState(std::string_view args, Clock::time_point now) {
  const auto code = argument(args);
  if (!code || *code > kPurgeRun) return std::nullopt;
  if (state_ == kError && *code != kIdle) return std::nullopt;
  // From run the host must first write purge ready. Repeating purge run while in it is accepted.
  if (*code == kPurgeRun && state_ != kPurgeReady && state_ != kPurgeRun) return std::nullopt;
  // Closes the time under the old flow before the state changes. After answer() has advanced to
  // the same moment this adds nothing, but it keeps the handler correct by itself.
  advanceSegment(now);
  state_ = static_cast<int>(*code);
  if (state_ == kIdle) errorCode_ = 0;
  logAction(Action::Kind::State, static_cast<double>(*code), now);
  return std::string();
}

std::optional<std::string> UbraModel::readPressure(std::string_view args, Clock::time_point now) {
  if (!args.empty()) return std::nullopt;
  // Uses the same unit as the limit, so the host can compare the two numbers directly: 12.34 MPa
  // reads 123 in units of 0.1.
  return std::to_string(pressureUnits(pressure(now)));
}

std::optional<std::string> UbraModel::readCoarseFlow(std::string_view args, Clock::time_point) {
  if (!args.empty()) return std::nullopt;
  // Reports the flow being delivered, so it reads 0 when the pump is stopped, whatever the set
  // point.
  return std::to_string(std::lround(actualFlow_ / coarseFlowUnit(*spec_)));
}

std::optional<std::string> UbraModel::readFineFlow(std::string_view args, Clock::time_point) {
  // Without the fineFlow option the fine commands are refused, and the host has to use the coarse
  // ones.
  if (!args.empty() || !options_.fineFlow) return std::nullopt;
  return std::to_string(std::lround(actualFlow_ / fineFlowUnit(*spec_)));
}

std::optional<std::string> UbraModel::readCoarseSetPoint(std::string_view args, Clock::time_point) {
  if (!args.empty()) return std::nullopt;
  // One coarse unit is ten fine ones. Halves round up, so a set point of 125 fine units reads 13.
  return std::to_string(std::lround(static_cast<double>(setFine_) / 10));
}

std::optional<std::string> UbraModel::readFineSetPoint(std::string_view args, Clock::time_point) {
  if (!args.empty() || !options_.fineFlow) return std::nullopt;
  return std::to_string(setFine_);
}

// Shared by both set point writes. The set point is kept in fine units, so either read command can
// report what the other write stored.
std::optional<std::string> UbraModel::writeSetPoint(long fineUnits, Clock::time_point now) {
  // The small margin keeps rounding in the product from refusing a set point of exactly the
  // maximum flow.
  if (static_cast<double>(fineUnits) * fineFlowUnit(*spec_) > spec_->maxFlow + 1e-9) return std::nullopt;
  advanceSegment(now);
  setFine_ = fineUnits;
  logAction(Action::Kind::Flow, setFlow(), now);
  return std::string();
}

std::optional<std::string> UbraModel::writeCoarseSetPoint(std::string_view args, Clock::time_point now) {
  // At least three digits are needed: "025" becomes 250 fine units.
  const auto v = argument(args, 3);
  if (!v) return std::nullopt;
  return writeSetPoint(*v * 10, now);
}

std::optional<std::string> UbraModel::writeFineSetPoint(std::string_view args, Clock::time_point now) {
  const auto v = argument(args, 4);
  if (!v || !options_.fineFlow) return std::nullopt;
  return writeSetPoint(*v, now);
}

std::optional<std::string> UbraModel::readLimit(std::string_view args, Clock::time_point) {
  if (!args.empty()) return std::nullopt;
  return std::to_string(limitUnits_);
}

std::optional<std::string> UbraModel::writeLimit(std::string_view args, Clock::time_point now) {
  const auto v = argument(args, 3);
  // Only the upper end is checked, so a limit below the present pressure is accepted, and answer()
  // then stops a running pump at once.
  if (!v || *v > pressureUnits(spec_->maxPressure) || options_.refuseLimit) return std::nullopt;
  advanceSegment(now);
  limitUnits_ = *v;
  logAction(Action::Kind::Limit, pressureLimit(), now);
  return std::string();
}

// The model word, then "-FW" and the firmware, "-SN" and the serial number (each left out when empty).
std::optional<std::string> UbraModel::readIdentification(std::string_view args, Clock::time_point) {
  if (!args.empty()) return std::nullopt;
  std::string text = options_.model;
  if (!options_.firmware.empty()) text += "-FW" + options_.firmware;
  if (!options_.serial.empty()) text += "-SN" + options_.serial;
  return text;
}

std::optional<std::string> UbraModel::readTotalSeconds(std::string_view args, Clock::time_point now) {
  if (!args.empty()) return std::nullopt;
  return std::to_string(totalSeconds(now));
}

std::optional<std::string> UbraModel::readMotorSeconds(std::string_view args, Clock::time_point) {
  if (!args.empty()) return std::nullopt;
  // The fraction is cut off in the reply only, so 59.9 s reads 59 while the running total keeps
  // its precision.
  return std::to_string(static_cast<long>(motorSeconds_));
}

std::optional<std::string> UbraModel::readRevolutions(std::string_view args, Clock::time_point) {
  if (!args.empty()) return std::nullopt;
  return std::to_string(static_cast<long>(revolutions_));
}

std::optional<std::string> UbraModel::readCS(std::string_view args, Clock::time_point) {
  if (!args.empty()) return std::nullopt;
  return std::to_string(cs_);
}

// The setting x 100, at least three digits.
std::optional<std::string> UbraModel::writeCS(std::string_view args, Clock::time_point now) {
  const auto v = argument(args, 3);
  if (!v) return std::nullopt;
  // Kept as the whole number received, so readCS returns it unscaled; the action log gets the
  // scaled value: "150" is logged as 1.5.
  cs_ = *v;
  logAction(Action::Kind::CS, static_cast<double>(cs_) / 100, now);
  return std::string();
}

std::optional<std::string> UbraModel::readMS(std::string_view args, Clock::time_point) {
  if (!args.empty()) return std::nullopt;
  return std::to_string(ms_);
}

std::optional<std::string> UbraModel::writeMS(std::string_view args, Clock::time_point now) {
  const auto v = argument(args);
  if (!v) return std::nullopt;
  // Stored and logged only: the flow and pressure calculations do not use it.
  ms_ = *v;
  logAction(Action::Kind::MS, static_cast<double>(ms_), now);
  return std::string();
}

namespace {
// Constructing this object registers the model under its name, and the lambda creates a new pump
// on request.
const ModelRegistration registration{"ubra",
                                     "Ubra LC pump on ASCII lines over a serial line "
                                     "(--set model=UBRA400 for another model of the table)",
                                     [] { return std::make_unique<UbraModel>(); }};
}  // namespace

}  // namespace kvo::sim
