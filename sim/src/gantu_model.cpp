/*
 * Answers the request frames of a simulated LC pump. The command table gives each code its payload
 * size and handler; handlers check the payload, change the state and return a reply or a refusal.
 * answer() surrounds them with a fixed order: advance the simulation to the present, run the
 * handler, derive flow and target pressure again, then advance once more. Handlers therefore see
 * up-to-date values and need not settle the hydraulics themselves. Stored settings keep the
 * integer units of the protocol, while simulated quantities are doubles in mL, mL/min, MPa and
 * seconds.
 */
#include "kvo/sim/gantu_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kvo/sim/discovery.h"
#include "kvo/sim/model_registry.h"

namespace kvo::sim {

using namespace gantu;
using ulvo::get16;
using ulvo::get32;
using ulvo::put16;
using ulvo::put32;
using ulvo::Refusal;

namespace {

// Rounds to the nearest unit instead of cutting off: 1.2346 at a scale of 1000 gives 1235. The
// value must not be negative, as the result is unsigned.
std::uint32_t scaled(double value, double scale) { return static_cast<std::uint32_t>(std::lround(value * scale)); }

}  // namespace

// The pump's command set: each code with the request payload it takes. The
// firmware a code needs is gantu::commandFirmware's.
const SyncWordModel::CommandEntry<GantuModel> GantuModel::kCommands[] = {
    {kReadIdentification, 0, &GantuModel::readIdentification},
    {kReadASpec, 0, &GantuModel::readSpec},
    {kReadUSpec, 0, &GantuModel::readSpec},
    {kWriteUSpec, 20, &GantuModel::writeUSpec},
    {kReadBoard, 1, &GantuModel::readBoard},
    {kReadEthernet, 0, &GantuModel::readEthernet},
    {kReadErrorLog, 4, &GantuModel::readErrorLog},
    {kReadEventLog, 4, &GantuModel::readEventLog},
    {kReadStatus, 0, &GantuModel::readStatus},
    {kControl, 1, &GantuModel::control},
    {kReadLimits, 0, &GantuModel::readLimits},
    {kReadSensorCalibration, 0, &GantuModel::readCalibration},
    {kReadFlowRatio, 0, &GantuModel::readCalibration},
    {kReadGradientCalibration, 0, &GantuModel::readCalibration},
    {kReadPurge, 0, &GantuModel::readPurge},
    {kReadPurge + 1, kPurgeSize, &GantuModel::writePurge},
    {kReadGradientConfig, 0, &GantuModel::readGradientConfig},
    {kReadGradientConfig + 1, 3, &GantuModel::writeGradientConfig},
    {kReadPumpSettingsOld, 0, &GantuModel::readPumpSettings},
    {kReadPumpSettingsOld + 1, kPumpSettingsOldSize, &GantuModel::writePumpSettings},
    {kReadPanel, 0, &GantuModel::readPanel},
    {kReadPanel + 1, kPanelSize, &GantuModel::writePanel},
    {kReadPumpSettings, 0, &GantuModel::readPumpSettings},
    {kReadPumpSettings + 1, kPumpSettingsSize, &GantuModel::writePumpSettings},
    {kReadIoConfig, 0, &GantuModel::readIoConfig},
    {kReadIoConfig + 1, 4, &GantuModel::writeIoConfig},
    {kReadValveMap, 0, &GantuModel::readValveMap},
    {kReadValveMap + 1, kValveMapSize, &GantuModel::writeValveMap},
    {kReadFlow, 0, &GantuModel::readFlow},
    {kReadFlow + 1, 4, &GantuModel::writeFlow},
    {kReadInitPressure, 0, &GantuModel::readInitPressure},
    {kReadInitPressure + 1, 2, &GantuModel::writeInitPressure},
    {kReadPressureLimits, 0, &GantuModel::readPressureLimits},
    {kReadPressureLimits + 1, 4, &GantuModel::writePressureLimits},
    {kSetComposition, 2 * kChannels, &GantuModel::setComposition},
    {kReadSolventVolumes, 0, &GantuModel::readSolventVolumes},
    {kReadSolventVolumes + 1, 4 * kChannels, &GantuModel::writeSolventVolumes},
    {kSetDigitalOutput, 4, &GantuModel::setDigitalOutput},
    {kReadDeviceDiag, 0, &GantuModel::readDeviceDiag},
    {kReadPumpDiag, 0, &GantuModel::readPumpDiag},
    {kReadPartsInfo, 0, &GantuModel::readPartsInfo},
};

// The parameter hides the method of the same name, hence this->. The options must be in place
// first, since powerOn() reads limits and volumes from them.
GantuModel::GantuModel(Options options, Clock::time_point powerOn) : options_(std::move(options)) {
  this->powerOn(powerOn);
  updateDiscovery();
}

GantuModel::~GantuModel() = default;

// Everything but the identity texts as the pump has it when switched on at
// `at`; the settings rerun it so that each takes effect as at power-on.
void GantuModel::powerOn(Clock::time_point at) {
  segmentStart_ = at;
  setFlow_ = 0;
  // Shares are in tenths of a percent and add up to 1000; the first channel starts with
  // everything.
  shares_ = {1000, 0, 0, 0};
  purgeFlow_ = 5000;
  purgePressure_ = 100;
  purgeMinutes_ = 0;
  gradientConfig_ = {1, 0x0F, 0};
  settings_ = {};
  panel_ = {4, 0x0F, 0, 0, 2, 0};
  io_ = {0, 0, 0, 1};
  valveMap_ = {0, 1, 2, 3};
  initPressure_ = 0;
  lowLimit_ = 0;
  // A negative maximum becomes 0 before the conversion, which would otherwise turn -1 into 65535.
  highLimit_ = static_cast<std::uint16_t>(std::max<std::int16_t>(options_.limits.maxPressure, 0));
  remoteOutput_ = false;
  running_ = purging_ = blocked_ = learning_ = false;
  blockAt_.reset();
  purgeUntil_.reset();
  segmentPressure_ = actualFlow_ = targetPressure_ = 0;
  // The option is in thousandths of a mL: 500000 becomes 500 mL.
  for (int i = 0; i < kChannels; ++i) volumes_[i] = options_.solventVolumes[i] / 1000.0;
  deliveredMl_ = runSeconds_ = learningSeconds_ = 0;
  // Inputs are active low, so three set bits mean that none is active.
  inputs_ = 0x07;
  program_ = 0;
  actions_.clear();
  powerOnShared(at, kFlagReady, kFlagReady | kFlagRunning, 0x100);
  injectConfiguredAlarms(at);
  // Enters alarms that are already present at power-on in the error log.
  logErrors();
}

// Anything but a request gets no reply at all. A request is counted by its code even when it is
// refused afterwards.
std::optional<Bytes> GantuModel::answer(ByteView request, Clock::time_point now, bool instrumentError) {
  if (!ulvo::isRequest(request)) return std::nullopt;
  const std::uint16_t code = ulvo::frameCode(request);
  const ByteView payload = ulvo::framePayload(request);
  advance(now);
  // Acts on the change from no fault to fault, and only if the motor turns, so one fault logs one
  // stop.
  if (instrumentError && !faultErrorActive_ && (running_ || purging_)) {
    // The fault stops the motor as a real pump error does.
    stopPump(now);
    logEvent(2, "Stopped by error " + std::to_string(options_.faultError), now);
  }
  // Must follow the test above, which needs the state of the previous request.
  faultErrorActive_ = instrumentError;
  ++commandCounts_[code];
  command_ = code;
  // Stays in force when the firmware does not know the code.
  Answer a = refused(Refusal::UnknownCommand);
  // Under the fault switch the pump refuses all but its status, which shows why.
  if (instrumentError && code != kReadStatus) {
    a = refused(Refusal::InstrumentError);
  } else if (commandFirmware(code).has(firmware())) {
    a = runCommand(*this, kCommands, code, payload, now);
  }
  // Handlers change settings without updating the flow; without this call the advance() below
  // would still work with the old target.
  settle();
  advance(now);  // a change may stop the pump at once (a lower high limit, a faster flow without lag)
  logErrors();
  return replyFrame(request, a);
}

// ---- state -----------------------------------------------------------------------------------

std::uint8_t GantuModel::flags() const {
  // A purge reports running as well. Closed valves are reported only when the pump is idle and the
  // setting asks for it.
  std::uint8_t f = kFlagReady;
  if (purging_) f |= kFlagRunning | kFlagPurging;
  else if (running_) f |= kFlagRunning;
  else if (settings_.autoValveClosing) f |= kFlagValvesClosed;
  return f;
}

std::uint64_t GantuModel::errors() const {
  return shownErrors();
}

std::uint64_t GantuModel::warnings() const {
  // Learning shows as a warning for as long as it lasts, without being entered in the alarms.
  return alarms_.warnings() | (learning_ ? std::uint64_t{1} << kLearningWarning : 0);
}

bool GantuModel::digitalOutput() const {
  switch (io_[3]) {
    case 1: return remoteOutput_;
    case 2: return errors() != 0;
    case 3: return running_ || purging_;
    // The input is active low, so the output is on while input 0 is active.
    case 5: return (inputs_ & 0x01) == 0;
    case 6: return (inputs_ & 0x02) == 0;
    default: return false;  // off; the start pulse and the leakage are not modelled
  }
}

void GantuModel::setError(int number, bool active, Clock::time_point now) {
  // Simulates the time before the change first, so that the log entry carries the present time.
  advance(now);
  alarms_.setError(number, active);
  logErrors();
}

void GantuModel::setWarning(int number, bool active, Clock::time_point now) {
  advance(now);
  alarms_.setWarning(number, active);
  logErrors();
}

void GantuModel::setInput(int index, bool active) {
  // An index outside 0 to 2 is moved to the nearest input instead of being refused.
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << std::clamp(index, 0, 2));
  // Activating clears the bit: input 1 turns 0x07 into 0x05.
  inputs_ = active ? inputs_ & ~bit : inputs_ | bit;
}

void GantuModel::logErrors() {
  // Uses segmentStart_, the instant simulated so far. An over-pressure found while catching up is
  // thus logged at the time it happened, not when the next request arrived.
  alarms_.logChange(errorLog_, errors(), warnings(), flags(), uptime(segmentStart_));
}

// Fills in both times, so callers supply just the kind and its values.
void GantuModel::logAction(Action action, Clock::time_point now) {
  action.at = now;
  action.seconds = ulvo::seconds(now - powerOn_);
  actions_.push_back(action);
  appendActionLine(options_.actionLogPath, actionLine(action));
}

// ---- handlers --------------------------------------------------------------------------------

Bytes GantuModel::statusPayload(Clock::time_point now) const {
  Bytes p(kStatusSize, 0);
  const std::uint64_t e = errors(), w = warnings();
  // Each mask goes as two 32-bit words, bits 0 to 31 first.
  put32(p, 0, static_cast<std::uint32_t>(e));
  put32(p, 4, static_cast<std::uint32_t>(e >> 32));
  put32(p, 8, static_cast<std::uint32_t>(w));
  put32(p, 12, static_cast<std::uint32_t>(w >> 32));
  put32(p, 16, scaled(actualFlow_, 1000));
  for (int i = 0; i < kChannels; ++i) put16(p, 20 + 2 * i, shares_[i]);
  // Hundredths of a MPa as a signed word: 12.34 MPa goes out as 1234.
  put16(p, 28, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(pressure(now) * 100))));
  put16(p, 30, analogIn_);
  p[32] = flags();
  p[33] = inputs_;
  p[34] = digitalOutput() ? 1 : 0;
  // The program number is reported from firmware 3.67 on; older firmware sends 0 in this byte.
  p[35] = firmware() >= 367 ? program_ : 0;
  return p;
}

GantuModel::Answer GantuModel::readStatus(ByteView, Clock::time_point now) { return ok(statusPayload(now)); }

GantuModel::Answer GantuModel::control(ByteView p, Clock::time_point now) {
  // The command table demands one byte of payload for this code, so p[0] exists.
  const std::uint8_t code = p[0];
  switch (code) {
    case kRunSupervised:
      // Older firmware refuses the supervised run like an unknown control code; newer firmware
      // treats it as a run and records the code that was sent.
      if (!supervisedRunKnown(firmware())) return refused(Refusal::OutOfRange);
      [[fallthrough]];
    case kRun: {
      // The countdown to the blocked column begins when the pump starts. A repeated run command
      // while running does not push it back.
      if (!running_ && options_.overpressureAfter) blockAt_ = now + *options_.overpressureAfter;
      running_ = true;
      Action a{Action::Kind::Run, {}, 0};
      a.code = code;
      logAction(a, now);
      logEvent(2, "Run", now);
      return ok();
    }
    case kStop:
      // Ends a purge as well as a run, and settles the hydraulics at once.
      stopPump(now);
      logAction({Action::Kind::Stop, {}, 0}, now);
      logEvent(2, "Stop", now);
      return ok();
    case kAcknowledge:
      alarms_.acknowledge();  // an error whose cause is still there stays
      logEvent(3, "Errors acknowledged", now);
      return ok();
    case kPurgeOn:
      // running_ is left as it is, so a pump that was running goes back to its set flow once the
      // purge ends.
      purging_ = true;
      // A duration of 0 purges until it is switched off. The end is fixed here, so writing new
      // purge parameters does not move that of a purge in progress.
      if (purgeMinutes_ != 0) purgeUntil_ = now + std::chrono::minutes(purgeMinutes_);
      else purgeUntil_.reset();
      logAction({Action::Kind::PurgeOn, {}, 0}, now);
      logEvent(2, "Purge on", now);
      return ok();
    case kPurgeOff:
      purging_ = false;
      purgeUntil_.reset();
      logAction({Action::Kind::PurgeOff, {}, 0}, now);
      logEvent(2, "Purge off", now);
      return ok();
    case kLearnStart: learning_ = true; return ok();
    case kLearnDiscard:
    // Both ways of ending leave the same state; the learning time is not set back.
    case kLearnKeep: learning_ = false; return ok();
    case kLeaveProgram: program_ = 0; return ok();
    default: return refused(Refusal::OutOfRange);
  }
}

GantuModel::Answer GantuModel::readLimits(ByteView, Clock::time_point) { return ok(limitsPayload(options_.limits)); }

GantuModel::Answer GantuModel::readCalibration(ByteView, Clock::time_point) {
  // Three codes share this handler; command_, set by answer() just before, tells which one was
  // asked for.
  return ok(calibrationPayload(command_));
}

GantuModel::Answer GantuModel::readPurge(ByteView, Clock::time_point) {
  Bytes p(kPurgeSize, 0);
  put32(p, 0, purgeFlow_);
  put16(p, 4, purgePressure_);
  p[6] = purgeMinutes_;
  return ok(std::move(p));
}

// Both values are checked before either is stored, so a refused write leaves the old parameters
// complete. The limits themselves are allowed.
GantuModel::Answer GantuModel::writePurge(ByteView p, Clock::time_point now) {
  const Limits& l = options_.limits;
  const std::uint32_t flow = get32(p, 0);
  const std::uint16_t pressure = get16(p, 4);
  if (flow < l.minPurgeFlow || flow > l.maxPurgeFlow || pressure < l.minPurgePressure || pressure > l.maxPurgePressure)
    return refused(Refusal::OutOfRange);
  purgeFlow_ = flow;
  purgePressure_ = pressure;
  purgeMinutes_ = p[6];
  logEvent(1, "Purge parameters changed", now);
  return ok();
}

GantuModel::Answer GantuModel::readGradientConfig(ByteView, Clock::time_point) {
  return ok(Bytes(gradientConfig_.begin(), gradientConfig_.end()));
}

GantuModel::Answer GantuModel::writeGradientConfig(ByteView p, Clock::time_point now) {
  // The value 3 is not accepted, which is why this is a list and not a range.
  const bool cycles = p[2] == 0 || p[2] == 1 || p[2] == 2 || p[2] == 4;
  // The second byte is a mask of four bits of which at least one must be set.
  if (p[0] > 1 || p[1] == 0 || p[1] > 0x0F || !cycles) return refused(Refusal::OutOfRange);
  std::copy(p.begin(), p.end(), gradientConfig_.begin());
  logEvent(1, "Gradient configuration changed", now);
  return ok();
}

GantuModel::Answer GantuModel::readPumpSettings(ByteView, Clock::time_point) {
  return ok(pumpSettingsPayload(settings_, firmware()));
}

GantuModel::Answer GantuModel::writePumpSettings(ByteView p, Clock::time_point now) {
  // Works on a copy of the present settings, so the short format keeps the fields it does not
  // carry, and a refusal changes nothing.
  PumpSettings s = settings_;
  s.pulsation = static_cast<std::int16_t>(get16(p, 0));
  // The payload size tells the two formats apart; the same fields sit at different offsets in
  // them.
  if (p.size() == kPumpSettingsOldSize) {
    s.auxMode = p[2];
    s.pressureUnit = p[3];
    s.compensation = p[4];
  } else {
    s.solventLimit = get16(p, 2);
    s.auxMode = p[8];
    s.pressureUnit = p[9];
    s.compensation = p[10];
    s.solventLimitUse = p[11];
    // Any value but 0 switches this on, so there is nothing to refuse.
    s.autoValveClosing = p[12] != 0;
  }
  if (s.pulsation < 0 || s.pulsation > options_.limits.maxCompPress || s.auxMode > 1 || s.pressureUnit > 2 ||
      s.compensation > 2 || s.solventLimitUse > 2 || s.solventLimit > 10000)
    return refused(Refusal::OutOfRange);
  settings_ = s;
  logEvent(1, "Pump settings changed", now);
  return ok();
}

GantuModel::Answer GantuModel::readPanel(ByteView, Clock::time_point) { return ok(Bytes(panel_.begin(), panel_.end())); }

GantuModel::Answer GantuModel::writePanel(ByteView p, Clock::time_point now) {
  // Brightness 1 to 8 (the host's index + 1), four beep flags, log level 0/1, leakage use 0-2.
  if (p[0] < 1 || p[0] > 8 || p[1] > 0x0F || p[3] > 1 || p[4] > 2) return refused(Refusal::OutOfRange);
  std::copy(p.begin(), p.end(), panel_.begin());
  // The last byte is stored as 0 whatever was sent, and a later read returns it so.
  panel_[5] = 0;
  logEvent(1, "Panel settings changed", now);
  return ok();
}

GantuModel::Answer GantuModel::readIoConfig(ByteView, Clock::time_point) { return ok(Bytes(io_.begin(), io_.end())); }

GantuModel::Answer GantuModel::writeIoConfig(ByteView p, Clock::time_point now) {
  // The leakage output (mode 7) came with firmware 5.00.
  const std::uint8_t lastOutputMode = firmware() < 500 ? 6 : 7;
  if (p[0] > 1 || p[1] > 3 || p[2] > 3 || p[3] > lastOutputMode) return refused(Refusal::OutOfRange);
  std::copy(p.begin(), p.end(), io_.begin());
  logEvent(1, "I/O configuration changed", now);
  return ok();
}

GantuModel::Answer GantuModel::readValveMap(ByteView, Clock::time_point) {
  Bytes p(kValveMapSize, 0);
  // The first byte tells how many valves are fitted; the valve of each channel follows.
  p[0] = static_cast<std::uint8_t>(options_.valves);
  std::copy(valveMap_.begin(), valveMap_.end(), p.begin() + 1);
  return ok(std::move(p));
}

GantuModel::Answer GantuModel::writeValveMap(ByteView p, Clock::time_point now) {
  // Valve numbers start at 0, so four valves allow 0 to 3. Two channels may name the same valve.
  for (int i = 0; i < kChannels; ++i)
    if (p[1 + i] >= options_.valves) return refused(Refusal::OutOfRange);
  // Skips the first byte: the number of valves comes from the options and cannot be written.
  std::copy(p.begin() + 1, p.begin() + 1 + kChannels, valveMap_.begin());
  logEvent(1, "Valve map changed", now);
  return ok();
}

GantuModel::Answer GantuModel::readFlow(ByteView, Clock::time_point) {
  Bytes p(4, 0);
  put32(p, 0, setFlow_);
  return ok(std::move(p));
}

GantuModel::Answer GantuModel::writeFlow(ByteView p, Clock::time_point now) {
  const std::uint32_t flow = get32(p, 0);
  // The maximum itself is allowed, and so is 0, which leaves the pump running without delivery.
  if (flow > options_.limits.maxFlow) return refused(Refusal::OutOfRange);
  setFlow_ = flow;
  Action a{Action::Kind::Flow, {}, 0};
  // The log takes mL/min: a setting of 1500 becomes 1.5.
  a.flow = flow / 1000.0;
  logAction(a, now);
  return ok();
}

GantuModel::Answer GantuModel::readInitPressure(ByteView, Clock::time_point) {
  Bytes p(2, 0);
  put16(p, 0, static_cast<std::uint16_t>(initPressure_));
  return ok(std::move(p));
}

GantuModel::Answer GantuModel::writeInitPressure(ByteView p, Clock::time_point now) {
  // Read as signed, so 0xFFFF is -1 and is refused instead of counting as a huge pressure.
  const auto pressure = static_cast<std::int16_t>(get16(p, 0));
  if (pressure < 0 || pressure > options_.limits.maxPressure) return refused(Refusal::OutOfRange);
  initPressure_ = pressure;
  logEvent(1, "Initial pressure changed", now);
  return ok();
}

GantuModel::Answer GantuModel::readPressureLimits(ByteView, Clock::time_point) {
  Bytes p(4, 0);
  put16(p, 0, lowLimit_);
  put16(p, 2, highLimit_);
  return ok(std::move(p));
}

GantuModel::Answer GantuModel::writePressureLimits(ByteView p, Clock::time_point now) {
  const std::uint16_t low = get16(p, 0), high = get16(p, 2);
  // Equal limits are allowed. The maximum is cut at 0 as in powerOn(), so that a negative option
  // does not become a large unsigned limit.
  if (low > high || high > static_cast<std::uint16_t>(std::max<std::int16_t>(options_.limits.maxPressure, 0)))
    return refused(Refusal::OutOfRange);
  lowLimit_ = low;
  // If the pressure already lies above the new limit, the advance() after the handler stops the
  // pump within the same request.
  highLimit_ = high;
  logEvent(1, "Pressure limits " + megapascalText(low) + " - " + megapascalText(high) + " MPa", now);
  return ok();
}

GantuModel::Answer GantuModel::setComposition(ByteView p, Clock::time_point now) {
  // The proportioning valve splits each stroke: the shares make exactly 100.0 %.
  std::array<std::uint16_t, kChannels> shares{};
  unsigned sum = 0;
  // Fills the local array while adding up. The test then needs exactly 1000: 333, 333, 334 and 0
  // pass, while three times 333 makes 999 and is refused with the old shares still in force.
  for (int i = 0; i < kChannels; ++i) sum += shares[i] = get16(p, 2 * i);
  if (sum != 1000) return refused(Refusal::OutOfRange);
  shares_ = shares;
  Action a{Action::Kind::Composition, {}, 0};
  // Tenths of a percent become percent for the log: 250 is 25.0.
  for (int i = 0; i < kChannels; ++i) a.shares[i] = shares[i] / 10.0;
  logAction(a, now);
  return ok();
}

GantuModel::Answer GantuModel::readSolventVolumes(ByteView, Clock::time_point) {
  Bytes p(4 * kChannels, 0);
  for (int i = 0; i < kChannels; ++i) put32(p, 4 * i, scaled(volumes_[i], 1000));
  return ok(std::move(p));
}

GantuModel::Answer GantuModel::writeSolventVolumes(ByteView p, Clock::time_point now) {
  // Sent in thousandths of a mL; every value is taken. Delivery counts down from here and stops at
  // 0.
  for (int i = 0; i < kChannels; ++i) volumes_[i] = get32(p, 4 * i) / 1000.0;
  logEvent(1, "Solvent volumes set", now);
  return ok();
}

GantuModel::Answer GantuModel::setDigitalOutput(ByteView p, Clock::time_point) {
  if (p[1] > 1) return refused(Refusal::OutOfRange);
  // Just stores the wish of the host; it reaches the output only in output mode 1, as
  // digitalOutput() shows.
  remoteOutput_ = p[1] == 1;
  return ok();
}

GantuModel::Answer GantuModel::readDeviceDiag(ByteView, Clock::time_point now) {
  // The run time and stroke counters follow the simulation on top of fixed starting values; the
  // electrical readings are constants. Bytes not written stay 0.
  Bytes p(kDeviceDiagSize, 0);
  put32(p, 0, uptime(now) + 360000);  // the hours before this power-on
  put32(p, 4, static_cast<std::uint32_t>(runSeconds_) + 72000);
  // Strokes are worked out from the delivered volume, so they rise during a purge too.
  put32(p, 8, static_cast<std::uint32_t>(std::llround(deliveredMl_ / kStrokeVolume)) + 1000000);
  put16(p, 12, 120);  // gradient valve holding 12.0 V
  put16(p, 14, 350);  // mA
  put16(p, 16, 240);  // bus 24.0 V
  put16(p, 18, 118);  // fan 11.8 V
  put16(p, 20, 2400);
  put16(p, 22, 2380);
  put16(p, 28, 4100);  // leak sensors, mV x 10: dry
  put16(p, 30, 33000);
  put16(p, 32, 4050);
  put16(p, 34, 33000);
  put16(p, 36, 4700);  // box detection, ohm
  put16(p, 38, 1);
  return ok(std::move(p));
}

GantuModel::Answer GantuModel::readPumpDiag(ByteView, Clock::time_point now) {
  Bytes p(kPumpDiagSize, 0);
  // At 12 MPa this is 1200, which makes the two one-percent values 12 and the current below 150 +
  // 120 = 270.
  const auto hundredths = static_cast<std::int32_t>(std::lround(pressure(now) * 100));
  put16(p, 0, static_cast<std::uint16_t>(hundredths));
  put16(p, 2, static_cast<std::uint16_t>(hundredths / 100));  // 1 % pulsation
  put16(p, 4, static_cast<std::uint16_t>(hundredths / 100));
  put16(p, 6, static_cast<std::uint16_t>(hundredths / 200));
  // Rises with the pressure and is capped at 1000; the second value, 50 higher, has the same cap.
  const auto current = static_cast<std::uint16_t>(std::min<std::int32_t>(1000, 150 + hundredths / 10));
  put16(p, 8, current);
  put16(p, 10, static_cast<std::uint16_t>(std::min<int>(1000, current + 50)));
  // Strokes per minute in tenths, from the flow and the volume of one stroke.
  put16(p, 12, static_cast<std::uint16_t>(std::lround(actualFlow_ / kStrokeVolume * 10)));
  put16(p, 14, 8192);  // 45 degrees
  // Held at 65535, since a longer learning time would not fit in the 16-bit field.
  put16(p, 16, static_cast<std::uint16_t>(std::min(learningSeconds_, 65535.0)));
  p[18] = learning_ ? 1 : 0;
  put16(p, 20, 16);
  return ok(std::move(p));
}

GantuModel::Answer GantuModel::readPartsInfo(ByteView, Clock::time_point) {
  Bytes p(kPartsInfoSize, 0);
  // Whole thousands, rounded down: 1999 strokes count as 1.
  const auto kiloRevs = static_cast<std::uint32_t>(std::llround(deliveredMl_ / kStrokeVolume) / 1000);
  const auto hours = static_cast<std::uint32_t>(runSeconds_ / 3600);
  // Seals, check valves and pistons fitted at different times: each counter started at its own offset.
  for (int k = 0; k < 8; ++k) {
    // On a new pump these eight counters read 100, 200 and so on up to 800, the hours below 10 to
    // 80.
    put16(p, 2 * k, static_cast<std::uint16_t>(kiloRevs + 100 * (k + 1)));
    put16(p, 16 + 2 * k, static_cast<std::uint16_t>(hours + 10 * (k + 1)));
  }
  // Two further pairs follow at bytes 32 to 39, with smaller offsets.
  for (int k = 0; k < 2; ++k) {
    put16(p, 32 + 2 * k, static_cast<std::uint16_t>(kiloRevs + 50 * (k + 1)));
    put16(p, 36 + 2 * k, static_cast<std::uint16_t>(hours + 5 * (k + 1)));
  }
  return ok(std::move(p));
}

// ---- discovery -------------------------------------------------------------------------------

void GantuModel::updateDiscovery() {
  // Without the Ethernet option or an address neither responder is wanted. Otherwise "xport" or
  // "dalve" selects one of them, and any other text both.
  const bool lanModule = options_.ethernet && !options_.discoveryAddress.empty();
  const bool dalve = lanModule && options_.lan != "xport";
  const bool xport = lanModule && options_.lan != "dalve";
  const std::array<std::uint8_t, 6> mac{0x00, 0x50, 0xC2, 0x47, 0x41, 0x4E};
  // A responder that is not wanted is passed an empty address instead of being skipped, so that
  // this call also covers switching it off.
  applyDiscoverySetting(dalve_, dalve ? options_.discoveryAddress : std::string(), options_.dalvePort,
                        discoveryPayload({"DALVE5", mac, options_.identity.name, options_.identity.model,
                                          options_.discoveryName, options_.identity.serial}));
  // An unknown fault name counts as no fault.
  if (dalve_) dalve_->setFault(discoveryReplyFaultFromName(options_.dalveFault).value_or(DiscoveryReplyFault::None));
  XPortIdentity id;
  id.mac = mac;
  id.serial = options_.identity.serial;
  id.deviceText = xportDeviceText(options_.discoveryName);
  // Hands over the identity by move, so id must be complete by now and is not used afterwards.
  applyXPortSetting(xport_, xport ? options_.discoveryAddress : std::string(), options_.xportPort, std::move(id));
  if (xport_) xport_->setFault(xportReplyFaultFromName(options_.discoveryFault).value_or(XPortReplyFault::None));
}

// 0 stands for a responder that does not exist.
std::uint16_t GantuModel::dalvePort() const { return dalve_ ? dalve_->port() : 0; }
std::uint16_t GantuModel::xportPort() const { return xport_ ? xport_->port() : 0; }

namespace {
// Built during static initialisation, which enters the model under its name along with a factory
// using the default options.
const ModelRegistration registration{"gantu", "Gantu LC pump: sync-word frames, flow, composition, pressure, purge",
                                     [] { return std::make_unique<GantuModel>(); }};
}  // namespace

}  // namespace kvo::sim
