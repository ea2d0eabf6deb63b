/*
 * Simulates a UV-Vis detector that answers binary command frames and, once subscribed, sends
 * status, channel and spectrum frames by itself. onBytes feeds the parser, which passes complete
 * frames to handle(), while tick() sends whatever the streams owe by elapsed time. Lamp, preheat
 * and autozero states are not stepped but computed from timestamps; refresh() compares the result
 * with state_ and logs changes, so it has to run before state_ is read. The parameter records stay
 * in their wire layout and are read by byte offset throughout. Setting an option powers the model
 * up again.
 */
#include "kvo/sim/tavra_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>

#include "kvo/sim/model_registry.h"
#include "kvo/sim/discovery.h"

namespace kvo::sim {

using namespace tavra;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

namespace tavra {

Bytes defaultModeRecord() { return {1, 0, 0, 0}; }  // MIDD, lamp turn mode off, normal negative range

// Starting record for the configuration, addressed by the same byte offsets that validConfig
// checks. The values lie within its ranges for speed mode 1 with both lamps fitted; a new default
// should too, or a host that writes back what it has read gets a refusal.
Bytes defaultConfigRecord() {
  Bytes c(kConfigSize, 0);
  // Four groups of 4 bytes: a signed 16-bit offset, then two single bytes.
  for (int k = 0; k < 4; ++k) {
    put16(c, 4 * k, 0);
    c[4 * k + 2] = 6;
    c[4 * k + 3] = static_cast<std::uint8_t>(k);
  }
  put16(c, 16, 10);     // spectrum rate
  put16(c, 18, 10);     // channel rate
  put16(c, 22, 1000);   // time constant, ms
  put16(c, 24, 0);      // preheat, s
  c[26] = 3;            // lamp preset: both
  c[29] = 0;
  c[30] = 4;            // brightness
  c[31] = 1;            // mAU
  c[32] = 2;
  c[33] = 0;
  c[34] = 15;
  c[35] = 2;            // fan: constant speed
  put16(c, 36, 12000);
  put16(c, 38, 4000);
  put16(c, 40, 400);    // illuminator 40.0 degrees
  c[42] = 1;
  c[46] = 1;            // digital output: remote
  put16(c, 48, 1000);
  put16(c, 50, 2000);
  return c;
}

// Each channel takes 12 bytes: sample wavelength and bandwidth, reference wavelength and
// bandwidth, then a 32-bit word at +8 that stays 0 here and that channelSetting reads as a flag.
// The four wavelengths repeat, so channels 4 to 7 start out equal to 0 to 3.
Bytes defaultChannelsRecord() {
  static constexpr std::uint16_t wl[8] = {230, 254, 298, 380, 230, 254, 298, 380};
  Bytes c(kChannelsSize, 0);
  for (int k = 0; k < 8; ++k) {
    put16(c, 12 * k, wl[k]);
    put16(c, 12 * k + 2, 8);
    put16(c, 12 * k + 4, 440);
    put16(c, 12 * k + 6, 50);
  }
  return c;
}

// Wavelength range 200 to 800 nm, sample bandwidth 8, reference 440 with bandwidth 50. With both
// ends included that range asks for 601 points.
Bytes defaultSpectrumRecord() {
  Bytes s(kSpectrumSize, 0);
  put16(s, 0, 200);
  put16(s, 2, 800);
  put16(s, 4, 8);
  put16(s, 6, 440);
  put16(s, 8, 50);
  return s;
}

// The old layout has a single rate: bytes 16-17 (spectrum rate) and 20-21 are left out, and the
// channel rate moves to 16. Everything from 22 on moves down by 4, so the preheat time at 24 lands
// at 20.
Bytes configToOld(ByteView d) {
  Bytes r(kOldConfigSize, 0);
  std::copy_n(d.begin(), 16, r.begin());
  std::copy_n(d.begin() + 18, 2, r.begin() + 16);
  std::copy_n(d.begin() + 22, 34, r.begin() + 18);
  return r;
}

// Reverses configToOld. The single old rate fills both the spectrum and the channel rate, and
// bytes 20-21 come out as 0, so the caller has to supply them from the current record.
Bytes configFromOld(ByteView r) {
  Bytes d(kConfigSize, 0);
  std::copy_n(r.begin(), 16, d.begin());
  std::copy_n(r.begin() + 16, 2, d.begin() + 16);
  std::copy_n(r.begin() + 16, 2, d.begin() + 18);
  std::copy_n(r.begin() + 18, 34, d.begin() + 22);
  return d;
}

// Texts sit back to back in fixed widths of 16, 4, 16 and 8 bytes, which is why setOption limits
// family, model, name and serial to those lengths. The firmware numbers follow at 44, and the
// bytes from 50 on stay 0.
Bytes identificationPayload(const Identity& id) {
  Bytes p(64, 0);
  putText(p, 0, 16, id.family);
  putText(p, 16, 4, id.model);
  putText(p, 20, 16, id.deviceName);
  putText(p, 36, 8, id.serial);
  put16(p, 44, id.firmware);
  put16(p, 46, id.firmwareYear);
  p[48] = id.firmwareMonth;
  p[49] = id.firmwareDay;
  return p;
}

Bytes discoveryPayload(const Identity& id) {
  // The family text is where the host matches its filter ("Pelko").
  return sim::discoveryPayload({"DALVE5", id.mac, id.family, id.model, id.deviceName, id.serial});
}

}  // namespace tavra

namespace {

constexpr std::uint16_t kCmdMask = 0x7FFF;

// Allowed sample rates (Hz) and time constants (ms) by speed mode.
const std::vector<int>& ratesFor(int speed) {
  // Speed 0 is slow and 2 is fast; any other value gets the middle list. validMode lets a host set
  // only 0 to 2.
  static const std::vector<int> slow{1, 5}, fast{1, 2, 5, 10, 20, 50, 100}, midd{1, 2, 5, 10, 20};
  return speed == 0 ? slow : speed == 2 ? fast : midd;
}
const std::vector<int>& timeConstantsFor(int speed) {
  // Selected by speed in the same way as the rates: 10 ms is allowed only in the fast mode, and 50
  // ms in the fast and middle ones.
  static const std::vector<int> slow{200, 500, 1000, 2000, 5000, 10000},
      fast{10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000}, midd{50, 100, 200, 500, 1000, 2000, 5000, 10000};
  return speed == 0 ? slow : speed == 2 ? fast : midd;
}
bool contains(const std::vector<int>& list, int v) { return std::find(list.begin(), list.end(), v) != list.end(); }

// Instrument limits (the capability record answers the same numbers).
constexpr std::uint16_t kWlMin = 190, kWlMax = 900, kBwMin = 1, kBwMaxSample = 50, kBwMaxRef = 100;

// Never returns 0, because sendDue divides by the period. Rate 0 counts as one frame per second,
// 20 Hz gives 50 ms, and a rate above 1000 Hz, which would divide down to 0, gives 1 ms.
std::uint32_t periodFor(std::uint16_t rateHz) { return rateHz == 0 ? 1000 : std::max<std::uint32_t>(1, 1000u / rateHz); }

// The whole text must be the number: for "12ms" from_chars stops at the "m", ptr is not at the
// end, and the value is rejected. Empty text, a leading space and overflow fail too. The limits
// must fit an int, since the result is narrowed to one.
int parseInt(std::string_view key, std::string_view text, long long lo, long long hi) {
  long long v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || v < lo || v > hi)
    throw std::invalid_argument("tavra option " + std::string(key) + " needs a whole number from " +
                                std::to_string(lo) + " to " + std::to_string(hi) + ", got '" + std::string(text) + "'");
  return static_cast<int>(v);
}

std::array<std::uint8_t, 4> parseAddress(std::string_view key, std::string_view text) {
  std::array<std::uint8_t, 4> a{};
  std::size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    // The last part runs to the end of the text, so a fifth part is not ignored: for "1.2.3.4.5"
    // parseInt gets "4.5" and throws. An empty part as in "1..2.3" fails there as well.
    const std::size_t end = i < 3 ? text.find('.', pos) : text.size();
    if (end == std::string_view::npos) throw std::invalid_argument("tavra option " + std::string(key) + " needs A.B.C.D");
    a[i] = static_cast<std::uint8_t>(parseInt(key, text.substr(pos, end - pos), 0, 255));
    pos = end + 1;
  }
  return a;
}

std::string textOption(std::string_view key, std::string_view value, std::size_t width) {
  if (value.size() > width)
    throw std::invalid_argument("tavra option " + std::string(key) + " takes at most " + std::to_string(width) +
                                " characters");
  return std::string(value);
}

// Order is year, month, day, hour, minute, second in UTC. The year counts from 2000: tm_year
// counts from 1900, so 130 becomes 30, and years that do not fit the byte are clamped.
std::array<std::uint8_t, 6> utcDate(std::chrono::system_clock::time_point t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  return {static_cast<std::uint8_t>(std::clamp(tm.tm_year - 100, 0, 255)), static_cast<std::uint8_t>(tm.tm_mon + 1),
          static_cast<std::uint8_t>(tm.tm_mday), static_cast<std::uint8_t>(tm.tm_hour),
          static_cast<std::uint8_t>(tm.tm_min), static_cast<std::uint8_t>(tm.tm_sec)};
}

}  // namespace

TavraModel::TavraModel(Options options) : options_(std::move(options)), parser_(kHostMagic) {
  powerOn(Clock::now());
}

TavraModel::~TavraModel() = default;

// Puts the instrument into its power-on state; the constructor and every successful setOption end
// here. The configuration must be loaded before the lamps, as the lamp preset comes from it.
// Stream subscriptions and half-received frames are left alone, since reset() deals with those.
void TavraModel::powerOn(Clock::time_point now) {
  powerOnAt_ = now;
  mode_ = options_.powerOnMode.empty() ? defaultModeRecord() : options_.powerOnMode;
  config_ = options_.powerOnConfig.empty() ? defaultConfigRecord() : options_.powerOnConfig;
  channels_ = options_.powerOnChannels.empty() ? defaultChannelsRecord() : options_.powerOnChannels;
  spectrum_ = options_.powerOnSpectrum.empty() ? defaultSpectrumRecord() : options_.powerOnSpectrum;
  // A fresh Lamp has a zero switchedAt, by which switchLamp recognises the first switch after
  // power-on.
  d2_ = Lamp{};
  w_ = Lamp{};
  w_.fitted = options_.secondLamp;
  int lamps = options_.powerOnLamps;
  // Bit 0 stands for D2 and bit 1 for W. A negative option leaves the choice to the preset in
  // config byte 26: 2 gives W alone, 3 gives both, and anything else D2 alone.
  if (lamps < 0) {
    const int preset = config_[26];
    lamps = preset == 2 ? 2 : preset == 3 ? 3 : 1;
  }
  switchLamp(d2_, lamps & 1, now);
  switchLamp(w_, (lamps & 2) != 0, now);
  errors_ = warnings_ = 0;
  pendingInjection_ = !options_.errors.empty() || !options_.warnings.empty();
  // The inputs are active low: a set bit means inactive, so both start inactive.
  inputs_ = 0x03;
  remoteOutput_ = false;
  // Equal to now, so computeState does not see an autozero in progress.
  autozeroUntil_ = now;
  channelSeq_ = spectrumSeq_ = statusSent_ = 0;
  channelTimeMs_ = spectrumTimeMs_ = 0;
  errorLog_.clear();
  eventLog_.clear();
  // Earlier history, deterministic, so that hosts have logs to read in chunks.
  for (unsigned i = 0; i < options_.errorLogEntries; ++i) {
    ErrorLogEntry e{};
    e.id = static_cast<std::uint16_t>(i);
    // The day stops at 28 so that it exists in every month.
    e.date = {24, static_cast<std::uint8_t>(1 + i % 12), static_cast<std::uint8_t>(1 + i % 28), 10,
              static_cast<std::uint8_t>(i % 60), static_cast<std::uint8_t>((7 * i) % 60)};
    e.opSeconds = 3600 * i + 17;
    e.opMs = static_cast<std::uint16_t>((37 * i) % 1000);
    e.previousState = kLampsUpdating;
    e.state = i % 3 == 0 ? kLampsOff : kReady;
    e.d2 = e.state == kReady ? kLampOn : kLampOff;
    e.w = e.d2;
    // Entries 4, 9, 14 and so on carry one error bit. The bit number wraps at 36, so entry 39 sets
    // bit 3.
    e.errors = i % 5 == 4 ? (std::uint64_t{1} << (i % 36)) : 0;
    e.flags = i;
    errorLog_.push_back(e);
  }
  for (unsigned i = 0; i < options_.eventLogEntries; ++i)
    eventLog_.push_back({static_cast<std::uint16_t>(i), 1800 * i + 5, static_cast<std::uint16_t>(1 + i % 7),
                         "Operation " + std::to_string(i) + " of the simulated history"});
  // Both states start equal, so the state at power-on makes no error-log entry of its own; the
  // first entry comes when refresh() finds a difference.
  state_ = previousState_ = computeState(now);
  loggedErrors_ = 0;
  // Logged after the history was filled in, because logEvent takes its id from the last entry:
  // with 3 earlier entries, "Power on" gets id 3.
  logEvent(1, "Power on", now);
  updateDiscovery();
}

// Forgets what belongs to one conversation: unfinished input, subscriptions and streams. Lamps,
// parameters and logs stay as they are. Since spectraSubscribed_ is cleared too, the next spectrum
// subscription starts without the extra delay.
void TavraModel::reset() {
  parser_.reset();
  subStatus_ = subSpectra_ = subChannels_ = spectraSubscribed_ = false;
  statusStream_ = channelStream_ = spectrumStream_ = Stream{};
}

std::uint32_t TavraModel::uptimeSeconds(Clock::time_point now) const {
  return static_cast<std::uint32_t>(duration_cast<std::chrono::seconds>(now - powerOnAt_).count());
}

// An unfitted lamp stays off whatever is asked. Asking for the present state changes nothing, so
// warm-up does not start over; the exception is the first call after power-on, which has to set
// switchedAt. wasOn records whether the lamp was lit before, so that lampStatus shows a switch-off
// phase only for a lamp that was.
void TavraModel::switchLamp(Lamp& lamp, bool on, Clock::time_point now) {
  if (!lamp.fitted) on = false;
  if (lamp.on == on && lamp.switchedAt != Clock::time_point{}) return;
  // Has to come before on and switchedAt change, since lampSeconds works out the current lit
  // stretch from both.
  if (lamp.on) lamp.litSeconds = lampSeconds(lamp, now);
  lamp.wasOn = lamp.on;
  lamp.on = on;
  lamp.switchedAt = now;
}

// Takes the same bits as the power-on option, 1 for D2 and 2 for W, and refreshes at once so that
// the state change is logged at this time. Unlike the host's lamp command, it writes no event-log
// entry.
void TavraModel::switchLamps(int flags, Clock::time_point now) {
  switchLamp(d2_, (flags & 1) != 0, now);
  switchLamp(w_, (flags & 2) != 0, now);
  refresh(now);
}

double TavraModel::lampSeconds(const Lamp& lamp, Clock::time_point now) const {
  double s = lamp.litSeconds;
  if (lamp.on) s += std::chrono::duration<double>(now - lamp.switchedAt).count();
  return s;
}

// Worked out from the last switch time alone, so no timer has to fire. With lampInit at 2000 ms, a
// lamp switched on reads kLampInit up to 1999 ms and kLampOn from 2000 ms. Index 0 is D2 and any
// other index is W.
std::uint8_t TavraModel::lampStatus(int index, Clock::time_point now) const {
  const Lamp& lamp = index == 0 ? d2_ : w_;
  if (!lamp.fitted) return kLampOff;
  if (lamp.on) return now - lamp.switchedAt < options_.lampInit ? kLampInit : kLampOn;
  return lamp.wasOn && now - lamp.switchedAt < options_.lampOff ? kLampDeinit : kLampOff;
}

// The order of the tests is the priority. Start-up hides everything else, a lamp in transition
// hides the steady state of the other, and an autozero shows only once preheating is over.
std::uint8_t TavraModel::computeState(Clock::time_point now) const {
  if (now - powerOnAt_ < options_.startup) return kStartingUp;
  const std::uint8_t a = lampStatus(0, now), b = lampStatus(1, now);
  if (a == kLampInit || a == kLampDeinit || b == kLampInit || b == kLampDeinit) return kLampsUpdating;
  if (a == kLampOff && b == kLampOff) return kLampsOff;
  // Preheat counts from the last lamp that came on.
  Clock::time_point litAt{};
  for (const Lamp* l : {&d2_, &w_})
    if (l->on) litAt = std::max(litAt, l->switchedAt + options_.lampInit);
  // At least one lamp is lit by now, so litAt holds the end of its warm-up. With a preheat of 60 s
  // and a lamp that finished warming up 30 s ago, the state is kPreheating. The time is read from
  // the configuration on each call, so a host that lengthens it can bring a ready instrument back
  // to preheating.
  if (now - litAt < std::chrono::seconds(get16(config_, 24))) return kPreheating;
  if (now < autozeroUntil_) return kAutozero;
  return kReady;
}

std::uint8_t TavraModel::deviceState(Clock::time_point now) {
  refresh(now);
  return state_;
}

// Adds the fault error to the latched ones without storing it, so clearing errors_ does not remove
// it while the fault lasts. A code outside 0 to 63 adds nothing, which also keeps the shift within
// range.
std::uint64_t TavraModel::activeErrors() const {
  std::uint64_t e = errors_;
  if (faultErrorActive_ && options_.faultErrorCode >= 0 && options_.faultErrorCode < 64)
    e |= std::uint64_t{1} << options_.faultErrorCode;
  return e;
}

// Brings state_ and the error log up to the given time. Injection comes first, so that an entry
// written in the same pass already shows the new errors. If several transitions passed since the
// last call, only the latest is logged, which is why nextTickDue reports the moments at which they
// happen.
void TavraModel::refresh(Clock::time_point now) {
  if (pendingInjection_ && now - powerOnAt_ >= options_.errorDelay) {
    pendingInjection_ = false;
    for (int code : options_.errors) setError(code, true);
    for (int code : options_.warnings) setWarning(code, true);
  }
  const std::uint8_t s = computeState(now);
  // One entry covers both kinds of change, as logErrorEntry also notes the errors it recorded; the
  // second branch is for errors that change while the state stays. A change in warnings alone
  // writes nothing.
  if (s != state_) {
    previousState_ = state_;
    state_ = s;
    logErrorEntry(now);
  } else if (activeErrors() != loggedErrors_) {
    logErrorEntry(now);
  }
}

// Changes the mask only. The log entry follows at the next refresh().
void TavraModel::setError(int code, bool active) {
  if (code < 0 || code > 63) throw std::invalid_argument("Tavra error codes are 0 to 63");
  const std::uint64_t bit = std::uint64_t{1} << code;
  errors_ = active ? errors_ | bit : errors_ & ~bit;
}

void TavraModel::setWarning(int code, bool active) {
  if (code < 0 || code > 63) throw std::invalid_argument("Tavra warning codes are 0 to 63");
  const std::uint64_t bit = std::uint64_t{1} << code;
  warnings_ = active ? warnings_ | bit : warnings_ & ~bit;
}

// Drives a digital input. Config bytes 44 and 45 hold the actions of inputs 0 and 1: 1 starts an
// autozero, 2 switches the lamps on, 3 switches them off, and other values do nothing.
void TavraModel::setInput(int index, bool active, Clock::time_point now) {
  if (index < 0 || index > 1) throw std::invalid_argument("the Tavra detector has digital inputs 0 and 1");
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << index);
  // A clear bit means active. From 0x03, activating input 1 gives 0x01. Only the change from
  // inactive to active runs the action, so setting an active input again has no effect.
  const bool wasActive = !(inputs_ & bit);
  inputs_ = active ? inputs_ & ~bit : inputs_ | bit;
  if (!active || wasActive) return;
  // The input's configured action runs on its activation.
  switch (config_[44 + index]) {
    case 1: startAutozero(now); break;
    case 2: switchLamp(d2_, true, now); switchLamp(w_, true, now); break;
    case 3: switchLamp(d2_, false, now); switchLamp(w_, false, now); break;
    default: break;
  }
}

// Forces an error code into one channel of the channel frames in place of its value, until it is
// called with an empty optional.
void TavraModel::setPointError(int channel, std::optional<std::uint16_t> code) {
  if (channel < 0 || channel >= static_cast<int>(pointErrors_.size()))
    throw std::invalid_argument("Tavra channels are 0-7 (detector) and 8-9 (math)");
  pointErrors_[static_cast<std::size_t>(channel)] = code;
}

// Config byte 46 chooses what drives the output. The level compared is lastCompared_, which
// channelPayload stores, so without new channel frames the output keeps judging the old value.
bool TavraModel::digitalOutput() const {
  const bool din1 = !(inputs_ & 1), din2 = !(inputs_ & 2);
  const float mau = lastCompared_;  // the thresholds are in mAU too
  const float s1 = static_cast<std::int16_t>(get16(config_, 48)), s2 = static_cast<std::int16_t>(get16(config_, 50));
  switch (config_[46]) {
    case 1: return remoteOutput_;
    case 2: return mau > s1;
    case 3: return mau > s2;
    // Works whichever threshold is the larger: with 2000 and 1000, a level of 1500 is inside the
    // window here and not outside it in the next case.
    case 4: return mau >= std::min(s1, s2) && mau <= std::max(s1, s2);
    case 5: return mau < std::min(s1, s2) || mau > std::max(s1, s2);
    case 6: return din1;
    case 7: return din2;
    // True for warning code 6 or error code 56; the next case is true for any error code from 52
    // up.
    case 8: return (warnings_ >> 6) & 1 || (activeErrors() >> 56) & 1;
    case 9: return (activeErrors() >> 52) != 0;
    default: return false;
  }
}

void TavraModel::startAutozero(Clock::time_point now) {
  // A second autozero while one is running restarts the full duration. state_ changes only at the
  // next refresh().
  autozeroUntil_ = now + options_.autozero;
  ++autozeros_;
  // The zero is taken now: the chromatogram starts again from its beginning.
  channelTimeMs_ = spectrumTimeMs_ = 0;
  logEvent(3, "Autozero", now);
}

// --- logs -------------------------------------------------------------------

void TavraModel::logEvent(std::uint16_t opCode, std::string text, Clock::time_point now) {
  if (eventLog_.size() >= 4096) return;  // the instrument's log memory is full
  const auto id = static_cast<std::uint16_t>(eventLog_.empty() ? 0 : eventLog_.back().id + 1);
  // Operating time goes on after the invented history: 3 earlier events end at 3605 s, and new
  // ones start from 5400 s plus uptime.
  eventLog_.push_back({id, 1800 * options_.eventLogEntries + uptimeSeconds(now), opCode, std::move(text)});
}

void TavraModel::logErrorEntry(Clock::time_point now) {
  // Noted even when the log is full, so that refresh() does not take the same errors for a new
  // change on every call.
  loggedErrors_ = activeErrors();
  if (errorLog_.size() >= 4096) return;
  ErrorLogEntry e{};
  e.id = static_cast<std::uint16_t>(errorLog_.empty() ? 0 : errorLog_.back().id + 1);
  e.date = utcDate(std::chrono::system_clock::now());
  // Continues after the seeded entries: with 2 of them the last is at 3617 s, and live ones start
  // from 7200 s. The date above comes from the system clock instead of the session's.
  e.opSeconds = 3600 * options_.errorLogEntries + uptimeSeconds(now);
  e.opMs = static_cast<std::uint16_t>(duration_cast<milliseconds>(now - powerOnAt_).count() % 1000);
  e.previousState = previousState_;
  e.state = state_;
  e.d2 = lampStatus(0, now);
  e.w = lampStatus(1, now);
  e.errors = activeErrors();
  e.warnings = warnings_;
  errorLog_.push_back(e);
}

// --- input ------------------------------------------------------------------

void TavraModel::onBytes(ByteView data, Session& session) {
  // The parser needs the session's time to judge how long an unfinished frame has been waiting.
  // One call may complete several frames or none.
  const auto now = session.now();
  parser_.feed(data, now, [&](ByteView frame) { handle(frame, session); });
}

// Locates the CRC right behind the payload, using the length at byte 4. A frame too short for
// header and CRC, or one whose stated length reaches past its end, has no such field and gives
// nullopt.
std::optional<ChecksumField> TavraModel::checksumField(ByteView frame) const {
  if (frame.size() < kHeaderSize + kCrcSize) return std::nullopt;
  const std::size_t at = kHeaderSize + get16(frame, 4);
  if (at + kCrcSize > frame.size()) return std::nullopt;
  return ChecksumField{at, kCrcSize, ChecksumField::Encoding::Binary};
}

void TavraModel::reply(Session& session, std::uint16_t code, ByteView payload) {
  // Counted by command code; refuse() counts in the same table, so the numbers include refused
  // commands.
  ++commandCounts_[code];
  session.send(codec_.build(kDeviceMagic, code, payload));
}

// The payload repeats the full command code followed by the reason. In the header the code has its
// top bit masked off and the error bit added, so a host can tell a refusal from a normal reply by
// the frame code.
void TavraModel::refuse(Session& session, std::uint16_t code, TavraRefusal reason) {
  Bytes p(4, 0);
  put16(p, 0, code);
  put16(p, 2, static_cast<std::uint16_t>(reason));
  ++commandCounts_[code];
  session.send(codec_.build(kDeviceMagic, static_cast<std::uint16_t>(kErrorReplyBit | (code & kCmdMask)), p));
}

bool TavraModel::validMode(ByteView m) const { return get16(m, 0) <= 2 && m[2] <= 1 && m[3] <= 2; }

// Checks a whole record against the given mode, because the permitted rates and time constants
// depend on the speed: 100 Hz passes only for speed 2. The record must have the full new layout;
// old-layout writes are converted first.
bool TavraModel::validConfig(ByteView c, ByteView mode) const {
  const int speed = get16(mode, 0);
  for (int k = 0; k < 4; ++k) {
    // Read as signed, so -100 arrives as 65436; an unsigned comparison would reject it.
    const auto offset = static_cast<std::int16_t>(get16(c, 4 * k));
    if (offset < -100 || offset > 500 || c[4 * k + 2] > 6 || c[4 * k + 3] > 9) return false;
  }
  if (!contains(ratesFor(speed), get16(c, 16)) || !contains(ratesFor(speed), get16(c, 18))) return false;
  if (!contains(timeConstantsFor(speed), get16(c, 22)) || get16(c, 24) > 3600) return false;
  if (c[26] > 3 || c[27] > 7 || c[28] > 5 || c[29] > 11 || c[30] > 8 || c[31] > 2 || c[32] > 2 || c[33] > 2 ||
      c[34] > 15 || c[35] > 3 || c[42] > 2 || c[44] > 3 || c[45] > 3 || c[46] > 9 || c[47] > 9)
    return false;
  // Presets 2 and 3 light the W lamp, so they are refused when it is not fitted.
  if (!w_.fitted && (c[26] == 2 || c[26] == 3)) return false;
  if (get16(c, 36) < 6000 || get16(c, 36) > 24000 || get16(c, 38) < 2000 || get16(c, 38) > 10000) return false;
  if (get16(c, 40) < 200 || get16(c, 40) > 600) return false;
  for (std::size_t at : {48u, 50u}) {
    const auto s = static_cast<std::int16_t>(get16(c, at));
    if (s < -100 || s > 4000) return false;
  }
  return true;
}

// All eight channels must pass, or the write is refused as a whole. The word at +8 is not checked,
// and any nonzero value there counts as set.
bool TavraModel::validChannels(ByteView c) const {
  for (int k = 0; k < 8; ++k) {
    const std::size_t at = 12 * static_cast<std::size_t>(k);
    const auto wl = get16(c, at), bw = get16(c, at + 2), rwl = get16(c, at + 4), rbw = get16(c, at + 6);
    if (wl < kWlMin || wl > kWlMax || bw < kBwMin || bw > kBwMaxSample) return false;
    if (rwl < kWlMin || rwl > kWlMax || rbw < kBwMin || rbw > kBwMaxRef) return false;
  }
  return true;
}

// The start must lie below the stop, so a range of a single wavelength is refused.
bool TavraModel::validSpectrum(ByteView s) const {
  const auto start = get16(s, 0), stop = get16(s, 2), bw = get16(s, 4), rwl = get16(s, 6), rbw = get16(s, 8);
  return start >= kWlMin && stop <= kWlMax && start < stop && bw >= kBwMin && bw <= kBwMaxSample && rwl >= kWlMin &&
         rwl <= kWlMax && rbw >= kBwMin && rbw <= kBwMaxRef;
}

// Answers one complete frame. The refresh comes first so that replies and the autozero check see
// the state as of now. Every path through the switch sends exactly one reply or refusal, and a new
// command should keep to that, since refusals are counted and sent by refuse() itself.
void TavraModel::handle(ByteView frame, Session& session) {
  const auto now = session.now();
  refresh(now);
  const std::uint16_t code = frameCode(frame);
  const ByteView p = framePayload(frame);
  // Firmware below 104 uses the shorter configuration record, for reading and writing alike; 104
  // itself already has the new one.
  const bool oldLayout = options_.identity.firmware < 104;
  // Sends the refusal itself when the payload length differs, so a case only has to break.
  auto needs = [&](std::size_t n) {
    if (p.size() == n) return true;
    refuse(session, code, TavraRefusal::BadLength);
    return false;
  };
  switch (code) {
    case kReadIdentification: reply(session, code, identificationPayload(options_.identity)); break;
    case kReadASpec:
    case kReadUSpec: {
      Bytes text(20, 0);
      const std::string& s = code == kReadASpec ? options_.identity.aspec : options_.identity.uspec;
      std::copy_n(s.begin(), std::min<std::size_t>(20, s.size()), text.begin());
      reply(session, code, text);
      break;
    }
    case kWriteUSpec: {
      if (!needs(20)) break;
      const auto end = std::find(p.begin(), p.end(), 0);
      options_.identity.uspec.assign(p.begin(), end);
      logEvent(6, "User text written", now);
      reply(session, code);
      updateDiscovery();
      break;
    }
    case kReadInfoRecord: {
      if (!needs(4)) break;
      const int index = get16(p, 0);
      if (index >= options_.boards) {
        refuse(session, code, TavraRefusal::NotAvailable);
        break;
      }
      static const char* const kBoards[] = {"Main board", "CCD module", "Power supply", "Lamp driver",
                                            "Display", "Comm module"};
      Bytes r(60, 0);
      // The first six boards have names. The boards option may ask for more, and index 7 is then
      // called "Board 7".
      const std::string name = index < 6 ? kBoards[index] : "Board " + std::to_string(index);
      std::copy_n(name.begin(), std::min<std::size_t>(16, name.size()), r.begin());
      const std::string unique = "UN-" + options_.identity.serial + "-" + std::to_string(index);
      std::copy_n(unique.begin(), std::min<std::size_t>(28, unique.size()), r.begin() + 16);
      // Each board gets its own firmware number: with 104 for the instrument, board 2 reports 304.
      put16(r, 44, static_cast<std::uint16_t>(options_.identity.firmware + 100 * index));
      put16(r, 50, static_cast<std::uint16_t>(0x0100 + index));
      reply(session, code, r);
      break;
    }
    case kReadEthernetInfo: {
      if (!options_.ethernet) {
        refuse(session, code, TavraRefusal::NotAvailable);
        break;
      }
      Bytes r(32, 0);
      r[0] = 1;  // link up
      r[1] = 0;  // static address
      std::copy(options_.ip.begin(), options_.ip.end(), r.begin() + 4);
      const std::uint8_t mask[4] = {255, 0, 0, 0};
      std::copy(mask, mask + 4, r.begin() + 8);
      // The gateway shares the first byte of the instrument's address, the only one the mask
      // compares, so both lie in the same network.
      const std::uint8_t gw[4] = {options_.ip[0], 0, 0, 1};
      std::copy(gw, gw + 4, r.begin() + 12);
      std::copy(options_.identity.mac.begin(), options_.identity.mac.end(), r.begin() + 16);
      put16(r, 22, 0x0001);
      reply(session, code, r);
      break;
    }
    case kReadErrorLog:
    case kReadEventLog: {
      if (!needs(4)) break;
      const bool errors = code == kReadErrorLog;
      const std::size_t start = get16(p, 0), size = errors ? errorLog_.size() : eventLog_.size();
      const std::size_t chunk = errors ? 8 : 4, entrySize = errors ? kErrorLogEntrySize : kEventLogEntrySize;
      // Sends the smallest of what was asked for, the chunk limit and what is left. With 10 error
      // entries, a request for 8 from index 8 gets 2. A start at or past the end gets a normal
      // reply with 0 entries, and the ternary also keeps size - start from wrapping.
      const std::size_t n = start < size ? std::min({static_cast<std::size_t>(get16(p, 2)), chunk, size - start}) : 0;
      Bytes r(4 + n * entrySize, 0);
      put16(r, 0, static_cast<std::uint16_t>(start));
      put16(r, 2, static_cast<std::uint16_t>(n));
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = 4 + i * entrySize;
        if (errors) {
          const auto& e = errorLog_[start + i];
          put16(r, at, e.id);
          std::copy(e.date.begin(), e.date.end(), r.begin() + static_cast<std::ptrdiff_t>(at + 2));
          put32(r, at + 8, e.opSeconds);
          put16(r, at + 16, e.opMs);
          r[at + 18] = e.previousState;
          r[at + 19] = e.state;
          r[at + 20] = e.d2;
          r[at + 21] = e.w;
          put64(r, at + 28, e.errors);
          put64(r, at + 36, e.warnings);
          put32(r, at + 44, e.flags);
        } else {
          const auto& e = eventLog_[start + i];
          put16(r, at, e.id);
          put32(r, at + 8, e.opSeconds);
          put16(r, at + 22, e.opCode);
          // Text longer than 164 bytes is cut; shorter text leaves the zeros the buffer was
          // created with.
          std::copy_n(e.text.begin(), std::min<std::size_t>(164, e.text.size()),
                      r.begin() + static_cast<std::ptrdiff_t>(at + 24));
        }
      }
      reply(session, code, r);
      break;
    }
    case kClearErrors:
      errors_ = 0;  // latched errors; a standing fault condition comes back at once
      logEvent(5, "Errors cleared", now);
      reply(session, code);
      break;
    case kKeepAlive:
      ++keepAlives_;
      reply(session, code);
      break;
    case kReadCapabilities: {
      Bytes r(76, 0);
      // Built from the constants that validChannels and validSpectrum use, so the limits a host
      // reads are those its writes are held to.
      const std::uint16_t caps[16] = {kWlMin, kWlMax, kWlMin, kWlMax, kBwMin, kBwMaxSample, kBwMaxRef, kWlMin,
                                      kWlMax, kWlMin, kWlMax, kBwMin, kBwMaxSample, kBwMaxRef, 0, 1023};
      for (int i = 0; i < 16; ++i) put16(r, 2 * static_cast<std::size_t>(i), caps[i]);
      r[60] = w_.fitted;
      r[61] = 1;  // leak sensor
      r[64] = options_.ethernet;
      r[65] = 1;  // display with keyboard
      reply(session, code, r);
      break;
    }
    case kReadSpectrumPars: reply(session, code, spectrum_); break;
    case kReadChannelsPars: reply(session, code, channels_); break;
    case kReadModePars: reply(session, code, mode_); break;
    case kReadConfigPars: reply(session, code, oldLayout ? configToOld(config_) : config_); break;
    case kWriteSpectrumPars:
    case kWriteChannelsPars:
    case kWriteModePars:
    case kWriteConfigPars: {
      // The expected size depends on the command and, for the configuration, on the firmware's
      // layout, so it has to be settled before the payload is touched.
      const std::size_t size = code == kWriteSpectrumPars   ? kSpectrumSize
                               : code == kWriteChannelsPars ? kChannelsSize
                               : code == kWriteModePars     ? kModeSize
                               : oldLayout                  ? kOldConfigSize
                                                            : kConfigSize;
      if (!needs(size)) break;
      Bytes record(p.begin(), p.end());
      if (code == kWriteConfigPars && oldLayout) {
        // Conversion has to precede validation, as validConfig reads the offsets of the new
        // layout.
        record = configFromOld(record);
        put16(record, 20, get16(config_, 20));  // not carried by the old layout
      }
      // Validation works on the copy, so a refused write leaves the stored record as it was.
      const bool ok = code == kWriteSpectrumPars   ? validSpectrum(record)
                      : code == kWriteChannelsPars ? validChannels(record)
                      : code == kWriteModePars     ? validMode(record)
                                                   : validConfig(record, mode_);
      if (!ok) {
        refuse(session, code, TavraRefusal::OutOfRange);
        break;
      }
      (code == kWriteSpectrumPars   ? spectrum_
       : code == kWriteChannelsPars ? channels_
       : code == kWriteModePars     ? mode_
                                    : config_) = std::move(record);
      logEvent(4, "Parameters written", now);
      // Called after the record is stored, because it reads the new rates from config_. Streams
      // whose period stays the same run on undisturbed.
      restartDataStreams(now);
      reply(session, code);
      break;
    }
    case kReadLampStates: {
      Bytes r(4, 0);
      r[0] = lampStatus(0, now);
      r[1] = lampStatus(1, now);
      reply(session, code, r);
      break;
    }
    case kSetLamps: {
      if (!needs(4)) break;
      // Tested before either lamp is switched, so a refused request changes nothing.
      if (p[1] && !w_.fitted) {
        refuse(session, code, TavraRefusal::NotAvailable);
        break;
      }
      switchLamp(d2_, p[0] != 0, now);
      switchLamp(w_, p[1] != 0, now);
      logEvent(2, std::string("Lamps D2 ") + (p[0] ? "on" : "off") + ", W " + (p[1] ? "on" : "off"), now);
      // Logs the change of state at the moment of the command instead of at the next tick.
      refresh(now);
      reply(session, code);
      break;
    }
    case kStartAutozero:
      // Allowed while an autozero is running, which starts it afresh; in every other state but
      // ready it is refused.
      if (state_ != kReady && state_ != kAutozero) {
        refuse(session, code, TavraRefusal::NotReady);
        break;
      }
      startAutozero(now);
      refresh(now);
      reply(session, code);
      break;
    case kWriteSubscription:
      if (!needs(4)) break;
      applySubscription(p[0] != 0, p[1] != 0, p[2] != 0, now);
      subscriptionRequests_.push_back({p[0] != 0, p[1] != 0, p[2] != 0});
      reply(session, code);
      break;
    case kWriteDigitalOutputs:
      if (!needs(4)) break;
      // Only bit 0 counts. The value shows at the output while config byte 46 is 1.
      remoteOutput_ = p[0] & 1;
      reply(session, code);
      break;
    case kReadCalibration: {
      Bytes r(128, 0);
      for (int k = 0; k < 4; ++k) {
        put16(r, 4 * static_cast<std::size_t>(k), static_cast<std::uint16_t>(100 + k));
        put16(r, 4 * static_cast<std::size_t>(k) + 2, static_cast<std::uint16_t>(13100 + k));
      }
      const double reals[6] = {190.0, 900.0, 12.0, 1010.0, 0.7127, 181.4};
      // Six doubles fill bytes 16 to 63 and four floats 64 to 79, so the 32-bit word can start at
      // 80. The serial takes 100 to 107 and the aspec text 108 to 127, the end of the record.
      for (int i = 0; i < 6; ++i) putF64(r, 16 + 8 * static_cast<std::size_t>(i), reals[i]);
      const float floats[4] = {1024.0f, 1.0f, 0.5f, 0.25f};
      for (int i = 0; i < 4; ++i) putF32(r, 64 + 4 * static_cast<std::size_t>(i), floats[i]);
      put32(r, 80, 0x00C0FFEE);
      r[84] = static_cast<std::uint8_t>(-3);
      std::copy_n(options_.identity.serial.begin(), std::min<std::size_t>(8, options_.identity.serial.size()),
                  r.begin() + 100);
      std::copy_n(options_.identity.aspec.begin(), std::min<std::size_t>(20, options_.identity.aspec.size()),
                  r.begin() + 108);
      reply(session, code, r);
      break;
    }
    default: refuse(session, code, TavraRefusal::UnknownCommand); break;
  }
}

// --- device-initiated frames ------------------------------------------------

void TavraModel::applySubscription(bool status, bool spectra, bool channels, Clock::time_point now) {
  // Starts only a stream that is off. A host that repeats its subscription therefore does not
  // disturb a running stream: its start time and count stay, and no frame is sent twice.
  auto start = [&](Stream& s, bool on, std::uint32_t period, milliseconds after) {
    if (on && !s.on) s = Stream{true, now + after, 0, period};
    if (!on) s.on = false;
  };
  start(statusStream_, status, static_cast<std::uint32_t>(options_.statusPeriod.count()), milliseconds(0));
  start(channelStream_, channels, periodFor(get16(config_, 18)), milliseconds(0));
  // The first spectrum subscription after a reset starts at once, and later ones wait for
  // spectraAfter. That is why spectraSubscribed_ is updated only after this call.
  start(spectrumStream_, spectra, periodFor(get16(config_, 16)),
        spectraSubscribed_ ? options_.spectraAfter : milliseconds(0));
  spectraSubscribed_ = spectraSubscribed_ || spectra;
  subStatus_ = status;
  subSpectra_ = spectra;
  subChannels_ = channels;
}

void TavraModel::restartDataStreams(Clock::time_point now) {
  // A new rate takes effect from now; the frames already sent stay counted.
  for (auto [stream, rate] : {std::pair{&channelStream_, get16(config_, 18)}, std::pair{&spectrumStream_, get16(config_, 16)}}) {
    const std::uint32_t period = periodFor(rate);
    // sent goes back to 0 because due frames are counted from start; keeping the old count against
    // a new start would hold the stream back until the count was reached again. The sequence
    // number and the signal time are separate and run on.
    if (stream->on && stream->periodMs != period) *stream = Stream{true, now, 0, period};
  }
}

void TavraModel::standStill(std::chrono::milliseconds duration) {
  // Every frame not sent yet comes `duration` later; the numbers go on.
  for (Stream* s : {&statusStream_, &channelStream_, &spectrumStream_})
    if (s->on) s->start += duration;
}

// 5 ms while a stream runs or configured errors still wait for their delay, otherwise 0.
std::chrono::milliseconds TavraModel::tickInterval() const {
  const bool timed = pendingInjection_;
  return statusStream_.on || channelStream_.on || spectrumStream_.on || timed ? milliseconds(5) : milliseconds(0);
}

void TavraModel::tick(Session& session) { sendDue(session, session.now()); }

// Finds the earliest moment at which tick() has something to do, or nullopt if there is none.
// Overdue frames give a time in the past, meaning at once. Its due times must match the counting
// in sendDue, or frames go out late or ticks find nothing to send.
std::optional<Clock::time_point> TavraModel::nextTickDue(Clock::time_point now) const {
  std::optional<Clock::time_point> next;
  auto consider = [&](Clock::time_point when) {
    if (!next || when < *next) next = when;
  };
  // Frame k of a data stream is due k periods after its start, the status
  // stream's first at the start (as sendDue counts them).
  auto stream = [&](const Stream& s, bool firstAtStart) {
    // With a 100 ms period and 3 frames sent, the next data frame is due 400 ms after the start
    // and the next status frame 300 ms after it.
    if (s.on) consider(s.start + milliseconds((s.sent + (firstAtStart ? 0 : 1)) * s.periodMs));
  };
  stream(channelStream_, false);
  stream(spectrumStream_, false);
  stream(statusStream_, true);
  if (pendingInjection_) consider(powerOnAt_ + options_.errorDelay);
  // State changes go into the error log with the time they happened.
  auto change = [&](Clock::time_point when) {
    // Past changes are skipped; unlike an unsent frame they never go away, and would keep the
    // result in the past for good.
    if (when > now) consider(when);
  };
  change(powerOnAt_ + options_.startup);
  Clock::time_point litAt{};
  for (const Lamp* l : {&d2_, &w_}) {
    // The moments at which lampStatus moves from warming up to on, or from switching off to off.
    change(l->switchedAt + (l->on ? options_.lampInit : options_.lampOff));
    if (l->on) litAt = std::max(litAt, l->switchedAt + options_.lampInit);
  }
  change(litAt + std::chrono::seconds(get16(config_, 24)));
  change(autozeroUntil_);
  return next;
}

void TavraModel::sendDue(Session& session, Clock::time_point now) {
  refresh(now);
  // Status frames from the moment of subscription, data frames one period
  // after it (a sample needs its period); a stalled thread catches up, so the
  // number of frames follows the instrument's clock exactly.
  auto due = [&](const Stream& s, bool first) -> std::uint64_t {
    if (!s.on || now < s.start) return 0;
    // Whole periods elapsed: 250 ms at a period of 100 ms makes 2 data frames due, and 3 status
    // frames because the first one goes out at the start.
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(now - s.start).count()) / s.periodMs + (first ? 1 : 0);
  };
  // Limits what one call sends per stream after a long stall. The rest stays due, since sent
  // counts only the frames handled, and goes out on later calls.
  constexpr std::uint64_t kBurst = 1000;
  for (std::uint64_t n = 0; n < kBurst && channelStream_.sent < due(channelStream_, false); ++n) {
    ++channelStream_.sent;
    if (channelFrames_.size() == kChannelFrameLog) channelFrames_.pop_front();
    // Recorded before channelPayload() runs, because that advances both the sequence number and
    // the signal time. sent is already raised, so the third frame gets start plus 3 periods as its
    // due time.
    channelFrames_.push_back({channelSeq_, channelTimeMs_,
                              channelStream_.start + milliseconds(channelStream_.sent * channelStream_.periodMs)});
    session.send(codec_.build(kDeviceMagic, kChannelFrame, channelPayload()));
  }
  for (std::uint64_t n = 0; n < kBurst && spectrumStream_.sent < due(spectrumStream_, false); ++n) {
    ++spectrumStream_.sent;
    // An empty payload means there is no spectrum to send. The frame still counts as sent,
    // otherwise it would stay due and be tried over and over.
    const Bytes payload = spectrumPayload();
    if (!payload.empty()) session.send(codec_.build(kDeviceMagic, kSpectrumFrame, payload));
  }
  // Status goes last, so its digital output is judged by the channel values just sent.
  for (std::uint64_t n = 0; n < kBurst && statusStream_.sent < due(statusStream_, true); ++n) {
    ++statusStream_.sent;
    session.send(codec_.build(kDeviceMagic, kStatusFrame, statusPayload(now, session)));
  }
}

// Picks the sample wavelength, the reference wavelength and the flag out of the 12-byte channel
// entry, passing over the bandwidths at +2 and +6.
tavra::ChannelSetting TavraModel::channelSetting(int k) const {
  const std::size_t at = 12 * static_cast<std::size_t>(k);
  return {get16(channels_, at), get16(channels_, at + 4), get32(channels_, at + 8) != 0};
}

std::array<float, 8> TavraModel::channelValues(double seconds) const {
  std::array<float, 8> v{};
  for (int k = 0; k < 8; ++k) v[static_cast<std::size_t>(k)] = channelValue(channelSetting(k), seconds);
  return v;
}

// Builds the next channel frame and moves the sequence number and signal time on, so each call
// stands for one sample. The time is read before it advances: after an autozero the first frame is
// at 0 s and the second, at 10 Hz, at 0.1 s.
Bytes TavraModel::channelPayload() {
  const std::uint32_t period = channelStream_.periodMs;
  const double seconds = static_cast<double>(channelTimeMs_) / 1000.0;
  channelTimeMs_ += period;
  Bytes p(kChannelPayload, 0);
  put32(p, 0, channelSeq_++);
  put16(p, 4, static_cast<std::uint16_t>(period));
  for (int k = 0; k < 8; ++k) put16(p, 8 + 2 * static_cast<std::size_t>(k), channelSetting(k).sampleNm);
  p[24] = config_[27];
  p[25] = config_[28];
  const auto values = channelValues(seconds);
  // An empty entry means that the math function gave no result; the eight measured channels always
  // have one.
  std::array<std::optional<float>, 10> out{};
  for (std::size_t k = 0; k < 8; ++k) out[k] = values[k];
  out[8] = mathValue1(config_[27], values);
  out[9] = mathValue2(config_[28], values);
  // Channels 0 to 7 take bytes 28 to 59 and the two math channels 60 to 67. A forced point error
  // wins over the value. A missing math result is sent as an error code: unknown function for the
  // first math channel or a second function above 5, division otherwise.
  for (std::size_t k = 0; k < 10; ++k) {
    const std::size_t at = k < 8 ? 28 + 4 * k : 60 + 4 * (k - 8);
    if (pointErrors_[k]) put32(p, at, pointErrorBits(*pointErrors_[k]));
    else if (out[k]) putF32(p, at, *out[k]);
    else put32(p, at, pointErrorBits(k == 8 || config_[28] > 5 ? kPointErrorUnknownFunction : kPointErrorDivision));
  }
  // Config byte 47 names the channel that digitalOutput() compares, with 8 and 9 for the math
  // channels. It gets the computed value even if a point error was sent in its place, and a math
  // channel without a result leaves the previous value standing.
  const std::uint8_t compared = config_[47];
  if (compared < 8) lastCompared_ = values[compared];
  else if (out[compared]) lastCompared_ = *out[compared];
  return p;
}

Bytes TavraModel::spectrumPayload() {
  const std::uint32_t period = spectrumStream_.periodMs;
  const double seconds = static_cast<double>(spectrumTimeMs_) / 1000.0;
  // Advances even if no frame comes out of this call, so the signal keeps pace with the stream;
  // the sequence number counts only spectra that were built.
  spectrumTimeMs_ += period;
  const std::uint16_t start = get16(spectrum_, 0), stop = get16(spectrum_, 2);
  if (stop < start) return {};
  // One point per nanometre with both ends included, so 200 to 800 gives 601, up to the limit of
  // the frame.
  const std::size_t n = std::min<std::size_t>(stop - start + 1u, kMaxSpectrumPoints);
  const bool milli = options_.spectrumUnitMode >= 4;
  Bytes p(16 + 4 * n, 0);
  put32(p, 0, spectrumSeq_++);
  put16(p, 4, static_cast<std::uint16_t>(period));
  p[6] = options_.spectrumUnitMode;
  putF32(p, 8, static_cast<float>(start));
  // The wavelength of the last point sent, which lies below the requested stop when the number of
  // points was cut.
  putF32(p, 12, static_cast<float>(start + n - 1));
  for (std::size_t i = 0; i < n; ++i) {
    // mAU on the wire; unit mode 4 and above carries thousandths of them.
    const double mau = absorbanceMau(static_cast<double>(start + i), seconds);
    putF32(p, 16 + 4 * i, static_cast<float>(milli ? mau * 1000.0 : mau));
  }
  return p;
}

Bytes TavraModel::statusPayload(Clock::time_point now, Session& session) {
  // The session's fault condition is picked up here, and the refresh after it puts a change into
  // the log and into this same frame.
  faultErrorActive_ = session.instrumentError();
  refresh(now);
  Bytes p(kStatusPayload, 0);
  p[0] = static_cast<std::uint8_t>(page_);
  p[1] = state_;
  p[2] = previousState_;
  p[3] = lampStatus(0, now);
  p[4] = lampStatus(1, now);
  p[6] = inputs_;
  p[7] = digitalOutput() ? 1 : 0;
  p[8] = subStatus_;
  p[9] = subSpectra_;
  p[10] = subChannels_;
  put64(p, 12, activeErrors());
  put64(p, 20, warnings_);
  put32(p, 28, static_cast<std::uint32_t>(eventLog_.size()));
  put32(p, 32, now < autozeroUntil_ ? 1u : 0u);
  // A frame carries one of eight 32-byte pages, in turn, so a host needs eight frames in a row to
  // see them all.
  const Bytes page = pagePayload(page_, now);
  std::copy(page.begin(), page.end(), p.begin() + 40);
  page_ = (page_ + 1) % 8;
  ++statusSent_;
  return p;
}

// Builds one page of simulated housekeeping values. The buffer holds 32 bytes, so reals() may be
// given at most eight floats.
Bytes TavraModel::pagePayload(int page, Clock::time_point now) const {
  Bytes g(32, 0);
  // True only once warm-up is over, so voltages and light levels still read as off while a lamp is
  // starting.
  const bool d2 = lampStatus(0, now) == kLampOn, w = lampStatus(1, now) == kLampOn;
  auto reals = [&](std::initializer_list<float> values) {
    std::size_t at = 0;
    for (float v : values) putF32(g, at, v), at += 4;
  };
  // Ages carry a long history so that hours show on the host's report.
  const std::uint32_t up = uptimeSeconds(now);
  // A time asked for before the lamp's last switch (the host's clock and
  // ours differ) makes a negative lamp time: a lamp has none, and a counter
  // that cannot hold it stays full rather than wrap.
  auto wholeSeconds = [](double seconds) {
    return static_cast<std::uint32_t>(std::clamp(seconds, 0.0, double(std::numeric_limits<std::uint32_t>::max())));
  };
  const std::uint32_t d2Seconds = wholeSeconds(lampSeconds(d2_, now));
  const std::uint32_t wSeconds = wholeSeconds(lampSeconds(w_, now));
  switch (page) {
    case 0: {
      const auto date = utcDate(std::chrono::system_clock::now());
      // utcDate gives the year first; the page wants the second first, so the order is reversed.
      g[0] = date[5], g[1] = date[4], g[2] = date[3], g[3] = date[2], g[4] = date[1], g[5] = date[0];
      put32(g, 8, up);
      put32(g, 12, d2Seconds);
      put32(g, 16, wSeconds);
      put32(g, 20, 3600u * options_.ageHours + up);
      put32(g, 24, 3600u * 512 + d2Seconds);
      put32(g, 28, 3600u * 230 + wSeconds);
      break;
    }
    case 1: {
      // The same D2 total as in page 0 at byte 24, so the base of 512 hours has to be changed in
      // both places.
      put32(g, 0, 3600u * 512 + d2Seconds);
      g[4] = 12;
      g[5] = 145;
      // Fan mode 2 reports the speed set in the configuration, 0 reports standstill, and the
      // others a fixed 3000.
      const std::uint16_t rpm = config_[35] == 2 ? get16(config_, 38) : config_[35] == 0 ? 0 : 3000;
      for (std::size_t f = 0; f < 4; ++f) put16(g, 12 + 2 * f, rpm);
      break;
    }
    case 2: reals({5.01f, -2.40f, 4.20f, 10.0f, 30.0f, 1.21f, analogInput_, 5.0f}); break;
    // The configuration holds tenths of a degree, so 400 is reported as 40.0.
    case 3: reals({5.0f, 0.05f, 35.0f, get16(config_, 40) / 10.0f, 25.0f, 40.0f, 0.5f, 25.0f}); break;
    case 4: reals({12.0f, -12.0f, 5.0f, d2 ? 0.0f : 2.5f, d2 ? 85.0f : 0.0f, w ? 6.0f : 0.0f, 12.0f, d2 ? 0.3f : 0.0f}); break;
    case 5: reals({w ? 0.8f : 0.0f, 0.2f}); break;
    case 6:
    case 7:
      // Falls by 2 per position, from 80 to 66 on page 6 and from 70 to 56 on page 7, and is 0
      // throughout when neither lamp is lit.
      for (std::size_t k = 0; k < 8; ++k)
        putF32(g, 4 * k, (d2 || w) ? (page == 6 ? 80.0f : 70.0f) - 2.0f * static_cast<float>(k) : 0.0f);
      break;
    default: break;
  }
  return g;
}

// --- options ----------------------------------------------------------------

void TavraModel::setOption(std::string_view key, std::string_view value) {
  // An accepted option ends in powerOn(), so lamps, logs and parameters return to their power-on
  // values; options belong before a run, not into it. A bad value throws before that and leaves
  // the running instrument alone. "error" and "warning" add to their lists, while the other keys
  // handled here replace the earlier value.
  auto& id = options_.identity;
  auto ms = [&](std::chrono::milliseconds& out) { out = milliseconds(parseInt(key, value, 0, 3'600'000)); };
  auto flag = [&] { return parseInt(key, value, 0, 1) != 0; };
  if (key == "family") {
    id.family = textOption(key, value, 16);
  } else if (key == "model") {
    id.model = textOption(key, value, 4);
  } else if (key == "name") {
    id.deviceName = textOption(key, value, 16);
  } else if (key == "serial") {
    id.serial = textOption(key, value, 8);
  } else if (key == "aspec") {
    id.aspec = textOption(key, value, 20);
  } else if (key == "uspec") {
    id.uspec = textOption(key, value, 20);
  } else if (key == "firmware") {
    id.firmware = static_cast<std::uint16_t>(parseInt(key, value, 0, 65535));
  } else if (key == "second-lamp") {
    options_.secondLamp = flag();
  } else if (key == "ethernet") {
    options_.ethernet = flag();
  } else if (key == "boards") {
    options_.boards = parseInt(key, value, 0, 1000);
  } else if (key == "status-ms") {
    options_.statusPeriod = milliseconds(parseInt(key, value, 10, 60'000));
  } else if (key == "lamp-init-ms") {
    ms(options_.lampInit);
  } else if (key == "lamp-off-ms") {
    ms(options_.lampOff);
  } else if (key == "autozero-ms") {
    ms(options_.autozero);
  } else if (key == "startup-ms") {
    ms(options_.startup);
  } else if (key == "lamps") {
    // -1 leaves the choice to the lamp preset in the configuration, while the other values are the
    // lamp bits themselves.
    options_.powerOnLamps = value == "preset" ? -1 : value == "off" ? 0 : value == "d2" ? 1 : value == "w" ? 2
                          : value == "both"  ? 3
                                             : throw std::invalid_argument("tavra option lamps: preset, off, d2, w or both");
  } else if (key == "error") {
    options_.errors.push_back(parseInt(key, value, 0, 63));
  } else if (key == "warning") {
    options_.warnings.push_back(parseInt(key, value, 0, 63));
  } else if (key == "error-after-ms") {
    ms(options_.errorDelay);
  } else if (key == "fault-error") {
    options_.faultErrorCode = parseInt(key, value, 0, 63);
  } else if (key == "spectra-after-ms") {
    ms(options_.spectraAfter);
  } else if (key == "spectrum-unit-mode") {
    options_.spectrumUnitMode = static_cast<std::uint8_t>(parseInt(key, value, 0, 255));
  } else if (key == "error-log") {
    options_.errorLogEntries = static_cast<unsigned>(parseInt(key, value, 0, 4000));
  } else if (key == "event-log") {
    options_.eventLogEntries = static_cast<unsigned>(parseInt(key, value, 0, 4000));
  } else if (key == "ip") {
    options_.ip = parseAddress(key, value);
  } else if (key == "discovery") {
    // Parsed only to check the form and the first byte; the text is stored as given.
    const auto a = parseAddress(key, value);
    if (a[0] != 127) throw std::invalid_argument("tavra option discovery takes a 127.0.0.0/8 address");
    options_.discoveryAddress = std::string(value);
  } else if (key == "discovery-port") {
    options_.discoveryPort = static_cast<std::uint16_t>(parseInt(key, value, 0, 65535));
  } else {
    Model::setOption(key, value);
  }
  // Settings describe the instrument as it powers up.
  powerOn(Clock::now());
}

// --- discovery --------------------------------------------------------------

void TavraModel::updateDiscovery() {
  // Runs at every power-on as well as after a user text is written, so a changed address, port or
  // identity option reaches the responder.
  applyDiscoverySetting(discovery_, options_.discoveryAddress, options_.discoveryPort,
                        discoveryPayload(options_.identity));
}

// 0 stands for no responder. Otherwise it is the port really bound, which matters when the option
// asked for port 0.
std::uint16_t TavraModel::discoveryPort() const { return discovery_ ? discovery_->port() : 0; }

namespace {
const ModelRegistration registration{"tavra", "Tavra UV-Vis detector: binary frames, status/data/spectrum streams",
                                     [] { return std::make_unique<TavraModel>(); }};
}  // namespace

}  // namespace kvo::sim
