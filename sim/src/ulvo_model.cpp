/*
 * Plays the instrument behind the frames: answer() takes a request, brings the model up to the
 * given time, finds the command's row in kCommands, runs its handler and wraps the result as a
 * reply or a refusal. Nothing runs by itself; lamps, preheating, autozero and scans are stored
 * time points that computeState() compares with the time of the call. Handlers rely on answer()
 * having set command_ and refreshed state_ before them. The method settings live in items_, the
 * simulator's settings in options_, and powerOn() resets the former but keeps the latter.
 */
#include "kvo/sim/ulvo_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kvo/sim/discovery.h"
#include "kvo/sim/model_registry.h"

namespace kvo::sim {

using namespace ulvo;

namespace {

// The values the rate byte of the detector item may take; pace() turns them into points per
// second.
constexpr std::array<int, 7> kRates{1, 2, 5, 10, 20, 50, 100};
constexpr std::array<int, 8> kTimeConstantsMs{20, 50, 100, 500, 1000, 2000, 5000, 10000};
constexpr std::size_t kAnyLength = std::numeric_limits<std::size_t>::max();

template <std::size_t N>
bool oneOf(const std::array<int, N>& list, int v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

// One row of the command table. answer() compares the payload with requestLength before it calls
// the handler, so handlers index their bytes without checking; a shorter length here needs a
// matching change there. An item's write code is its read code plus one, which writeItem() depends
// on.
struct UlvoModel::CommandEntry {
  std::uint16_t code;
  std::size_t requestLength;  // kAnyLength: checked by the handler
  Answer (UlvoModel::*handler)(ByteView, Clock::time_point);
};

// The instrument's command set: each code with the request payload it takes.
const UlvoModel::CommandEntry UlvoModel::kCommands[] = {
    {kReadIdentification, 0, &UlvoModel::readIdentification},
    {kReadASpec, 0, &UlvoModel::readASpec},
    {kReadUSpec, 0, &UlvoModel::readUSpec},
    {kWriteUSpec, 20, &UlvoModel::writeUSpec},
    {kReadBoard, 1, &UlvoModel::readBoard},
    {kReadEthernet, 0, &UlvoModel::readEthernet},
    {kReadErrorLog, 4, &UlvoModel::readErrorLog},
    {kReadEventLog, 4, &UlvoModel::readEventLog},
    {kAcknowledgeErrors, 0, &UlvoModel::acknowledgeErrors},
    {kReadStatus, 0, &UlvoModel::readStatus},
    {kReadHardware, 0, &UlvoModel::readHardware},
    {kReadItemDetector, 0, &UlvoModel::readItem},
    {kReadItemDetector + 1, 10, &UlvoModel::writeItem},
    {kReadItemLamps, 0, &UlvoModel::readItem},
    {kReadItemLamps + 1, 8, &UlvoModel::writeItem},
    {kReadItemDisplay, 0, &UlvoModel::readItem},
    {kReadItemDisplay + 1, 4, &UlvoModel::writeItem},
    {kReadItemFans, 0, &UlvoModel::readItem},
    {kReadItemFans + 1, 8, &UlvoModel::writeItem},
    {kReadItemAnalog, 0, &UlvoModel::readItem},
    {kReadItemAnalog + 1, 4, &UlvoModel::writeItem},
    {kReadItemInOut, 0, &UlvoModel::readItem},
    {kReadItemInOut + 1, 8, &UlvoModel::writeItem},
    {kReadLamps, 0, &UlvoModel::readLamps},
    {kSetLamps, 2, &UlvoModel::setLamps},
    {kReadWavelength, 0, &UlvoModel::readWavelength},
    {kSetWavelength, 2, &UlvoModel::setWavelength},
    {kReadData, 2, &UlvoModel::readData},
    {kAutozero, 0, &UlvoModel::autozero},
    {kSetDigitalOutput, 1, &UlvoModel::setDigitalOutput},
    {kStartScan, 2, &UlvoModel::startScan},
    {kReadScanStatus, 0, &UlvoModel::readScanStatus},
    {kReadScanData, 4, &UlvoModel::readScanData},
    {kServicePower, 0, &UlvoModel::readService},
    {kServiceMotors, 0, &UlvoModel::readService},
    {kServiceOptics, 0, &UlvoModel::readService},
    {kServiceLamps, 0, &UlvoModel::readService},
    {kServiceCooling, 0, &UlvoModel::readService},
    {kServiceExAnal, 0, &UlvoModel::readService},
    {kServiceAutozero, 0, &UlvoModel::readService},
    {kServiceCell, 0, &UlvoModel::readService},
};

// The parameter hides the member function of the same name, hence this->.
UlvoModel::UlvoModel(Options options, Clock::time_point powerOn) : options_(std::move(options)) {
  this->powerOn(powerOn);
  updateDiscovery();
}

// Everything but the identity texts as the instrument has it when switched on
// at `at`; the settings rerun it so that each takes effect as at power-on.
void UlvoModel::powerOn(Clock::time_point at) {
  // Point 0 falls on the moment of power-on, since acquire() counts from rateSince_.
  powerOn_ = rateSince_ = at;
  for (std::uint16_t code : {kReadItemDetector, kReadItemLamps, kReadItemDisplay, kReadItemFans, kReadItemAnalog,
                             kReadItemInOut})
    items_[code] = defaultMethodItem(code);
  // History the instrument brings along, so that the host's log readers page.
  errorLog_.clear();
  eventLog_.clear();
  // Records lie an hour apart and walk through the error bits, with a warning in every third:
  // record i = 3 has 10817 seconds, error bit 3 and warning bit 3.
  for (unsigned i = 0; i < options_.errorLogEntries; ++i)
    errorLog_.push_back({kReady, kAutozeroing, 3600 * i + 17, std::uint64_t{1} << (i % 47),
                         i % 3 == 0 ? std::uint64_t{1} << (i % 19) : 0, 0x100u + i});
  // Codes run from 1 to 5 and start over: i = 6 gives code 2, 10805 seconds and "Earlier event 7".
  for (unsigned i = 0; i < options_.eventLogEntries; ++i)
    eventLog_.push_back(
        {static_cast<std::uint16_t>(1 + i % 5), 1800 * i + 5, "Earlier event " + std::to_string(i + 1)});
  d2_ = w_ = Lamp{};
  d2_.on = (options_.powerOnLamps & 1) != 0;
  w_.fitted = options_.wLamp;
  w_.on = w_.fitted && (options_.powerOnLamps & 2) != 0;
  // Moving the switch time back by lampInit makes lampCode() report a lit lamp as on, not as
  // initialising, from the first moment.
  d2_.switchedAt = w_.switchedAt = at - options_.lampInit;  // lit as the instrument came up
  wavelength_ = 254;
  // A default time point is the clock's epoch, long past, so none of these phases is running.
  wavelengthUntil_ = autozeroUntil_ = preheatUntil_ = scanUntil_ = Clock::time_point{};
  errors_ = errorCauses_ = warnings_ = loggedErrors_ = loggedWarnings_ = 0;
  // refresh() sets the configured errors and warnings once, when errorDelay has passed.
  pendingInjection_ = true;
  state_ = previousState_ = kIdle;
  pointsTaken_ = rateBase_ = pointsLost_ = 0;
  rateSinceSeconds_ = 0;
  buffer_.clear();
  sequenceOffset_ = 0;
  lastValue_ = 0;
  scanKind_ = 0;
  scanStarted_ = false;
}

UlvoModel::~UlvoModel() = default;

// Returns no value for bytes that are not a request, so nothing is sent back; a command that
// cannot be carried out still gets a refusal frame.
std::optional<Bytes> UlvoModel::answer(ByteView request, Clock::time_point now, bool instrumentError) {
  if (!isRequest(request)) return std::nullopt;
  const std::uint16_t code = frameCode(request);
  const ByteView payload = framePayload(request);
  // Must precede refresh(), whose error logging goes through errors() and so sees this switch.
  faultErrorActive_ = instrumentError;
  refresh(now);
  ++commandCounts_[code];
  // readItem(), writeItem() and readService() serve several codes and learn from command_ which
  // one was meant.
  command_ = code;
  // Stands if no row of the table has this code.
  Answer a = refused(Refusal::UnknownCommand);
  // Under the fault switch the instrument refuses all but its status, which shows why.
  if (instrumentError && code != kReadStatus) {
    a = refused(Refusal::InstrumentError);
  } else {
    for (const CommandEntry& c : kCommands) {
      if (c.code != code) continue;
      a = c.requestLength != kAnyLength && payload.size() != c.requestLength ? refused(Refusal::BadLength)
                                                                              : (this->*c.handler)(payload, now);
      break;
    }
  }
  // Brings state, points and error log in line with what the handler changed; the payload was
  // already built before this.
  refresh(now);
  return a.refusal ? codec_.refusalTo(request, static_cast<std::uint16_t>(*a.refusal))
                   : codec_.replyTo(request, a.payload);
}

// ---- state -----------------------------------------------------------------------------------

double UlvoModel::lampSeconds(const Lamp& lamp, Clock::time_point now) const {
  return lamp.litSeconds + (lamp.on ? seconds(now - lamp.switchedAt) : 0.0);
}

std::uint32_t UlvoModel::uptime(Clock::time_point now) const {
  return static_cast<std::uint32_t>(std::max(0.0, seconds(now - powerOn_)));
}

// Index 0 is the D2 lamp, anything else the W lamp. With lampInit at 2000 ms a lamp switched on
// 1.5 s ago is initialising, and at 2.0 s it is on. A lamp that is off shows the deinit phase only
// if it was lit before, so one dark since power-on reads as off.
std::uint8_t UlvoModel::lampCode(int lamp, Clock::time_point now) const {
  const Lamp& l = lamp == 0 ? d2_ : w_;
  if (l.on) return now - l.switchedAt < options_.lampInit ? kLampInit : kLampOn;
  return l.wasOn && now - l.switchedAt < options_.lampOff ? kLampDeinit : kLampOff;
}

// The first match wins, so the order of the tests is the order of precedence. With startup 1000 ms
// and calibrate 500 ms, the first second is starting up and the next half second calibrating,
// whatever the lamps do.
std::uint8_t UlvoModel::computeState(Clock::time_point now) const {
  if (forcedState_) return *forcedState_;
  if (now < powerOn_ + options_.startup) return kStartingUp;
  if (now < powerOn_ + options_.startup + options_.calibrate) return kCalibrating;
  const auto d2 = lampCode(0, now), w = lampCode(1, now);
  if (d2 == kLampInit || d2 == kLampDeinit || w == kLampInit || w == kLampDeinit) return kLampsUpdating;
  // Tested before preheating, so switching both lamps off ends a preheat that is still due.
  if (!d2_.on && !w_.on) return kIdle;
  if (now < preheatUntil_) return kPreheating;
  if (scanStarted_ && now < scanUntil_) return scanKind_ == kEnergyScan ? kScanning : kIntensity;
  if (now < autozeroUntil_) return kAutozeroing;
  if (now < wavelengthUntil_) return kSettingWavelength;
  return kReady;
}

// Refreshes before it answers, where a plain read of state_ gives the state as of the last
// refresh.
std::uint8_t UlvoModel::state(Clock::time_point now) {
  refresh(now);
  return state_;
}

// The order matters: configured errors come in first and the state is settled next, so that a
// record written by logErrors() at the end carries both.
void UlvoModel::refresh(Clock::time_point now) {
  if (pendingInjection_ && now >= powerOn_ + options_.errorDelay) {
    pendingInjection_ = false;
    // Masking with 63 keeps the shift below the width of the type; a shift by 64 or more is
    // undefined.
    for (int e : options_.errors) errors_ |= std::uint64_t{1} << (e & 63);
    for (int w : options_.warnings) warnings_ |= std::uint64_t{1} << (w & 63);
  }
  const std::uint8_t s = computeState(now);
  if (s != state_) {
    previousState_ = state_;
    state_ = s;
  }
  acquire(now);
  logErrors(now);
}

// The fault's error is laid over the stored bits, not written into them, so it goes when the fault
// switch does and acknowledging cannot remove it.
std::uint64_t UlvoModel::errors() const {
  return errors_ | (faultErrorActive_ ? std::uint64_t{1} << (options_.faultError & 63) : 0);
}

// Writes one record per change of the error or warning bits, including a change back: error 5
// appearing logs 0x20, and its acknowledgement logs 0 if nothing else is set.
void UlvoModel::logErrors(Clock::time_point now) {
  const std::uint64_t e = errors();
  if (e == loggedErrors_ && warnings_ == loggedWarnings_) return;
  loggedErrors_ = e;
  loggedWarnings_ = warnings_;
  errorLog_.push_back({state_, previousState_, uptime(now), e, warnings_, 0});
}

void UlvoModel::logEvent(std::uint16_t code, std::string text, Clock::time_point now) {
  eventLog_.push_back({code, uptime(now), std::move(text)});
}

// Errors latch. setError(5, true) sets bit 5 in both words; setError(5, false) clears it in
// errorCauses_ alone, and errors_ keeps it until acknowledgeErrors() copies the causes over.
void UlvoModel::setError(int number, bool active, Clock::time_point now) {
  const std::uint64_t bit = std::uint64_t{1} << (number & 63);
  errorCauses_ = active ? errorCauses_ | bit : errorCauses_ & ~bit;
  if (active) errors_ |= bit;
  refresh(now);
}

// Unlike an error, a warning goes as soon as it is switched off.
void UlvoModel::setWarning(int number, bool active, Clock::time_point now) {
  const std::uint64_t bit = std::uint64_t{1} << (number & 63);
  warnings_ = active ? warnings_ | bit : warnings_ & ~bit;
  refresh(now);
}

void UlvoModel::setInput(int index, bool active, Clock::time_point now) {
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << (index & 1));
  const bool was = (inputs_ & bit) != 0;
  inputs_ = active ? inputs_ | bit : inputs_ & ~bit;
  // Configuration 1 of an input makes an autozero on its falling edge.
  const std::uint8_t config = items_.at(kReadItemInOut)[5 + (index & 1)];
  // It fires when an inactive input turns active, so repeating the same level does nothing.
  // state(now) also refreshes state_, which autozero() tests.
  if (active && !was && config == 1 && state(now) == kReady) autozero({}, now);
}

void UlvoModel::switchLamp(Lamp& lamp, bool on, Clock::time_point now) {
  // Switching a lamp to the state it already has must not restart its initialisation or
  // preheating.
  if (!lamp.fitted || lamp.on == on) return;
  // The lit time has to be banked while on and switchedAt still describe the stretch that is
  // ending.
  lamp.litSeconds = lampSeconds(lamp, now);
  lamp.wasOn = lamp.on;
  lamp.on = on;
  lamp.switchedAt = now;
  // Preheating follows initialisation: with 2000 and 5000 ms it ends 7 s from now. Both lamps
  // share this deadline, so lighting the second one moves it.
  if (on) preheatUntil_ = now + options_.lampInit + options_.preheat;
}

std::uint16_t UlvoModel::rate() const { return items_.at(kReadItemDetector)[2]; }

// Byte 7 of the in/out item picks the source. The two thresholds are signed and in thousandths of
// the absorbance unit: 0xFFF6 is -10, and a last value of 0.25 compares as 250.
bool UlvoModel::digitalOutput() const {
  const Bytes& io = items_.at(kReadItemInOut);
  const Bytes& det = items_.at(kReadItemDetector);
  const double mau = lastValue_ * 1000.0;
  const double a = static_cast<std::int16_t>(get16(det, 6)), b = static_cast<std::int16_t>(get16(det, 8));
  switch (io[7]) {
    case 1: return remoteOutput_;
    case 2: return mau > a;
    case 3: return mau > b;
    case 4: return mau > a && mau < b;
    // The window with its limits the other way round: for a = 100 and b = 50, a value of 70
    // satisfies this case and not case 4.
    case 5: return mau < a && mau > b;
    case 6: return (inputs_ & 1) != 0;
    case 7: return (inputs_ & 2) != 0;
    case 8: return (errors() >> 56 & 1) != 0 || (warnings_ >> 18 & 1) != 0;
    case 9: return errors() != 0;
    default: return false;
  }
}

// ---- handlers --------------------------------------------------------------------------------

UlvoModel::Answer UlvoModel::readIdentification(ByteView, Clock::time_point) {
  return ok(identificationPayload(options_.identity));
}

UlvoModel::Answer UlvoModel::readASpec(ByteView, Clock::time_point) {
  Bytes p(20, 0);
  putText(p, 0, 20, options_.identity.aspec);
  return ok(std::move(p));
}

UlvoModel::Answer UlvoModel::readUSpec(ByteView, Clock::time_point) {
  Bytes p(20, 0);
  putText(p, 0, 20, options_.identity.uspec);
  return ok(std::move(p));
}

UlvoModel::Answer UlvoModel::writeUSpec(ByteView p, Clock::time_point now) {
  const auto end = std::find(p.begin(), p.end(), 0);
  // The text ends at its first zero, or fills all 20 bytes if there is none. It lives in options_,
  // so powerOn() does not undo it.
  options_.identity.uspec.assign(p.begin(), end);
  logEvent(1, "User specification changed", now);
  return ok();
}

UlvoModel::Answer UlvoModel::readBoard(ByteView p, Clock::time_point) {
  const int index = p[0];
  // With two boards, indexes 0 and 1 answer and 2 is refused; index 3 also needs the xport option.
  const bool fitted = index < std::min(options_.boards, 4) && (index != 3 || options_.xport);
  if (!fitted) return refused(Refusal::NotAvailable);
  return ok(boardPayload(index, options_.identity));
}

UlvoModel::Answer UlvoModel::readEthernet(ByteView, Clock::time_point) {
  if (!options_.xport) return refused(Refusal::NotAvailable);
  return ok(ethernetPayload(options_));
}

UlvoModel::Answer UlvoModel::readErrorLog(ByteView p, Clock::time_point) {
  return ok(errorLogChunk(errorLog_, p, options_.errorLogChunk));
}

UlvoModel::Answer UlvoModel::readEventLog(ByteView p, Clock::time_point) {
  return ok(eventLogChunk(eventLog_, p, options_.eventLogChunk));
}

// Errors set from the options have no cause recorded and so vanish here; warnings stay. The change
// reaches the error log through the refresh at the end of answer().
UlvoModel::Answer UlvoModel::acknowledgeErrors(ByteView, Clock::time_point now) {
  // An error whose cause is still there comes back at once.
  errors_ = errorCauses_;
  logEvent(2, "Errors acknowledged", now);
  return ok();
}

Bytes UlvoModel::statusPayload(Clock::time_point now) {
  const Bytes& det = items_.at(kReadItemDetector);
  Bytes p(kStatusSize, 0);
  p[0] = state_;
  p[1] = previousState_;
  p[2] = lampCode(0, now);
  p[3] = lampCode(1, now);
  put32(p, 4, static_cast<std::uint32_t>(lampSeconds(d2_, now)));
  put32(p, 8, static_cast<std::uint32_t>(lampSeconds(w_, now)));
  put16(p, 12, 4000);  // illuminator 40.00 degrees
  put16(p, 14, 2500);  // cell 25.00 degrees
  put16(p, 16, wavelength_);
  put16(p, 18, get16(det, 0));
  p[20] = det[2];
  put16(p, 24, analogIn_);
  p[26] = inputs_;
  p[27] = digitalOutput() ? 1 : 0;
  put64(p, 28, errors());
  put64(p, 36, warnings_);
  put32(p, 48, uptime(now));
  // A lamp that is still initialising gives no light yet.
  const bool lit = lampCode(0, now) == kLampOn || lampCode(1, now) == kLampOn;
  const float reference = lit ? 82.5f : 0.0f;
  putF32(p, 52, reference);
  // Absorbance turned back into light: a value of 1 leaves a tenth of the reference, 8.25 of 82.5.
  // Negative values count as 0, so the result does not exceed the reference.
  putF32(p, 56, reference * std::pow(10.0f, -std::max(lastValue_, 0.0f)));
  return p;
}

UlvoModel::Answer UlvoModel::readStatus(ByteView, Clock::time_point now) { return ok(statusPayload(now)); }

UlvoModel::Answer UlvoModel::readHardware(ByteView, Clock::time_point) { return ok(hardwarePayload(options_)); }

UlvoModel::Answer UlvoModel::readItem(ByteView, Clock::time_point) { return ok(items_.at(command_)); }

// Takes the item's read code and relies on the table for the length of b. Bytes it does not test
// are stored as they come.
bool UlvoModel::validItem(std::uint16_t code, ByteView b) const {
  switch (code) {
    case kReadItemDetector:
      return oneOf(kTimeConstantsMs, get16(b, 0)) && oneOf(kRates, b[2]) && b[3] <= 1 && b[4] <= 1;
    case kReadItemLamps: return b[2] >= 1 && b[2] <= 3 && b[3] <= 1 && b[4] <= 3;
    case kReadItemDisplay: return b[0] >= 1 && b[0] <= 8 && b[1] <= 2 && b[2] <= 3;
    case kReadItemFans: return get16(b, 0) <= 24000 && get16(b, 4) <= 800 && b[6] <= 3;
    case kReadItemAnalog: return b[0] <= 3 && b[1] <= 6;
    case kReadItemInOut:
      return b[0] <= 15 && b[1] <= 2 && b[2] <= 2 && b[4] == 0 && b[5] <= 1 && b[6] <= 1 && b[7] <= 9;
    default: return false;
  }
}

UlvoModel::Answer UlvoModel::writeItem(ByteView p, Clock::time_point now) {
  // Items are stored under their read code, one below the write code.
  const std::uint16_t code = static_cast<std::uint16_t>(command_ - 1);
  if (!validItem(code, p)) return refused(Refusal::OutOfRange);
  Bytes item(p.begin(), p.end());
  if (code == kReadItemDetector) {
    // Firmware before 1.10 has no autozero-on-wavelength-change switch.
    if (options_.identity.firmware < 110) item[4] = 0;
    if (item[2] != rate()) {
      // The points so far keep the old period; the next one starts the new.
      acquire(now);
      // Needs the old rate, so it must run before the new item is stored. 30 points at 10 a second
      // add 3.0 s of signal time; numbering goes on from 30 and the next point falls on now.
      rateSinceSeconds_ += static_cast<double>(pointsTaken_ - rateBase_) / pace();
      rateBase_ = pointsTaken_;
      rateSince_ = now;
    }
  }
  // The host can thus read back a different byte from the one it wrote.
  if (code == kReadItemInOut && !options_.leakSensor) item[1] = 0;
  items_[code] = std::move(item);
  logEvent(3, "Method item " + std::to_string(code) + " written", now);
  return ok();
}

UlvoModel::Answer UlvoModel::readLamps(ByteView, Clock::time_point now) {
  return ok(Bytes{lampCode(0, now), lampCode(1, now)});
}

UlvoModel::Answer UlvoModel::setLamps(ByteView p, Clock::time_point now) {
  // Both checks come before either lamp is switched, so a refused request changes nothing.
  if (p[0] > 1 || p[1] > 1) return refused(Refusal::OutOfRange);
  if (p[1] == 1 && !w_.fitted) return refused(Refusal::NotAvailable);
  switchLamp(d2_, p[0] == 1, now);
  switchLamp(w_, p[1] == 1, now);
  logEvent(4, std::string("Lamps D2 ") + (p[0] ? "on" : "off") + ", W " + (p[1] ? "on" : "off"), now);
  return ok();
}

UlvoModel::Answer UlvoModel::readWavelength(ByteView, Clock::time_point) {
  Bytes p(2);
  put16(p, 0, wavelength_);
  return ok(std::move(p));
}

UlvoModel::Answer UlvoModel::setWavelength(ByteView p, Clock::time_point now) {
  const std::uint16_t nm = get16(p, 0);
  if (nm < options_.minWavelength || nm > options_.maxWavelength) return refused(Refusal::OutOfRange);
  acquire(now);  // the points taken so far keep the old wavelength
  wavelength_ = nm;
  // This deadline affects the reported state only; points taken meanwhile already use the new
  // wavelength.
  wavelengthUntil_ = now + options_.setWavelength;
  logEvent(5, "Wavelength " + std::to_string(nm) + " nm", now);
  return ok();
}

UlvoModel::Answer UlvoModel::autozero(ByteView, Clock::time_point now) {
  // Tests the stored state, so a caller other than answer() has to refresh first, as setInput()
  // does.
  if (state_ != kReady) return refused(Refusal::NotReady);
  autozeroUntil_ = now + options_.autozero;
  ++autozeros_;
  state_ = computeState(now);
  logEvent(6, "Autozero", now);
  return ok();
}

UlvoModel::Answer UlvoModel::setDigitalOutput(ByteView p, Clock::time_point) {
  // Takes effect at the output only while byte 7 of the in/out item is 1.
  remoteOutput_ = (p[0] & 1) != 0;
  return ok();
}

UlvoModel::Answer UlvoModel::readService(ByteView, Clock::time_point now) {
  return ok(servicePayload(command_, static_cast<std::uint32_t>(lampSeconds(d2_, now)),
                           static_cast<std::uint32_t>(lampSeconds(w_, now))));
}

// ---- discovery -------------------------------------------------------------------------------

void UlvoModel::updateDiscovery() {
  XPortIdentity id;
  id.serial = options_.identity.serial;
  id.deviceText = xportDeviceText(options_.discoveryName);
  // Without its serial-to-Ethernet module the instrument has nothing that could answer.
  applyXPortSetting(xport_, options_.xport ? options_.discoveryAddress : std::string(), options_.discoveryPort,
                    std::move(id));
  // setOption() rejects unknown fault names before storing them; a name without a match counts as
  // no fault here.
  if (xport_) xport_->setFault(xportReplyFaultFromName(options_.discoveryFault).value_or(XPortReplyFault::None));
}

std::uint16_t UlvoModel::discoveryPort() const { return xport_ ? xport_->port() : 0; }

namespace {
// The factory makes a model with default options; settings are applied afterwards through
// setOption().
const ModelRegistration registration{"ulvo", "Ulvo UV-Vis detector: sync-word frames, buffered data, scans, logs",
                                     [] { return std::make_unique<UlvoModel>(); }};
}  // namespace

}  // namespace kvo::sim
