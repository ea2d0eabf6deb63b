/*
 * Simulates a fraction collector that answers framed binary requests. answer() applies the
 * configured refusals, finds the code in the command table, checks the payload length and runs the
 * handler. target_ holds the state the host asked for, while a movement or switching time hides it
 * behind the busy state. refresh() turns these into the reported state, the run clock and the
 * error log, so it must run after whatever changes them. Handlers shared by several codes tell
 * them apart by command_.
 */
#include "kvo/sim/pemra_model.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "kvo/sim/discovery.h"
#include "kvo/sim/model_registry.h"

namespace kvo::sim {

using namespace pemra;
using ulvo::get16;
using ulvo::put16;
using ulvo::put32;
using ulvo::put64;
using ulvo::Refusal;

namespace {

constexpr std::size_t kAnyLength = std::numeric_limits<std::size_t>::max();
constexpr double kStepsPerTenthMm = 42.0;  // 420 steps per mm on both axes

// The records the host reads and writes whole, by read code, as the collector leaves its factory.
std::map<std::uint16_t, Bytes> defaultRecords() {
  // Each code that the command table sends to readRecord() needs an entry here, because that
  // handler looks it up with at(), which throws on a missing key.
  std::map<std::uint16_t, Bytes> r;
  r[kReadFlow] = {0, 0, 0, 10};         // 1.0 ml/min
  r[kReadFirstTube] = {0, 1};
  r[kReadBeginDelay] = {0, 0, 0, 0};    // 0.1 s
  r[kReadEndDelay] = {0, 0, 0, 0};
  r[kReadTubeVolume] = {90};            // percent of the tube
  r[kReadDeadVolume] = {0, 5};          // 0.5 ml
  r[kReadThresholds] = {0, 100, 0, 50, 0, 20, 0, 10};
  r[kReadPanel] = {5, 0x0F, 2, 1, 1, 0, 0, 0};  // brightness 4 counted from 1, all beeps, unlocked, auto-next
  r[kReadIO] = {0, 0, 0, 0};
  return r;
}

// What each write code accepts; false: refused as out of range.
bool validRecord(std::uint16_t readCode, ByteView b) {
  // Indexes the payload without looking at its size and relies on the length check in answer(). A
  // new case must not read beyond the request length in the table.
  switch (readCode) {
    // Only the upper half is tested: {0, 0, 0, 10} passes, {0, 1, 0, 0} is refused.
    case kReadFlow: return get16(b, 0) == 0;  // the flow is a 16-bit value in a 32-bit word
    case kReadTubeVolume: return b[0] >= 1 && b[0] <= 100;
    case kReadPanel: return b[0] >= 1 && b[0] <= 9 && b[1] <= 0x0F && b[2] <= 2 && b[3] <= 1 && b[4] <= 2;
    case kReadIO: return b[0] <= 5 && b[1] <= 5 && b[2] <= 8;
    default: return true;
  }
}

}  // namespace

struct PemraModel::CommandEntry {
  std::uint16_t code;
  std::size_t requestLength;  // kAnyLength: checked by the handler
  Answer (PemraModel::*handler)(ByteView, Clock::time_point);
};

// The collector's command set: each code with the request payload it takes.
const PemraModel::CommandEntry PemraModel::kCommands[] = {
    {kReadIdentification, 0, &PemraModel::readIdentification},
    {kReadASpec, 0, &PemraModel::readSpec},
    {kReadUSpec, 0, &PemraModel::readSpec},
    {kWriteUSpec, 20, &PemraModel::writeUSpec},
    {kReadBoard, 1, &PemraModel::readBoard},
    {kReadEthernet, 0, &PemraModel::readEthernet},
    {kReadErrorLog, 4, &PemraModel::readErrorLog},
    {kReadEventLog, 4, &PemraModel::readEventLog},
    {kAcknowledgeErrors, 0, &PemraModel::acknowledgeErrors},
    {kReadStatus, 0, &PemraModel::readStatus},
    {kSetValve, 1, &PemraModel::setValve},
    {kStopRun, 0, &PemraModel::stopRun},
    {kStartRun, 0, &PemraModel::startRun},
    {kGetMode, 0, &PemraModel::getMode},
    {kSetMode, 1, &PemraModel::setMode},
    {kSetDigitalOutput, 4, &PemraModel::setDigitalOutput},
    {kReadFlow, 0, &PemraModel::readRecord},
    {kReadFlow + 1, 4, &PemraModel::writeRecord},
    {kReadFirstTube, 0, &PemraModel::readRecord},
    {kReadFirstTube + 1, 2, &PemraModel::writeRecord},
    {kReadBeginDelay, 0, &PemraModel::readRecord},
    {kReadBeginDelay + 1, 4, &PemraModel::writeRecord},
    {kReadEndDelay, 0, &PemraModel::readRecord},
    {kReadEndDelay + 1, 4, &PemraModel::writeRecord},
    {kReadTubeVolume, 0, &PemraModel::readRecord},
    {kReadTubeVolume + 1, 1, &PemraModel::writeRecord},
    {kReadDeadVolume, 0, &PemraModel::readRecord},
    {kReadDeadVolume + 1, 2, &PemraModel::writeRecord},
    {kReadThresholds, 0, &PemraModel::readRecord},
    {kReadPanel, 0, &PemraModel::readRecord},
    {kWritePanel, 8, &PemraModel::writeRecord},
    {kReadIO, 0, &PemraModel::readRecord},
    {kWriteIO, 4, &PemraModel::writeRecord},
    {kReadReference, 0, &PemraModel::readInformation},
    {kReadMinSpeed, 0, &PemraModel::readInformation},
    {kReadMaxSpeed, 0, &PemraModel::readInformation},
    {kReadAcceleration, 0, &PemraModel::readInformation},
    {kReadDeceleration, 0, &PemraModel::readInformation},
    {kReadMinPosition, 0, &PemraModel::readInformation},
    {kReadMaxPosition, 0, &PemraModel::readInformation},
    {kReadHome, 0, &PemraModel::readInformation},
    {kReadRackGap, 0, &PemraModel::readInformation},
    {kReadStepsPerMm, 0, &PemraModel::readInformation},
    {kReadDiagnostics, 0, &PemraModel::readDiagnostics},
    {kReadRackCount, 0, &PemraModel::readRackCount},
    {kReadRackType, 1, &PemraModel::readRackType},
    {kGetRacks, 0, &PemraModel::getRacks},
    {kSetRacks, 3, &PemraModel::setRacks},
    {kMoveToTube, 2, &PemraModel::moveToTube},
};

PemraModel::PemraModel(Options options, Clock::time_point powerOn)
    : options_(std::move(options)), standard_(standardRacks()), user_(userRacks()) {
  // The parameter hides the method of the same name, hence this->.
  this->powerOn(powerOn);
  updateXPort();
}

PemraModel::~PemraModel() = default;

// Everything but the identity texts as the collector has it when switched on
// at `at`; the settings rerun it so that each takes effect as at power-on.
void PemraModel::powerOn(Clock::time_point at) {
  powerOn_ = at;
  busyUntil_ = Clock::time_point{};
  target_ = state_ = previousState_ = kIdle;
  mode_ = options_.mode;
  racks_ = options_.racks;
  tube_ = 0;
  collect_ = output_ = false;
  records_ = defaultRecords();
  errors_ = errorCauses_ = warnings_ = 0;
  // The mask keeps the shift below 64, where it would be undefined; number 64 therefore lands on
  // bit 0. These errors have no entry in errorCauses_, so the host can clear them by
  // acknowledging.
  for (int e : options_.errors) errors_ |= std::uint64_t{1} << (e & 63);
  for (int w : options_.warnings) warnings_ |= std::uint64_t{1} << (w & 63);
  // With nothing marked as logged, the first refresh() writes configured errors and warnings to
  // the log as a new entry.
  loggedErrors_ = loggedWarnings_ = 0;
  travelX_ = travelY_ = 0;
  valveSwitches_ = 0;
  runSeconds_ = 0;
  inRun_ = false;
  actions_.clear();
  // History the collector brings along, so that the host's log readers page.
  errorLog_.clear();
  eventLog_.clear();
  // The values vary with i, so that entries can be told apart. Entry 4 has time 3600 * 4 + 11 =
  // 14411, error bit 4, warning bit 4 as every fourth entry has a warning, and 0x204.
  for (unsigned i = 0; i < options_.errorLogEntries; ++i)
    errorLog_.push_back({kIdle, kRunning, 3600 * i + 11, std::uint64_t{1} << (i % 41),
                         i % 4 == 0 ? std::uint64_t{1} << (i % 13) : 0, 0x200u + i});
  for (unsigned i = 0; i < options_.eventLogEntries; ++i)
    eventLog_.push_back(
        {static_cast<std::uint16_t>(1 + i % 4), 1800 * i + 7, "Earlier event " + std::to_string(i + 1)});
}

std::optional<Bytes> PemraModel::answer(ByteView request, Clock::time_point now, bool instrumentError) {
  // Anything that is not a request gets no reply and changes nothing, not even the command count.
  if (!ulvo::isRequest(request)) return std::nullopt;
  const std::uint16_t code = ulvo::frameCode(request);
  const ByteView payload = ulvo::framePayload(request);
  faultErrorActive_ = instrumentError;
  // Brings the state up to now before the handler runs, so that a movement that has ended since
  // the last request no longer shows as busy.
  refresh(now);
  ++commandCounts_[code];
  // readSpec(), readRecord(), writeRecord() and readInformation() serve several codes and read the
  // current one from here.
  command_ = code;
  // Stands if the search below finds no entry.
  Answer a = refused(Refusal::UnknownCommand);
  // Under the fault switch the collector refuses all but its status, which shows why.
  const unsigned seen = commandCounts_[code];
  if (instrumentError && code != kReadStatus) {
    a = refused(Refusal::InstrumentError);
  } else if (options_.refuseCode != 0 && code == options_.refuseCode && seen >= options_.refuseFrom &&
             (seen - options_.refuseFrom) % options_.refuseEvery == 0) {
    // The count includes this request. With refuseFrom 3 and refuseEvery 2, the 3rd, 5th and 7th
    // are refused. Testing refuseFrom first keeps the unsigned difference from wrapping, and
    // refuseEvery must not be 0 because it divides.
    a = refused(Refusal::NotReady);
  } else {
    for (const CommandEntry& c : kCommands) {
      if (c.code != code) continue;
      // The handlers index their payload on the strength of this check, so the lengths in the
      // table must match what they read.
      a = c.requestLength != kAnyLength && payload.size() != c.requestLength ? refused(Refusal::BadLength)
                                                                              : (this->*c.handler)(payload, now);
      break;
    }
  }
  // Run again so that a new target, a started movement or changed errors reach the state and the
  // log at the time of this request, not of the next one.
  refresh(now);
  return a.refusal ? codec_.refusalTo(request, static_cast<std::uint16_t>(*a.refusal))
                   : codec_.replyTo(request, a.payload);
}

// ---- state -----------------------------------------------------------------------------------

std::uint32_t PemraModel::uptime(Clock::time_point now) const {
  // A time before power-on counts as 0, since a negative double must not be converted to an
  // unsigned type.
  return static_cast<std::uint32_t>(std::max(0.0, ulvo::seconds(now - powerOn_)));
}

// A forced state wins over everything; otherwise busy hides the target until the movement ends.
std::uint8_t PemraModel::computeState(Clock::time_point now) const {
  if (forcedState_) return *forcedState_;
  return busy(now) ? std::uint8_t{kBusy} : target_;
}

std::uint8_t PemraModel::state(Clock::time_point now) {
  refresh(now);
  return state_;
}

// Changes are seen only when this runs. A start from idle first gives busy with idle as the
// previous state, and a refresh after the busy time gives running with busy as the previous state.
void PemraModel::refresh(Clock::time_point now) {
  const std::uint8_t s = computeState(now);
  if (s != state_) {
    previousState_ = state_;
    state_ = s;
  }
  // The run clock counts from the start to the stop, movements and pauses included.
  const bool inRun = target_ != kIdle;
  // Judged by target_ and not by state_, so that being busy does not interrupt the clock. A run
  // started at 10 s and stopped at 25 s adds 15 s.
  if (inRun != inRun_) {
    if (inRun_) runSeconds_ += ulvo::seconds(now - runSince_);
    runSince_ = now;
    inRun_ = inRun;
  }
  const std::uint64_t e = errors();
  // Any change makes an entry, so errors that go away are logged as well as those that appear.
  if (e != loggedErrors_ || warnings_ != loggedWarnings_) {
    loggedErrors_ = e;
    loggedWarnings_ = warnings_;
    errorLog_.push_back({state_, previousState_, uptime(now), e, warnings_, 0});
  }
}

std::uint64_t PemraModel::errors() const {
  // The fault switch's error is only added to the result and never stored in errors_, so it
  // disappears as soon as the switch is off.
  return errors_ | (faultErrorActive_ ? std::uint64_t{1} << (options_.faultError & 63) : 0);
}

// errorCauses_ follows the cause, while errors_ keeps the bit until the host acknowledges. Error 5
// switched on and off again still shows until then.
void PemraModel::setError(int number, bool active, Clock::time_point now) {
  const std::uint64_t bit = std::uint64_t{1} << (number & 63);
  errorCauses_ = active ? errorCauses_ | bit : errorCauses_ & ~bit;
  if (active) errors_ |= bit;
  refresh(now);
}

// Unlike errors, warnings are not held: the bit goes as soon as the warning is switched off.
void PemraModel::setWarning(int number, bool active, Clock::time_point now) {
  const std::uint64_t bit = std::uint64_t{1} << (number & 63);
  warnings_ = active ? warnings_ | bit : warnings_ & ~bit;
  refresh(now);
}

// The inputs are active low: an active input clears its bit, so 0x07 with input 1 active becomes
// 0x05. An index outside 0 to 2 acts on the nearest one.
void PemraModel::setInput(int index, bool active) {
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << std::clamp(index, 0, 2));
  inputs_ = active ? inputs_ & ~bit : inputs_ | bit;
}

// Switches only between running and paused. An idle collector stays idle, so resuming cannot start
// a run.
void PemraModel::pause(bool paused, Clock::time_point now) {
  if (paused && target_ == kRunning) target_ = kPaused;
  if (!paused && target_ == kPaused) target_ = kRunning;
  refresh(now);
}

void PemraModel::logAction(Action action, Clock::time_point now) {
  action.at = now;
  action.seconds = ulvo::seconds(now - powerOn_);
  actions_.push_back(action);
  appendActionLine(options_.actionLogPath, actionLine(action));
}

// Gives one log line, the seconds since power-on first. A move adds tube, rack and position: with
// 40 tubes in the first rack, tube 45 ends in "move 45 2 5".
std::string pemra::actionLine(const Action& a) {
  std::string line;
  appendFixed(line, a.seconds, 3);
  switch (a.kind) {
    case Action::Kind::Valve: return line + (a.collect ? " valve collect" : " valve waste");
    case Action::Kind::Move:
      return line + " move " + std::to_string(a.tube) + " " + std::to_string(a.rack) + " " +
             std::to_string(a.position);
    case Action::Kind::Start: return line + " start";
    case Action::Kind::Stop: return line + " stop";
  }
  return line;
}

void PemraModel::logEvent(std::uint16_t code, std::string text, Clock::time_point now) {
  eventLog_.push_back({code, uptime(now), std::move(text)});
}

// ---- handlers --------------------------------------------------------------------------------

PemraModel::Answer PemraModel::readIdentification(ByteView, Clock::time_point) {
  return ok(ulvo::identificationPayload(options_.identity));
}

PemraModel::Answer PemraModel::readSpec(ByteView, Clock::time_point) {
  Bytes p(20, 0);
  ulvo::putText(p, 0, 20, command_ == kReadASpec ? options_.identity.aspec : options_.identity.uspec);
  return ok(std::move(p));
}

PemraModel::Answer PemraModel::writeUSpec(ByteView p, Clock::time_point now) {
  // The text ends at the first zero byte, or takes all 20 bytes if there is none. It is kept in
  // options_, which powerOn() does not reset.
  options_.identity.uspec.assign(p.begin(), std::find(p.begin(), p.end(), 0));
  logEvent(1, "User specification changed", now);
  return ok();
}

PemraModel::Answer PemraModel::readBoard(ByteView p, Clock::time_point) {
  // Boards count from 0 and there are at most four: with two configured, 0 and 1 are answered.
  if (p[0] >= std::min(options_.boards, 4)) return refused(Refusal::NotAvailable);
  return ok(ulvo::boardPayload(p[0], options_.identity));
}

PemraModel::Answer PemraModel::readEthernet(ByteView, Clock::time_point) {
  ulvo::Options o;
  o.ip = options_.ip;
  return ok(ulvo::ethernetPayload(o));
}

PemraModel::Answer PemraModel::readErrorLog(ByteView p, Clock::time_point) {
  return ok(ulvo::errorLogChunk(errorLog_, p, options_.errorLogChunk));
}

PemraModel::Answer PemraModel::readEventLog(ByteView p, Clock::time_point) {
  return ok(ulvo::eventLogChunk(eventLog_, p, options_.eventLogChunk));
}

PemraModel::Answer PemraModel::acknowledgeErrors(ByteView, Clock::time_point now) {
  errors_ = errorCauses_;  // an error whose cause is still there comes back at once
  logEvent(2, "Errors acknowledged", now);
  return ok();
}

Bytes PemraModel::statusPayload(Clock::time_point now) {
  Bytes p(kStatusSize, 0);
  // Sent as refresh() last left it, so the state must be refreshed for the same time before this
  // is called, as answer() does.
  p[0] = state_;
  p[1] = previousState_;
  put16(p, 2, tube_);
  if (tube_ != 0) {
    // Tubes are numbered through both racks. With 40 in the first, tube 40 is rack 1 position 40
    // and tube 45 is rack 2 position 5. At tube 0 both bytes stay 0.
    p[4] = tube_ <= tubesIn(0) ? 1 : 2;
    p[5] = static_cast<std::uint8_t>(p[4] == 1 ? tube_ : tube_ - tubesIn(0));
  }
  const auto xy = tubeXY(tube_);
  put32(p, 8, static_cast<std::uint32_t>(xy[0]));
  put32(p, 12, static_cast<std::uint32_t>(xy[1]));
  p[16] = collect_ ? 1 : 0;
  p[17] = collect_ ? kCollectingFlag : 0;
  put16(p, 18, analogIn_);
  p[20] = inputs_;
  p[21] = output_ ? 1 : 0;
  p[22] = p[23] = busy(now) ? 2 : 1;  // axis moving or standing
  put64(p, 24, errors());
  put64(p, 32, warnings_);
  put32(p, 40, uptime(now));
  p[45] = mode_;
  return p;
}

PemraModel::Answer PemraModel::readStatus(ByteView, Clock::time_point now) { return ok(statusPayload(now)); }

PemraModel::Answer PemraModel::setValve(ByteView p, Clock::time_point now) {
  // The value is checked before the busy state, so a bad one is reported as out of range even
  // during a movement.
  if (p[0] > 1) return refused(Refusal::OutOfRange);
  if (busy(now)) return refused(Refusal::NotReady);
  const bool collect = p[0] == 1;
  // Counts real changes only, although a repeated command still takes the valve time and is
  // logged.
  if (collect != collect_) ++valveSwitches_;
  collect_ = collect;
  occupy(options_.valveTime, now);
  Action a{Action::Kind::Valve, {}, 0};
  a.collect = collect;
  logAction(a, now);
  return ok();
}

PemraModel::Answer PemraModel::stopRun(ByteView, Clock::time_point now) {
  // A stop is always taken, also in the middle of a movement.
  target_ = kIdle;
  occupy(options_.runTime, now);
  logAction({Action::Kind::Stop, {}, 0}, now);
  logEvent(3, "Run stopped", now);
  return ok();
}

PemraModel::Answer PemraModel::startRun(ByteView, Clock::time_point now) {
  if (busy(now)) return refused(Refusal::NotReady);
  // A start during a run is accepted and logged again, but the run clock goes on, because the
  // target never became idle. A paused run resumes this way too.
  target_ = kRunning;
  occupy(options_.runTime, now);
  logAction({Action::Kind::Start, {}, 0}, now);
  logEvent(3, "Run started", now);
  return ok();
}

PemraModel::Answer PemraModel::getMode(ByteView, Clock::time_point) { return ok(Bytes{mode_}); }

PemraModel::Answer PemraModel::setMode(ByteView p, Clock::time_point now) {
  if (p[0] > kRemoteMode) return refused(Refusal::OutOfRange);
  if (busy(now)) return refused(Refusal::NotReady);
  mode_ = p[0];
  occupy(options_.modeTime, now);
  logEvent(4, "Mode " + std::to_string(mode_), now);
  return ok();
}

PemraModel::Answer PemraModel::setDigitalOutput(ByteView p, Clock::time_point) {
  // Only the second byte is evaluated. The output may be switched while the collector is busy.
  if (p[1] > 1) return refused(Refusal::OutOfRange);
  output_ = p[1] == 1;
  return ok();
}

PemraModel::Answer PemraModel::readRecord(ByteView, Clock::time_point) { return ok(records_.at(command_)); }

PemraModel::Answer PemraModel::writeRecord(ByteView p, Clock::time_point now) {
  // Records are kept under their read code, and a write code must be that code plus one.
  // kWritePanel and kWriteIO have names of their own but depend on the same rule; otherwise the
  // checks would be skipped and the value stored where no read finds it.
  const std::uint16_t code = static_cast<std::uint16_t>(command_ - 1);
  if (!validRecord(code, p)) return refused(Refusal::OutOfRange);
  records_[code].assign(p.begin(), p.end());
  logEvent(5, "Setting " + std::to_string(code) + " written", now);
  return ok();
}

PemraModel::Answer PemraModel::readInformation(ByteView, Clock::time_point) { return ok(informationPayload(command_)); }

PemraModel::Answer PemraModel::readDiagnostics(ByteView, Clock::time_point now) {
  Bytes p(kDiagnosticsSize, 0);
  put16(p, 0, 24050);  // supply, mV
  p[2] = 31;           // degrees
  put16(p, 8, 410);    // leak sensor voltages, mV
  put16(p, 10, 3120);
  put16(p, 12, 405);
  put16(p, 14, 3110);
  put16(p, 20, 23900);  // valves
  put16(p, 22, 180);
  p[24] = tube_ == 0 ? 0x03 : 0x00;  // both opto switches close at home
  // Travel is summed in tenths of a millimetre, so 100 of them make 4200 steps.
  put64(p, 28, static_cast<std::uint64_t>(static_cast<double>(travelX_) * kStepsPerTenthMm));
  put64(p, 36, static_cast<std::uint64_t>(static_cast<double>(travelY_) * kStepsPerTenthMm));
  put32(p, 44, valveSwitches_);
  // runSeconds_ holds finished runs only, so the time of a run still going on is added here.
  const double running = runSeconds_ + (inRun_ ? ulvo::seconds(now - runSince_) : 0.0);
  put32(p, 48, static_cast<std::uint32_t>(running));
  return ok(std::move(p));
}

PemraModel::Answer PemraModel::moveToTube(ByteView p, Clock::time_point now) {
  const std::uint16_t tube = get16(p, 0);
  if (tube > totalTubes()) return refused(Refusal::OutOfRange);
  if (busy(now)) return refused(Refusal::NotReady);
  // Both points are taken before tube_ changes. Distances add up whatever the direction: from
  // (100, 50) to (40, 80) adds 60 to X and 30 to Y.
  const auto from = tubeXY(tube_), to = tubeXY(tube);
  travelX_ += static_cast<std::uint64_t>(std::abs(to[0] - from[0]));
  travelY_ += static_cast<std::uint64_t>(std::abs(to[1] - from[1]));
  // Takes effect at once, so during the move the status already shows the new tube and its
  // coordinates, along with busy.
  tube_ = tube;
  occupy(options_.moveTime, now);
  Action a{Action::Kind::Move, {}, 0};
  a.tube = tube;
  if (tube != 0) {
    // The same split as in statusPayload(); the two must agree, or the action log and the status
    // would name different places.
    a.rack = tube <= tubesIn(0) ? 1 : 2;
    a.position = static_cast<std::uint8_t>(a.rack == 1 ? tube : tube - tubesIn(0));
  }
  logAction(a, now);
  return ok();
}

// ---- discovery -------------------------------------------------------------------------------

void PemraModel::updateXPort() {
  XPortIdentity id;
  id.mac = {0x00, 0x20, 0x4A, 0x50, 0x45, 0x4D};
  id.serial = options_.identity.serial;
  id.deviceText = xportDeviceText(options_.discoveryName);
  applyXPortSetting(xport_, options_.discoveryAddress, options_.discoveryPort, std::move(id));
  // An unknown fault name counts as no fault. xport_ can be empty after the settings are applied,
  // hence the test.
  if (xport_) xport_->setFault(xportReplyFaultFromName(options_.discoveryFault).value_or(XPortReplyFault::None));
}

// 0 means that no discovery endpoint exists.
std::uint16_t PemraModel::discoveryPort() const { return xport_ ? xport_->port() : 0; }

namespace {
// Registered during static initialisation; a second model named "pemra" would make add() throw
// there and end the program.
const ModelRegistration registration{"pemra", "Pemra fraction collector: sync-word frames, racks, valve, tube moves",
                                     [] { return std::make_unique<PemraModel>(); }};
}  // namespace

}  // namespace kvo::sim
