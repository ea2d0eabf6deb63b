/*
 * Simulates a USB HID box that reports two contacts and one analog voltage, either from a script
 * or generated at a fixed period. The signals are computed from the options and the milliseconds
 * since the first reset(), so a late thread still sends the levels that belonged to each report's
 * due time. The first reset() sets time zero and merges the unplug windows into one plan. From
 * then on sendDue() takes reports and unplugs in time order, and stops at an unplug after dropping
 * the link. The next reset() moves the cursors to the new power-on time, on the same timeline.
 */
#include "kvo/sim/hid_box_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "kvo/sim/model_registry.h"
#include "kvo/sim/option_values.h"
#if KVO_SIM_HAVE_HID
#include "kvo/sim/hid_endpoint.h"
#endif

namespace kvo::sim {

namespace hidbox {

namespace {

// From `ms` within the cycle the contact has this level, until the next edge.
struct Edge {
  std::uint64_t ms;
  bool level;
};

// A contact that switches at the edges of one cycle (sorted; the level
// before the first is the last one's) and bounces after each edge: for
// bounceMs it shows the new level and the old one in turns of bounceStepMs.
bool contact(const std::vector<Edge>& edges, std::uint64_t c, const Options& o) {
  // Without edges the contact rests on, which is what pulse() relies on for a length of 0.
  if (edges.empty()) return true;
  std::size_t i = edges.size();
  while (i > 0 && edges[i - 1].ms > c) --i;
  // Still before the first edge: the level carried over from the end of the previous cycle holds,
  // without bounce.
  if (i == 0) return edges.back().level;
  const Edge& edge = edges[i - 1];
  const bool before = i >= 2 ? edges[i - 2].level : edges.back().level;
  const std::uint64_t since = c - edge.ms;
  // With bounceMs 20 and bounceStepMs 5, the new level shows for 0-4 ms, the old one for 5-9, the
  // new for 10-14, the old for 15-19, and from 20 on the contact is settled. The max keeps a step
  // of 0 from dividing by zero.
  if (since < o.bounceMs && (since / std::max<std::uint32_t>(1, o.bounceStepMs)) % 2 == 1) return before;
  return edge.level;
}

// Off for `offMs` from `at`, on otherwise (no edges when offMs is 0).
std::vector<Edge> pulse(std::uint64_t at, std::uint64_t offMs) {
  if (offMs == 0) return {};
  return {{at, false}, {at + offMs, true}};
}

std::uint16_t millivolts(double v) {
  // Clamped before the cast, so a value out of range sticks at the end of the range instead of
  // wrapping round. The bounds are long because lround returns long and clamp wants one type.
  return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
}

// The voltage rests at high, falls to low over rampMs when a fraction starts, and climbs back over
// rampMs when it ends. With high 1000, low 200, ramp 10 and a fraction of 100 ms, it is 600 both 5
// ms after the start and 5 ms after the end.
std::uint16_t collectorAnalog(const Options& o, std::uint64_t c) {
  const double high = o.highMv, low = o.lowMv;
  for (std::uint32_t i = 0; i < o.fractions; ++i) {
    // The index is widened before the multiplication, because thousands of fractions spaced hours
    // apart exceed 32 bits of milliseconds.
    const std::uint64_t s = o.firstFractionAtMs + std::uint64_t(i) * (o.fractionMs + o.fractionGapMs);
    // Starts only grow with i, so no later fraction can have begun either.
    if (c < s) break;
    const double ramp = o.rampMs;
    if (c < s + o.fractionMs) {
      // A ramp of 0 is a plain step to low and must not reach the division.
      const double part = ramp > 0 ? std::min(1.0, double(c - s) / ramp) : 1.0;
      return millivolts(high + (low - high) * part);
    }
    // With a ramp of 0 this range is empty, so the division below never sees a zero. Where a rise
    // outlasts the gap, the earlier fraction is found first and its rise wins over the next one's
    // fall.
    if (c < s + o.fractionMs + o.rampMs) {
      const double part = double(c - s - o.fractionMs) / ramp;
      return millivolts(low + (high - low) * part);
    }
  }
  return millivolts(high);
}

std::uint16_t waveAnalog(const Options& o, std::uint64_t t) {
  // The place within the wave, from 0 up to but not including 1. waveMs must not be 0, which
  // setOption() ensures with its lower bound of 1.
  const double x = double(t % o.waveMs) / o.waveMs;
  const double low = o.lowMv, high = o.highMv;
  switch (o.wave) {
    case Options::Wave::Ramp: return millivolts(low + (high - low) * x);
    case Options::Wave::Sine:
      return millivolts((low + high) / 2 + (high - low) / 2 * std::sin(2 * 3.14159265358979323846 * x));
    case Options::Wave::Triangle: break;
  }
  // Triangle: up in the first half, down in the second. At x = 0.25 and at x = 0.75 it is midway
  // between low and high, and at 0.5 it is at high.
  return millivolts(x < 0.5 ? low + (high - low) * 2 * x : high - (high - low) * (2 * x - 1));
}

}  // namespace

Options presetOptions(Preset preset) {
  Options o;
  o.preset = preset;
  if (preset == Preset::Nerio) {
    o.serial = "NER00001";
  } else {
    o.serial = "RHD00001";
    o.highMv = 1600;
    o.lowMv = 0;
  }
  return o;
}

// Depends on nothing but the options and t. In the Nerio preset all three signals share one cycle
// and so keep their phase; in the other preset each runs on its own period.
Levels levelsAt(const Options& o, std::uint64_t t) {
  Levels l;
  if (o.preset == Preset::Nerio) {
    // setOption() already refuses a cycle of 0; the max covers Options that were filled in
    // directly.
    const std::uint64_t c = t % std::max<std::uint32_t>(1, o.cycleMs);
    l.input1 = contact(pulse(0, o.startPulseMs), c, o);
    l.input2 = contact(pulse(o.recycleAtMs, o.recycleMs), c, o);
    l.analogMv = collectorAnalog(o, c);
  } else {
    auto square = [&](std::uint32_t period) {
      // Off for the first half and on for the rest: a period of 1000 is off for 0-499 and on for
      // 500-999. A period below 2 has no off half, so the input stays on.
      return contact(pulse(0, period / 2), t % std::max<std::uint32_t>(1, period), o);
    };
    l.input1 = square(o.input1PeriodMs);
    l.input2 = square(o.input2PeriodMs);
    l.analogMv = waveAnalog(o, t);
  }
  return l;
}

// Counter and voltage go out high byte first: 1600 mV is 0x06 0x40. The id byte is there even when
// it is 0.
Bytes makeReport(const Options& o, std::uint16_t counter, const Levels& levels, std::uint8_t kind) {
  const std::uint8_t fields[] = {o.reportId,
                                 kind,
                                 static_cast<std::uint8_t>(counter >> 8),
                                 static_cast<std::uint8_t>(counter),
                                 std::uint8_t(levels.input1 ? 1 : 0),
                                 std::uint8_t(levels.input2 ? 1 : 0),
                                 static_cast<std::uint8_t>(levels.analogMv >> 8),
                                 static_cast<std::uint8_t>(levels.analogMv)};
  // A longer report is filled up with zeros and a shorter one is cut: a length of 4 keeps the id,
  // the kind and the counter only.
  Bytes r(o.reportLength, 0);
  std::copy_n(fields, std::min(r.size(), std::size(fields)), r.begin());
  return r;
}

Bytes reportDescriptor(const Options& o) {
  // reportLength counts the id byte, the descriptor does not. The length has to be at least 1 or
  // this wraps; setOption() demands 2.
  const std::size_t count = o.reportLength - 1;
  Bytes d = {0x06, 0x00, 0xFF,  // usage page: vendor 0xFF00
             0x09, 0x01,        // usage 1
             0xA1, 0x01};       // application collection
  // HID reserves id 0, so a box without numbered reports declares no id at all.
  if (o.reportId != 0) d.insert(d.end(), {0x85, o.reportId});
  d.insert(d.end(), {0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08});  // bytes 0-255
  // The count item comes with one data byte (0x95) or with two, low byte first (0x96): a count of
  // 300 becomes 0x96 0x2C 0x01.
  if (count <= 0xFF)
    d.insert(d.end(), {0x95, static_cast<std::uint8_t>(count)});
  else
    d.insert(d.end(), {0x96, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)});
  d.insert(d.end(), {0x09, 0x01, 0x81, 0x02, 0xC0});  // input (data, variable, absolute); end
  return d;
}

}  // namespace hidbox

using namespace hidbox;

namespace {

// Takes the digits with or without "0x", which from_chars would not accept by itself: "0x1A2B" and
// "1A2B" both give 6699. A bare "0x" keeps its prefix and is refused at the x.
std::uint16_t optionHex16(std::string_view model, std::string_view key, std::string_view text) {
  std::string_view digits = text;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
  unsigned v = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
  // The pointer test refuses anything left behind the digits, and four digits at most keep the
  // value within 16 bits, so the cast below loses nothing.
  if (digits.empty() || digits.size() > 4 || ec != std::errc{} || ptr != digits.data() + digits.size())
    throw std::invalid_argument(std::string(model) + ": " + std::string(key) + " needs up to 4 hex digits, got '" +
                                std::string(text) + "'");
  return static_cast<std::uint16_t>(v);
}

// "AT" or "AT+FOR", in ms.
Window optionWindow(std::string_view model, std::string_view key, std::string_view text) {
  const auto plus = text.find('+');
  Window w;
  constexpr long long kMax = ReportScriptLimits::kMaxTimeMs;
  // Without a '+', substr up to npos takes the whole text and forMs stays unset. "5000+200" starts
  // at 5000 and lasts 200 ms; for an unplug, "5000" alone means the box gets no time to come back.
  w.atMs = static_cast<std::uint32_t>(optionNumber(model, key, text.substr(0, plus), 0, kMax));
  if (plus != std::string_view::npos)
    w.forMs = static_cast<std::uint32_t>(optionNumber(model, key, text.substr(plus + 1), 1, kMax));
  return w;
}

}  // namespace

HidBoxModel::HidBoxModel(Preset preset) : HidBoxModel(presetOptions(preset)) {}
HidBoxModel::HidBoxModel(Options options) : options_(std::move(options)) {}

std::string HidBoxModel::name() const { return options_.preset == Preset::Nerio ? "nerio" : "rilohid"; }

// Most keys overwrite their value, but unplug, silence and wrong-kind add one more window each
// time. The unplug windows and the script's unplug lines are read by the first reset() only, so
// they have to be set before it.
void HidBoxModel::setOption(std::string_view key, std::string_view value) {
  const std::string m = name();
  auto num = [&](long long lo, long long hi) { return optionNumber(m, key, value, lo, hi); };
  // The caller picks the lower bound: 1 for lengths that serve as a divisor, 2 for the input
  // periods so that half of one is at least 1 ms.
  auto ms = [&](long long lo) { return static_cast<std::uint32_t>(num(lo, 86'400'000)); };
  Options& o = options_;
  if (key == "vid") o.vendorId = optionHex16(m, key, value);
  else if (key == "pid") o.productId = optionHex16(m, key, value);
  else if (key == "version") o.version = optionHex16(m, key, value);
  else if (key == "product") o.product = optionText(m, key, value, 126);
  else if (key == "manufacturer") o.manufacturer = optionText(m, key, value, 126);
  else if (key == "serial") o.serial = optionText(m, key, value, 126);
  else if (key == "period-ms") o.periodMs = static_cast<std::uint32_t>(num(1, 60000));
  else if (key == "counter-start") o.counterStart = static_cast<std::uint16_t>(num(0, 65535));
  else if (key == "report-length")
    o.reportLength = static_cast<std::size_t>(num(2, ReportScriptLimits::kMaxReportBytes));
  else if (key == "report-id") o.reportId = static_cast<std::uint8_t>(num(0, 255));
  else if (key == "bounce-ms") o.bounceMs = ms(0);
  else if (key == "bounce-step-ms") o.bounceStepMs = static_cast<std::uint32_t>(num(1, 60000));
  else if (key == "high-mv") o.highMv = static_cast<std::uint16_t>(num(0, 65535));
  else if (key == "low-mv") o.lowMv = static_cast<std::uint16_t>(num(0, 65535));
  else if (key == "cycle-ms") o.cycleMs = ms(1);
  else if (key == "start-pulse-ms") o.startPulseMs = ms(0);
  else if (key == "recycle-at-ms") o.recycleAtMs = ms(0);
  else if (key == "recycle-ms") o.recycleMs = ms(0);
  else if (key == "fractions") o.fractions = static_cast<std::uint32_t>(num(0, 10000));
  else if (key == "first-fraction-at-ms") o.firstFractionAtMs = ms(0);
  else if (key == "fraction-ms") o.fractionMs = ms(0);
  else if (key == "fraction-gap-ms") o.fractionGapMs = ms(0);
  else if (key == "ramp-ms") o.rampMs = ms(0);
  else if (key == "input1-period-ms") o.input1PeriodMs = ms(2);
  else if (key == "input2-period-ms") o.input2PeriodMs = ms(2);
  else if (key == "wave-ms") o.waveMs = ms(1);
  else if (key == "wave") {
    if (value == "triangle") o.wave = Options::Wave::Triangle;
    else if (value == "ramp") o.wave = Options::Wave::Ramp;
    else if (value == "sine") o.wave = Options::Wave::Sine;
    else throw std::invalid_argument(m + ": wave takes triangle, ramp or sine, got '" + std::string(value) + "'");
  } else if (key == "unplug") o.unplugs.push_back(optionWindow(m, key, value));
  else if (key == "silence") o.silences.push_back(optionWindow(m, key, value));
  else if (key == "wrong-kind") o.wrongKinds.push_back(optionWindow(m, key, value));
  else if (key == "fault-kind") o.faultKind = static_cast<std::uint8_t>(num(0, 255));
  else if (key == "reports") o.script = loadReportScript(std::string(value));
  else Model::setOption(key, value);
}

// Gives 0 before the start and for any time not after it, so the unsigned result cannot wrap.
std::uint64_t HidBoxModel::msSinceStart(Clock::time_point now) const {
  if (!start_ || now <= *start_) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - *start_).count());
}

// Called at each power-on. Only the first call sets start_ and builds the plan; later ones keep
// both, so script times and unplug windows still count from the same zero.
void HidBoxModel::reset() {
  ++powerOns_;
  if (!start_) {
    start_ = Clock::now();
    powerOnMs_ = 0;
    // The unplug windows of the settings and of the script, by time.
    unplugPlan_ = options_.unplugs;
    if (options_.script) {
      // A flag beside a plain time rather than an optional: the optimiser
      // cannot then mistake the unset time for a read of garbage.
      bool unplugged = false;
      std::uint32_t outAt = 0;
      // Pairs an unplug with the next replug: 1000 and 1500 give a window at 1000 for 500 ms. A
      // second unplug before the replug replaces the first, and a replug without an unplug is
      // passed over. The subtraction needs the lines in time order.
      for (const auto& line : options_.script->lines) {
        if (line.kind == ScriptLine::Kind::Unplug) {
          unplugged = true;
          outAt = line.timeMs;
        }
        if (line.kind == ScriptLine::Kind::Replug && unplugged) {
          unplugPlan_.push_back(hidbox::Window{outAt, line.timeMs - outAt});
          unplugged = false;
        }
      }
      // An unplug that no replug follows becomes a window without an end.
      if (unplugged) unplugPlan_.push_back(hidbox::Window{outAt, std::nullopt});
    }
    // unplugIndex_ only moves forward, so the windows from both sources must be in time order.
    std::stable_sort(unplugPlan_.begin(), unplugPlan_.end(),
                     [](const Window& a, const Window& b) { return a.atMs < b.atMs; });
    return;
  }
  // Powered on again: after the unplug the box asked for, at its end;
  // after any other drop, now. What fell into the gap is lost.
  powerOnMs_ = std::max(powerOnMs_, msSinceStart(Clock::now()));
  // sendDue() may have set powerOnMs_ to the end of an unplug window. If that is 1500 and this
  // call comes at 1498, 1500 stands; after another drop at 4000, the box starts from 4000.
  skipTo(powerOnMs_);
}

// Passes over script lines and unplug windows before t; those at exactly t are still to come.
// Generated reports count from 0 again.
void HidBoxModel::skipTo(std::uint64_t t) {
  ownIndex_ = 0;
  if (options_.script) {
    const auto& lines = options_.script->lines;
    while (scriptIndex_ < lines.size() && lines[scriptIndex_].timeMs < t) ++scriptIndex_;
  }
  while (unplugIndex_ < unplugPlan_.size() && unplugPlan_[unplugIndex_].atMs < t) ++unplugIndex_;
}

void HidBoxModel::onBytes(ByteView, Session&) { ++outputReports_; }

// When the next report is due, without moving any cursor. In a script, lines of other kinds are
// skipped over. Generated reports never run out: power-on at 1500, period 100 and index 3 give
// 1800.
std::optional<std::uint64_t> HidBoxModel::nextOwnReport() const {
  if (options_.script) {
    const auto& lines = options_.script->lines;
    for (std::size_t i = scriptIndex_; i < lines.size(); ++i)
      if (lines[i].kind == ScriptLine::Kind::Report) return lines[i].timeMs;
    return std::nullopt;
  }
  return powerOnMs_ + ownIndex_ * options_.periodMs;
}

std::optional<std::uint64_t> HidBoxModel::nextUnplug() const {
  if (unplugIndex_ < unplugPlan_.size()) return unplugPlan_[unplugIndex_].atMs;
  return std::nullopt;
}

std::optional<HidBoxModel::Event> HidBoxModel::nextEvent() const {
  const auto report = nextOwnReport();
  const auto unplug = nextUnplug();
  // At the same millisecond the unplug goes first, so the report due then is not sent.
  if (unplug && (!report || *unplug <= *report)) return Event{*unplug, Event::What::Unplug};
  if (report) return Event{*report, Event::What::Report};
  return std::nullopt;
}

std::chrono::milliseconds HidBoxModel::tickInterval() const {
  if (!start_ || !nextEvent()) return std::chrono::milliseconds{0};
  return std::chrono::milliseconds{options_.periodMs};
}

// The exact time of the next report or unplug, or none before the first reset() and after the last
// event of a script.
std::optional<Clock::time_point> HidBoxModel::nextTickDue(Clock::time_point) const {
  if (!start_) return std::nullopt;
  if (const auto event = nextEvent()) return at(event->atMs);
  return std::nullopt;
}

// Windows are tested against the time the report was due, not the time it is sent. A silenced
// report reaches neither the observer nor the sent_ count.
void HidBoxModel::send(std::uint64_t t, Bytes report, Session& session) {
  for (const auto& w : options_.silences)
    if (w.contains(t)) return;
  // Byte 1 is where makeReport() puts the kind. Scripted reports are changed in the same way, and
  // a report of one byte has nothing to change.
  for (const auto& w : options_.wrongKinds)
    if (w.contains(t) && report.size() > 1) report[1] = options_.faultKind;
  // Runs after the change above, so the observer sees the bytes as they go out.
  if (observer_) observer_(static_cast<std::uint32_t>(std::min<std::uint64_t>(t, UINT32_MAX)), report);
  session.send(report);
  ++sent_;
}

void HidBoxModel::tick(Session& session) { sendDue(msSinceStart(session.now()), session); }

void HidBoxModel::sendDue(std::uint64_t now, Session& session) {
  if (!start_) return;
  // A thread that stalled catches up, but not with more than the host's
  // queue holds: older reports are lost, as they would be.
  constexpr std::uint64_t kMaxBurst = 128;
  if (!options_.script && now >= powerOnMs_ + kMaxBurst * options_.periodMs) {
    // With power-on at 0, a period of 10 and now at 2000, 201 reports are due, and the index jumps
    // to 73, which leaves 73 to 200, just 128. The condition above makes `behind` at least 129, so
    // the subtraction cannot wrap; the max never steps back to reports already sent.
    const std::uint64_t behind = (now - powerOnMs_) / options_.periodMs + 1;
    ownIndex_ = std::max(ownIndex_, behind - kMaxBurst);
  }
  while (const auto event = nextEvent()) {
    if (event->atMs > now) return;
    if (event->what == Event::What::Unplug) {
      // The index moves on before the link drops, so this window is not met again after the next
      // reset().
      const Window w = unplugPlan_[unplugIndex_++];
      std::optional<Clock::time_point> back;
      if (w.forMs) {
        // Planned ahead for reset(), which starts the box at the window's end even if it is called
        // slightly early.
        powerOnMs_ = std::uint64_t(w.atMs) + *w.forMs;
        back = at(powerOnMs_);
      }
      session.log("box unplugged at " + std::to_string(w.atMs) + " ms" +
                  (w.forMs ? ", back at " + std::to_string(powerOnMs_) + " ms" : std::string()));
      session.dropLink(back);
      return;  // the rest belongs to the next power-on
    }
    if (options_.script) {
      const auto& line = options_.script->lines[scriptIndex_];
      // Moved on before the kind is tested, otherwise a line that is no report would be met again
      // without end.
      ++scriptIndex_;
      if (line.kind != ScriptLine::Kind::Report) continue;
      send(line.timeMs, line.report, session);
    } else {
      const std::uint64_t sinceOn = ownIndex_ * options_.periodMs;
      const std::uint64_t t = powerOnMs_ + sinceOn;
      ++ownIndex_;
      // The counter carries milliseconds since power-on, not a number of reports, and wraps at 16
      // bits: a start of 65500 and 60 ms give 24. Lost reports therefore show as a jump.
      const auto counter = static_cast<std::uint16_t>((options_.counterStart + sinceOn) & 0xFFFF);
      // The levels follow t on the whole timeline, so the wired signals ran on while the box was
      // unplugged.
      send(t, makeReport(options_, counter, levelsAt(options_, t), kReportKind), session);
    }
  }
}

#if KVO_SIM_HAVE_HID
kvo::hid::VirtualDeviceConfig HidBoxModel::deviceConfig() const {
  // Widens character by character, which is right for ASCII text.
  auto wide = [](const std::string& s) { return std::wstring(s.begin(), s.end()); };
  kvo::hid::VirtualDeviceConfig c;
  c.vendorId = options_.vendorId;
  c.productId = options_.productId;
  c.versionNumber = options_.version;
  c.product = wide(options_.product);
  c.manufacturer = wide(options_.manufacturer);
  c.serialNumber = wide(options_.serial);
  // Without the id byte, to agree with the count in reportDescriptor().
  c.inputReportLength = static_cast<std::uint16_t>(options_.reportLength - 1);
  c.reportIds = options_.reportId != 0;
  c.reportDescriptor = reportDescriptor(options_);
  return c;
}

std::unique_ptr<HidEndpoint> startHidBox(std::unique_ptr<Model> model) {
  auto* box = dynamic_cast<HidBoxModel*>(model.get());
  // The cast of a null model is null too, so it ends here as well, with "?" for its name.
  if (!box) throw std::invalid_argument("model '" + (model ? model->name() : std::string("?")) + "' is no USB HID box");
  // Read before the model is moved away, and only once: settings changed later do not alter the
  // device's identity or descriptor.
  const auto config = box->deviceConfig();
  return std::make_unique<HidEndpoint>(std::move(model), config);
}
#endif

namespace {
const ModelRegistration nerioRegistration{
    "nerio", "the USB HID input box wired to a Nerio fraction collector (its run on the inputs)",
    [] { return std::make_unique<HidBoxModel>(Preset::Nerio); }};
const ModelRegistration riloRegistration{"rilohid", "the RiloHID USB HID signal box (two inputs, one analog input)",
                                         [] { return std::make_unique<HidBoxModel>(Preset::RiloHid); }};
}  // namespace

}  // namespace kvo::sim
