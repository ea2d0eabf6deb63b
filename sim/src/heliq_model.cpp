/*
 * Simulates a column thermostat whose temperature is worked out from the time passed in, with no
 * timer stepping it. A request enters through answer, which brings run time and configured alarms
 * up to now, runs the handler listed for its code and then logs alarm changes. The temperature
 * follows a straight line from a stored start point towards the target, so after power-on a change
 * of control, set point or freeze must call rebase first, or the column would jump. Tests and
 * settings can also drive the state directly, through the same steps.
 */
#include "kvo/sim/heliq_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kvo/sim/discovery.h"
#include "kvo/sim/model_registry.h"

namespace kvo::sim {

using namespace heliq;
using ulvo::get16;
using ulvo::put16;
using ulvo::put32;
using ulvo::Refusal;

namespace {

// A temperature as the wire carries it: hundredths of a degree in a signed word.
std::uint16_t hundredthsWord(double value) {
  // Clamping comes before the cast because converting a double outside the 16-bit range is
  // undefined. 25.37 becomes 2537, -5 becomes -500 and goes out as 65036, and 400 is held at
  // 32767.
  const double h = std::clamp(std::round(value * 100), -32768.0, 32767.0);
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(h));
}

}  // namespace

// The thermostat's command set: each code with the request payload it takes.
const SyncWordModel::CommandEntry<HeliqModel> HeliqModel::kCommands[] = {
    {kReadIdentification, 0, &HeliqModel::readIdentification},
    {kReadASpec, 0, &HeliqModel::readSpec},
    {kReadUSpec, 0, &HeliqModel::readSpec},
    {kWriteUSpec, 20, &HeliqModel::writeUSpec},
    {kReadBoard, 1, &HeliqModel::readBoard},
    {kReadEthernet, 0, &HeliqModel::readEthernet},
    {kReadErrorLog, 4, &HeliqModel::readErrorLog},
    {kReadEventLog, 4, &HeliqModel::readEventLog},
    {kReadStatus, 0, &HeliqModel::readStatus},
    {kControl, 1, &HeliqModel::control},
    {kReadRange, 0, &HeliqModel::readRange},
    {kReadTolerance, 0, &HeliqModel::readTolerance},
    {kReadTolerance + 1, 2, &HeliqModel::writeTolerance},
    {kReadPanel, 0, &HeliqModel::readPanel},
    {kReadPanel + 1, kPanelSize, &HeliqModel::writePanel},
    {kReadIoConfig, 0, &HeliqModel::readIoConfig},
    {kReadIoConfig + 1, kIoSize, &HeliqModel::writeIoConfig},
    {kReadSetTemperature, 0, &HeliqModel::readSetTemperature},
    {kReadSetTemperature + 1, 2, &HeliqModel::writeSetTemperature},
    {kSetDigitalOutput, 4, &HeliqModel::setDigitalOutput},
    {kReadDiagnostics, 0, &HeliqModel::readDiagnostics},
};

HeliqModel::HeliqModel(Options options, Clock::time_point powerOn) : options_(std::move(options)) {
  // The parameter hides the method of the same name, hence this->. Both calls read options_, which
  // is already filled by then.
  this->powerOn(powerOn);
  updateDiscovery();
}

HeliqModel::~HeliqModel() = default;

// Everything but the identity texts as the thermostat has it when switched
// on at `at`; the settings rerun it so that each takes effect as at power-on.
void HeliqModel::powerOn(Clock::time_point at) {
  // Both clocks start at the same moment, so the advance below adds no run time.
  lastAdvance_ = lineStart_ = at;
  // The clamp needs minTemp to be no greater than maxTemp.
  setTemp_ = std::clamp(options_.setTemp, options_.minTemp, options_.maxTemp);
  tolerance_ = 100;
  panel_ = {4, 0x0F, 1, 1, 0};
  io_ = {0, 0, 0, 1};
  remoteOutput_ = false;
  control_ = false;
  // With control off the target is ambient too, so the column rests there until it is switched on.
  lineTemp_ = options_.ambient;
  freezeAt_.reset();
  runSeconds_ = 0;
  // The input bits are active low: both set means both inputs are inactive.
  inputs_ = 0x03;
  analogIn_ = 0;
  actions_.clear();
  powerOnShared(at, kModeIdle, kModeControl, 0x200);
  // These two come last because they work on the state set above: advance injects the configured
  // alarms and logErrors then records them.
  advance(at);
  logErrors(at);
}

std::optional<Bytes> HeliqModel::answer(ByteView request, Clock::time_point now, bool instrumentError) {
  // Anything that is not a request gets no reply and changes no state, not even the command count.
  if (!ulvo::isRequest(request)) return std::nullopt;
  const std::uint16_t code = ulvo::frameCode(request);
  const ByteView payload = ulvo::framePayload(request);
  advance(now);
  // This acts only when the fault first appears while control is on. faultErrorActive_ still holds
  // the value from the previous request, so a lasting fault is logged once.
  if (instrumentError && !faultErrorActive_ && control_) {
    // The fault switches the heater off as a real thermostat error does.
    switchControl(false, now);
    logEvent(2, "Control off by error " + std::to_string(options_.faultError), now);
  }
  faultErrorActive_ = instrumentError;
  // Refused and unknown commands are counted as well.
  ++commandCounts_[code];
  command_ = code;
  Answer a = refused(Refusal::UnknownCommand);
  // Firmware older than kIoFirmware does not know the I/O configuration codes, so they keep the
  // UnknownCommand answer set above.
  const bool known = (code != kReadIoConfig && code != kReadIoConfig + 1) || firmware() >= kIoFirmware;
  // Under the fault switch the thermostat refuses all but its status, which shows why.
  if (instrumentError && code != kReadStatus) a = refused(Refusal::InstrumentError);
  else if (known) a = runCommand(*this, kCommands, code, payload, now);
  // Logging after the handler catches alarm changes the command itself made, such as an
  // acknowledgement.
  logErrors(now);
  return replyFrame(request, a);
}

// ---- the column --------------------------------------------------------------------------------

double HeliqModel::target() const { return control_ ? setTemp_ / 100.0 : options_.ambient; }

// Moves from lineTemp_ towards the target at a fixed rate and stops there. From 25 towards 40 at
// 0.5 degrees per second, 10 s give a travel of 5 and so 30; the target is reached after 30 s, and
// at 35 s the swing has run for 5 s.
double HeliqModel::temperature(Clock::time_point now) const {
  // Stopping the clock at the freeze holds both the approach and the swing.
  if (freezeAt_ && now > *freezeAt_) now = *freezeAt_;
  const double rate = control_ ? options_.rate : options_.drift;
  const double distance = target() - lineTemp_;
  // A time before the line's start counts as its start, so the result never runs backwards past
  // lineTemp_.
  const double elapsed = std::max(0.0, ulvo::seconds(now - lineStart_));
  const double travel = rate * elapsed;
  if (std::abs(distance) > travel) return lineTemp_ + std::copysign(travel, distance);
  // Drifting to ambient has no swing, and a zero period must not reach the division below.
  if (!control_ || options_.ripplePeriod.count() <= 0) return target();
  // The controller holds the set point with a small swing that starts at 0 when it arrives.
  const double held = elapsed - (rate > 0 ? std::abs(distance) / rate : 0.0);
  const double period = std::chrono::duration<double>(options_.ripplePeriod).count();
  // Only the time since arrival enters the sine, so the curve joins the approach without a step.
  // With a rate of 0 this line is reached only when the distance is 0 too, which is why the
  // arrival time can then be taken as 0.
  return target() + options_.ripple * std::sin(2 * std::numbers::pi * held / period);
}

// Uses the same freeze, rate and comparison as temperature, so the reported phase agrees with the
// reported value. A column frozen short of its target keeps counting as moving.
bool HeliqModel::moving(Clock::time_point now) const {
  if (freezeAt_ && now > *freezeAt_) now = *freezeAt_;
  const double rate = control_ ? options_.rate : options_.drift;
  return std::abs(target() - lineTemp_) > rate * std::max(0.0, ulvo::seconds(now - lineStart_));
}

// Makes the present temperature the start of a new line. It must run while control_, setTemp_ and
// freezeAt_ still hold their old values, because temperature reads them.
void HeliqModel::rebase(Clock::time_point now) {
  lineTemp_ = temperature(now);
  lineStart_ = now;
  if (freezeAt_ && now >= *freezeAt_) freezeAt_ = now;  // a frozen column stays frozen
}

void HeliqModel::switchControl(bool on, Clock::time_point now) {
  // A repeated command leaves the line, the freeze time and both logs alone.
  if (on == control_) return;
  rebase(now);
  control_ = on;
  // The delay counts from each switch-on, and replaces a freeze time set earlier.
  if (on && options_.freezeAfter) freezeAt_ = now + *options_.freezeAfter;
  // The heater that was to fail is off before it did: the column drifts on.
  if (!on && freezeAt_ && *freezeAt_ > now) freezeAt_.reset();
  logAction(on ? Action::Kind::HeatOn : Action::Kind::HeatOff, now);
  logEvent(2, on ? "Temperature control on" : "Temperature control off", now);
}

void HeliqModel::switchHeating(bool on, Clock::time_point now) {
  // Time up to now must be credited under the old control state before that changes.
  advance(now);
  switchControl(on, now);
}

void HeliqModel::freeze(bool frozen, Clock::time_point now) {
  advance(now);
  if (frozen) {
    // If the column is frozen already, the old freeze time still applies here, so its held
    // temperature is kept.
    rebase(now);
    freezeAt_ = now;
  } else if (freezeAt_) {
    // Rebasing before the freeze is lifted makes the column continue from its held temperature.
    // The other way round it would jump by the travel of the frozen time.
    rebase(now);
    freezeAt_.reset();
  }
}

void HeliqModel::advance(Clock::time_point now) {
  // A repeated or earlier time adds nothing, so no stretch of run time is counted twice.
  if (now > lastAdvance_) {
    if (control_) runSeconds_ += ulvo::seconds(now - lastAdvance_);
    lastAdvance_ = now;
  }
  injectConfiguredAlarms(now);
}

// The start-up stages take precedence over control_. With a startup of 5 s and a preOperational of
// 10 s, the mode is initialising before 5 s and pre-operational before 15 s.
std::uint8_t HeliqModel::statusByte(Clock::time_point now) const {
  if (now < powerOn_ + options_.startup) return kModeInitialising;
  if (now < powerOn_ + options_.startup + options_.preOperational) return kModePreOperational;
  if (!control_) return kModeIdle;
  if (!moving(now)) return kModeControl | kPhaseEquilibrated;
  // The direction comes from the line's start, not the present temperature; it cannot change along
  // a straight line.
  return kModeControl | (target() > lineTemp_ ? kPhaseHeating : kPhaseCooling);
}

// ---- alarms, inputs and output -----------------------------------------------------------------

std::uint64_t HeliqModel::errors() const {
  return shownErrors();
}

std::uint64_t HeliqModel::warnings() const { return alarms_.warnings(); }

bool HeliqModel::digitalOutput() const {
  switch (io_[3]) {
    case 1: return remoteOutput_;
    case 2: return errors() != 0;
    case 3: return control_;
    // Modes 4 and 5 mirror the inputs, whose bits are clear when active.
    case 4: return (inputs_ & 0x01) == 0;
    case 5: return (inputs_ & 0x02) == 0;
    default: return false;  // off (open)
  }
}

void HeliqModel::setError(int number, bool active, Clock::time_point now) {
  // Advancing first settles run time and configured alarms up to now; the log call afterwards
  // records the change at once instead of at the next request.
  advance(now);
  alarms_.setError(number, active);
  logErrors(now);
}

void HeliqModel::setWarning(int number, bool active, Clock::time_point now) {
  advance(now);
  alarms_.setWarning(number, active);
  logErrors(now);
}

void HeliqModel::setInput(int index, bool active, Clock::time_point now) {
  advance(now);
  // An index outside 0 and 1 is taken as the nearer input, so 5 means input 1.
  const int i = std::clamp(index, 0, 1);
  const auto bit = static_cast<std::uint8_t>(1u << i);
  const bool was = (inputs_ & bit) == 0;
  inputs_ = active ? inputs_ & ~bit : inputs_ | bit;
  // Only a change of level acts, so repeating an active safety stop does nothing more.
  if (was == active) return;
  // Input modes: 1 safety stop (active switches the control off), 2 heat (the input is the control switch).
  const std::uint8_t mode = io_[1 + i];
  // Releasing a safety stop does not switch control back on; in mode 2 both edges act.
  if (mode == 1 && active) switchControl(false, now);
  if (mode == 2) switchControl(active, now);
  logErrors(now);
}

void HeliqModel::logErrors(Clock::time_point now) {
  alarms_.logChange(errorLog_, errors(), warnings(), statusByte(now), uptime(now));
}

void HeliqModel::logAction(Action::Kind kind, Clock::time_point now, double value, ByteView bytes) {
  // The bytes are copied because the view points into the caller's request.
  actions_.push_back({kind, now, ulvo::seconds(now - powerOn_), value, {bytes.begin(), bytes.end()}});
  appendActionLine(options_.actionLogPath, actionLine(actions_.back()));
}

// ---- handlers --------------------------------------------------------------------------------

Bytes HeliqModel::statusPayload(Clock::time_point now) const {
  Bytes p(kStatusSize, 0);
  const std::uint64_t e = errors(), w = warnings();
  // Each mask goes as two 32-bit words, bits 0 to 31 first.
  put32(p, 0, static_cast<std::uint32_t>(e));
  // An error at bit 33 therefore shows up as bit 1 of this second word.
  put32(p, 4, static_cast<std::uint32_t>(e >> 32));
  put32(p, 8, static_cast<std::uint32_t>(w));
  put32(p, 12, static_cast<std::uint32_t>(w >> 32));
  // Byte 17 stays zero.
  p[16] = statusByte(now);
  p[18] = inputs_;
  p[19] = digitalOutput() ? 1 : 0;
  put16(p, 20, analogIn_);
  put16(p, 22, hundredthsWord(temperature(now)));
  return p;
}

HeliqModel::Answer HeliqModel::readStatus(ByteView, Clock::time_point now) { return ok(statusPayload(now)); }

HeliqModel::Answer HeliqModel::control(ByteView p, Clock::time_point now) {
  switch (p[0]) {
    case kHeatOn:
    case kHeatOff:
      // Until it is operational the thermostat takes no control command.
      if ((statusByte(now) & kModeControl) < kModeIdle) return refused(Refusal::NotReady);
      switchControl(p[0] == kHeatOn, now);
      return ok();
    case kAcknowledge:
      // Acknowledging is accepted in any mode, unlike the two heating commands.
      alarms_.acknowledge();  // an error whose cause is still there stays
      logEvent(3, "Errors acknowledged", now);
      return ok();
    default: return refused(Refusal::OutOfRange);
  }
}

HeliqModel::Answer HeliqModel::readRange(ByteView, Clock::time_point) {
  Bytes p(4, 0);
  put16(p, 0, static_cast<std::uint16_t>(options_.minTemp));
  put16(p, 2, static_cast<std::uint16_t>(options_.maxTemp));
  return ok(std::move(p));
}

HeliqModel::Answer HeliqModel::readTolerance(ByteView, Clock::time_point) {
  Bytes p(2, 0);
  put16(p, 0, static_cast<std::uint16_t>(tolerance_));
  return ok(std::move(p));
}

HeliqModel::Answer HeliqModel::writeTolerance(ByteView p, Clock::time_point now) {
  const auto t = static_cast<std::int16_t>(get16(p, 0));
  // The word is read as signed, so 0xFFFF is -1 and is refused. A refusal leaves the tolerance and
  // the action log unchanged.
  if (t < 0 || t > kMaxTolerance) return refused(Refusal::OutOfRange);
  tolerance_ = t;
  logAction(Action::Kind::Tolerance, now, t / 100.0);
  return ok();
}

HeliqModel::Answer HeliqModel::readPanel(ByteView, Clock::time_point) {
  Bytes panel(panel_.begin(), panel_.end());
  // The extra bits go into the copy only. The stored flags keep to the low four bits that
  // writePanel accepts.
  panel[1] |= beeperReadBack_;
  return ok(std::move(panel));
}

HeliqModel::Answer HeliqModel::writePanel(ByteView p, Clock::time_point now) {
  // Brightness 1 to 8, four beeper flags, key lock 0-2, leakage 0-2 (2 - the host's mode), log level 0/1.
  if (p[0] < 1 || p[0] > 8 || p[1] > 0x0F || p[2] > 2 || p[3] > 2 || p[4] > 1) return refused(Refusal::OutOfRange);
  // All five bytes are checked before this copy, so a refused write changes nothing. The copy has
  // no bound of its own and relies on the payload length matching panel_.
  std::copy(p.begin(), p.end(), panel_.begin());
  logAction(Action::Kind::Panel, now, 0, p);
  logEvent(1, "Panel settings changed", now);
  return ok();
}

HeliqModel::Answer HeliqModel::readIoConfig(ByteView, Clock::time_point) { return ok(Bytes(io_.begin(), io_.end())); }

HeliqModel::Answer HeliqModel::writeIoConfig(ByteView p, Clock::time_point now) {
  // Analog input off/temperature control, digital inputs off/safety stop/heat, output modes 0-5.
  if (p[0] > 1 || p[1] > 2 || p[2] > 2 || p[3] > 5) return refused(Refusal::OutOfRange);
  // A new output mode counts at once, but a new input mode waits for the next change of level in
  // setInput.
  std::copy(p.begin(), p.end(), io_.begin());
  logAction(Action::Kind::Io, now, 0, p);
  logEvent(1, "I/O configuration changed", now);
  return ok();
}

HeliqModel::Answer HeliqModel::readSetTemperature(ByteView, Clock::time_point) {
  Bytes p(2, 0);
  put16(p, 0, static_cast<std::uint16_t>(setTemp_));
  return ok(std::move(p));
}

HeliqModel::Answer HeliqModel::writeSetTemperature(ByteView p, Clock::time_point now) {
  const auto t = static_cast<std::int16_t>(get16(p, 0));
  if (t < options_.minTemp || t > options_.maxTemp) return refused(Refusal::OutOfRange);
  // Rewriting the same set point must not start a new line, which would restart the swing; it is
  // still logged as an action. With control off, a new value moves nothing yet.
  if (t != setTemp_) {
    rebase(now);
    setTemp_ = t;
  }
  logAction(Action::Kind::SetTemperature, now, t / 100.0);
  return ok();
}

HeliqModel::Answer HeliqModel::setDigitalOutput(ByteView p, Clock::time_point now) {
  if (p[1] > 1) return refused(Refusal::OutOfRange);
  // The value is remembered in any mode but reaches the output only in output mode 1.
  remoteOutput_ = p[1] == 1;
  logAction(Action::Kind::Output, now, p[1]);
  return ok();
}

HeliqModel::Answer HeliqModel::readDiagnostics(ByteView, Clock::time_point now) {
  Bytes p(kDiagnosticsSize, 0);
  put32(p, 0, uptime(now) + 360000);  // the hours before this power-on
  // Whole seconds with control on, added to a fixed 72000 (20 hours): 90.7 s give 72090.
  put32(p, 4, static_cast<std::uint32_t>(runSeconds_) + 72000);
  put16(p, 8, 240);  // bus 24.0 V
  // Heater power in %: full while heating, none while cooling or off, what holds the set point above ambient.
  const std::uint8_t s = statusByte(now);
  // Holding takes 2 % per degree above ambient: a set point of 40 at an ambient of 25 gives 30. At
  // or below ambient it is 0, and from 50 degrees above it is 100.
  int power = 0;
  if (s == (kModeControl | kPhaseHeating)) power = 100;
  else if (s == (kModeControl | kPhaseEquilibrated))
    power = std::clamp(static_cast<int>(std::lround((setTemp_ / 100.0 - options_.ambient) * 2)), 0, 100);
  put16(p, 10, static_cast<std::uint16_t>(power));
  put16(p, 12, 120);  // fans 12.0 V and 11.8 V
  put16(p, 14, 118);
  const std::uint16_t rpm[] = {2400, 2380, 1800, 1810, 1790, 1805};
  // The six speeds fill bytes 16 to 27.
  for (std::size_t k = 0; k < std::size(rpm); ++k) put16(p, 16 + 2 * k, rpm[k]);
  return ok(std::move(p));
}

// ---- discovery -------------------------------------------------------------------------------

void HeliqModel::updateDiscovery() {
  // The module needs both the Ethernet option and an address to listen on.
  const bool lanModule = options_.ethernet && !options_.discoveryAddress.empty();
  XPortIdentity id;
  id.mac = {0x00, 0x50, 0xC2, 0x48, 0x45, 0x4C};
  id.serial = options_.identity.serial;
  id.deviceText = xportDeviceText(options_.discoveryName);
  applyXPortSetting(xport_, lanModule ? options_.discoveryAddress : std::string(), options_.discoveryPort,
                    std::move(id));
  // The fault is set after the call above, which may have changed xport_ or left it empty. A name
  // that is not known counts as no fault.
  if (xport_) xport_->setFault(xportReplyFaultFromName(options_.discoveryFault).value_or(XPortReplyFault::None));
}

// 0 means there is no module.
std::uint16_t HeliqModel::xportPort() const { return xport_ ? xport_->port() : 0; }

namespace {
// Constructing this object at program start registers the model; each call of the factory makes a
// fresh thermostat with default options.
const ModelRegistration registration{"heliq",
                                     "Heliq column thermostat: sync-word frames, set point, tolerance, heating",
                                     [] { return std::make_unique<HeliqModel>(); }};
}  // namespace

}  // namespace kvo::sim
