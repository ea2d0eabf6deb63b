/*
 * Simulates a diode-array detector that speaks ASCII lines and can stream spectra. Incoming bytes
 * are split into lines, and answer() finds the handler for each by its three letters. tick() sends
 * the stream lines that have fallen due since the last call. Both entry points store the session
 * time in now_ first, because the handlers, the lamp and the stream clock work from it. Window,
 * step and lamp state are shared, so a command changes the stream from its next line on.
 */
#include "kvo/sim/orvexdad_model.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "kvo/sim/ascii_instrument.h"
#include "kvo/sim/model_registry.h"
#include "kvo/sim/tavra_signals.h"

namespace kvo::sim {

namespace orvexdad {

// Any model letter other than 'I' gets the range up to 800 nm.
std::pair<int, int> wavelengthRange(char model) { return {kFirstNm, model == 'I' ? 400 : 800}; }

std::string checkSum24(std::string_view samples) { return ascii::hexByteSum(samples, 6); }

double absorbanceMau(double nm, double seconds) { return 1000.0 * tavra::absorbanceAu(nm, seconds); }

// Packs whole mAU into 16 bits: magnitude in bits 0-12, sign in bit 13, limit flag in bits 14-15
// (1 above, 2 below). So -5.4 rounds to -5 and gives 0x2005, 9000 gives 0x5FFF and -9000 gives
// 0xBFFF.
std::uint16_t sampleWord(double mau) {
  constexpr long kLimit = 0x1FFF;
  const long v = std::lround(mau);
  const unsigned flag = v > kLimit ? 1u : v < -kLimit ? 2u : 0u;
  const auto magnitude = static_cast<unsigned>(std::min(std::labs(v), kLimit));
  return static_cast<std::uint16_t>(magnitude | (v < 0 ? 1u << 13 : 0u) | flag << 14);
}

}  // namespace orvexdad

namespace {

using ascii::format;
using ascii::wholeNumber;

}  // namespace

struct OrvexDadModel::Command {
  const char* letters;  // two command letters and the access letter
  Handler handler;
};

// The instrument's command set; every other request is unknown ("???ERR").
const OrvexDadModel::Command OrvexDadModel::kCommands[] = {
    {"DTr", &OrvexDadModel::readDeviceType}, {"MDr", &OrvexDadModel::readModel},
    {"SNr", &OrvexDadModel::readSerial},     {"SWr", &OrvexDadModel::readFirmware},
    {"LLr", &OrvexDadModel::readLampHours},  {"STr", &OrvexDadModel::readStatus},
    {"CRr", &OrvexDadModel::readReport},     {"LPw", &OrvexDadModel::writeLamp},
    {"ZRw", &OrvexDadModel::autozero},       {"WSw", &OrvexDadModel::writeWindow},
    {"HFw", &OrvexDadModel::writeStep},      {"SAs", &OrvexDadModel::startStream},
    {"SAu", &OrvexDadModel::stopStream},     {"SAr", &OrvexDadModel::scanAbsorbance},
    {"SIr", &OrvexDadModel::scanIntensity},
};

// window_ is initialised from range_ and range_ from options_, so the class must declare them in
// this order.
OrvexDadModel::OrvexDadModel(orvexdad::Options options)
    : options_(std::move(options)),
      range_(orvexdad::wavelengthRange(options_.model)),
      window_(range_) {
  lamp_.setLampAtPowerOn(options_.lampOnAtPowerOn);
  lamp_.setFaultBit(options_.faultError);
}

// Ends what belongs to one session only. Lamp, window, step and the autozero count stay as the
// last host left them.
void OrvexDadModel::reset() {
  framer_.reset();
  stream_.on = false;
  inputs_.onSessionStart();
}

// ---- state ------------------------------------------------------------------------------------------

int OrvexDadModel::state() const {
  const int phase = lamp_.phase(now_);
  // Streaming shows as state 9 only in lamp phase 2; in other phases the lamp's phase is reported
  // even while the stream runs.
  return phase == 2 && stream_.on ? 9 : phase;
}

std::string OrvexDadModel::trailer(int errorBytes) const { return lamp_.statusDigits(state(), errorBytes); }

// ---- the link -----------------------------------------------------------------------------------------

void OrvexDadModel::sendLine(Session& session, const std::string& line) { session.send(line + "\n"); }

void OrvexDadModel::onBytes(ByteView data, Session& session) {
  // The handlers take no time argument, so now_ must be current before the first line is answered.
  now_ = session.now();
  for (const std::string& line : framer_.feed(data)) {
    // Asked once per answer, so the fault log counts the answers it shaped.
    lamp_.setFaultActive(session.instrumentError());
    sendLine(session, answer(line, now_));
  }
}

void OrvexDadModel::tick(Session& session) {
  now_ = session.now();
  inputs_.drive(session);
  emitStream(session);
}

// stream_.due counts the periods already handled, and a line falls due at the end of its period.
// With 200 ms lines and three handled, the next tick is 800 ms after the start. Pending inputs ask
// for a tick at once.
std::optional<Clock::time_point> OrvexDadModel::nextTickDue(Clock::time_point now) const {
  if (inputs_.pending()) return now;
  if (stream_.on) return stream_.start + linePeriod() * static_cast<std::int64_t>(stream_.due + 1);
  return std::nullopt;
}

// The signal's time is counted in lines, not read from the clock. The + 1 gives the first line one
// full period: at 200 ms with four lines gone, the next is measured at 1.0 s.
double OrvexDadModel::signalSeconds() const {
  return static_cast<double>(linesSinceSignalStart_ + 1) * std::chrono::duration<double>(linePeriod()).count();
}

// Catches up when ticks come late: 1050 ms after the start at 200 ms a line, five periods are
// complete, and those not yet handled go out in this one call. The unfinished period waits for a
// later tick.
void OrvexDadModel::emitStream(Session& session) {
  if (!stream_.on || now_ < stream_.start) return;
  const auto due = static_cast<std::uint64_t>((now_ - stream_.start) / linePeriod());
  for (; stream_.due < due; ++stream_.due) {
    // The instrument measures on while a stalled line is lost on the wire.
    const double seconds = signalSeconds();
    // Advanced before the stall check, so that the signal has moved on when a stalled stream is
    // revived.
    ++linesSinceSignalStart_;
    // A stallAfter of 0 turns stalling off. With 10, ten lines go out and the count then stands
    // still, so the stream stays silent until startStream() sets it back to 0.
    if (options_.stallAfter > 0 && linesSinceStart_ >= static_cast<std::uint64_t>(options_.stallAfter)) continue;
    ++linesSinceStart_;
    lamp_.setFaultActive(session.instrumentError());
    // The overlong line goes out ahead of the regular one and does not replace it.
    if (options_.overlong > 0) sendLine(session, overlongLine());
    sendLine(session, streamLine(seconds));
    // The first day's lines at five a second: a log that stays bounded.
    if (sent_.size() < 432000) sent_.push_back({now_, seconds});
  }
}

std::string OrvexDadModel::streamLine(double seconds) const {
  const int first = window_.first;
  // Both ends count, and a step that does not divide the window stops short of its end: 210 to 400
  // nm in steps of 4 gives 190 / 4 + 1 = 48 samples, the last at 398 nm.
  const int n = (window_.second - first) / step_ + 1;
  std::string samples;
  samples.reserve(static_cast<std::size_t>(n) * 4);
  for (int j = 0; j < n; ++j)
    samples += format("%04X", orvexdad::sampleWord(orvexdad::absorbanceMau(first + j * step_, seconds)));
  // Start, step and count go out in hex, so 48 samples from 210 nm in steps of 4 begin with
  // "SAsX0D2S4N030Z4:". The sum covers the sample digits only, not this head or the trailer.
  return format("SAsX%03XS%XN%03XZ4:", first, step_, n) + samples + ":" + orvexdad::checkSum24(samples) +
         trailer(options_.errorBytes);
}

// Well-formed but for its size; every sample at the limit, so a value taken
// from it stands out.
std::string OrvexDadModel::overlongLine() const {
  std::string samples;
  for (int j = 0; j < options_.overlong; ++j) samples += "1FFF";
  return format("SAsX%03XS%XN%03XZ4:", window_.first, step_, options_.overlong) + samples + ":" +
         orvexdad::checkSum24(samples) + trailer(options_.errorBytes);
}

// Lines with a sum carry it behind their last ":" (no sample contains one).
std::optional<ChecksumField> OrvexDadModel::checksumField(ByteView frame) const {
  const std::string line = asString(frame);
  for (const char* prefix : {"SAs", "SAr", "SIr"}) {
    if (line.rfind(prefix, 0) != 0) continue;
    const auto colon = line.rfind(':');
    // The field is reported only if all six digits fit behind the colon. A refusal such as
    // "SArERR" has the prefix but no colon, so it carries no sum.
    if (colon == std::string::npos || colon + 1 + 6 > line.size()) return std::nullopt;
    return ChecksumField{colon + 1, 6, ChecksumField::Encoding::HexAscii};
  }
  return std::nullopt;
}

// ---- commands -----------------------------------------------------------------------------------------

std::string OrvexDadModel::answer(const std::string& request, Clock::time_point now) {
  // Set here as well, so that a caller who comes in without onBytes() also gets handlers that see
  // the right time.
  now_ = now;
  const std::optional<std::string_view> letters = ascii::requestLetters(request);
  if (letters) ++requestCounts_[std::string(*letters)];
  // A request refused by setting is still counted above, but its handler never runs, so the
  // instrument's state does not change.
  if (letters && !options_.refused.empty() && *letters == options_.refused) return std::string(*letters) + "ERR";
  return ascii::answerFromTable(kCommands, request,
                                [this](const Command& c, std::string_view args) { return (this->*c.handler)(args); });
}

// The handlers share one convention: nullopt means the request is not accepted as it stands, an
// empty string means it was carried out with no data to return.
std::optional<std::string> OrvexDadModel::readDeviceType(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  return options_.deviceType;
}

std::optional<std::string> OrvexDadModel::readModel(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  return std::string(1, options_.model);
}

std::optional<std::string> OrvexDadModel::readSerial(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  return options_.serial;
}

std::optional<std::string> OrvexDadModel::readFirmware(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  return format("%04X", options_.firmware);
}

// "L", two digits, "H", then the hours in hundredths.
std::optional<std::string> OrvexDadModel::readLampHours(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  // A value of 123456 stands for 1234.56 hours and gives "L00H123456". The setting's upper limit
  // of 999999 keeps the number at six digits.
  return format("L00H%06d", options_.lampHours100);
}

// State, then the error word lowest byte first.
std::optional<std::string> OrvexDadModel::readStatus(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  return trailer(4);
}

// Items "key:value" joined by ";".
std::optional<std::string> OrvexDadModel::readReport(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  const std::vector<std::string> items = {
      "Type:" + options_.deviceType,
      "Model:" + std::string(1, options_.model),
      "Serial:" + options_.serial,
      format("Firmware:%X.%02X", options_.firmware >> 8, options_.firmware & 0xFF),
      format("Lamp hours:%d.%02d", options_.lampHours100 / 100, options_.lampHours100 % 100),
      format("State:%d", state()),
      format("Errors:%08X", errorWord()),
      format("Range:%d-%d nm", range_.first, range_.second),
      format("Window:%d-%d nm", window_.first, window_.second),
      format("Step:%d nm", step_),
      format("Autozeros:%d", autozeros_),
  };
  return ascii::joinItems(items);
}

std::optional<std::string> OrvexDadModel::writeLamp(std::string_view args) {
  if (args != "T" && args != "F") return std::nullopt;
  lamp_.switchLamp(args == "T", now_, options_.warmupMs);
  return std::string();
}

// Refused ("F") unless the lamp is lit, warmed up and no autozero runs.
std::optional<std::string> OrvexDadModel::autozero(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  // Not being ready is a regular answer here, unlike nullopt for a request with arguments, and it
  // leaves the signal clock running.
  if (!lamp_.ready(now_)) return std::string("F");
  ++autozeros_;
  lamp_.startAutozero(now_, options_.autozeroMs);
  linesSinceSignalStart_ = 0;  // the zeroed signal starts again
  return std::string("T");
}

// "X<first>Y<last>", three decimal digits each, within the model's range.
std::optional<std::string> OrvexDadModel::writeWindow(std::string_view args) {
  if (args.size() != 8 || args[0] != 'X' || args[4] != 'Y') return std::nullopt;
  const auto x = wholeNumber(args.substr(1, 3)), y = wholeNumber(args.substr(5, 3));
  // "X210Y400" passes, and equal ends are allowed and give a single point. The window is assigned
  // only after every check, so a refused request leaves the old one in force.
  if (!x || !y || *x < range_.first || *y > range_.second || *x > *y) return std::nullopt;
  window_ = {*x, *y};
  return std::string();
}

// Two decimal digits; the step goes out as one hex digit.
std::optional<std::string> OrvexDadModel::writeStep(std::string_view args) {
  const auto v = args.size() == 2 ? wholeNumber(args) : std::nullopt;
  // The lower limit also protects streamLine(), which divides by the step. The upper one is the
  // largest value a single hex digit can hold.
  if (!v || *v < 1 || *v > 15) return std::nullopt;
  step_ = *v;
  return std::string();
}

// A start while the stream runs keeps its clock and revives a stalled one.
std::optional<std::string> OrvexDadModel::startStream(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  // The first line follows one period after now_, since no period is complete yet.
  if (!stream_.on) stream_ = StreamClock{true, now_, 0};
  linesSinceStart_ = 0;
  return std::string();
}

std::optional<std::string> OrvexDadModel::stopStream(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  // The signal's line count is kept, so a later start goes on from the same point of the signal.
  // The time spent stopped does not count.
  stream_.on = false;
  return std::string();
}

namespace {
// The scan's fields, then the state and three error bytes.
std::string scanReply(std::pair<int, int> window, int width, const std::string& trailer, unsigned (*point)(int nm)) {
  // point is a plain function pointer, so the lambdas passed in cannot capture anything. That is
  // why both scans use the fixed time kScanSeconds and not the stream's signal time.
  return ascii::scanBody(window.first, window.second, width, point) + trailer;
}
using ascii::hundredths;
}  // namespace

// Absorbance per nm over the window: 0.01 mAU in bits 0-20, bit 21 the sign.
std::optional<std::string> OrvexDadModel::scanAbsorbance(std::string_view args) {
  // A lamp that is not ready is refused in the same way as a request with arguments.
  if (!args.empty() || !lamp_.ready(now_)) return std::nullopt;
  return scanReply(window_, 6, trailer(3), [](int nm) {
    const double mau = orvexdad::absorbanceMau(nm, orvexdad::kScanSeconds);
    const unsigned m = hundredths(mau, 0x1FFFFF);
    // The sign is set only with a magnitude other than zero, so a tiny negative value does not go
    // out as minus zero. Magnitude and sign take 22 bits, which fit the six hex digits.
    return m | (mau < 0 && m ? 1u << 21 : 0u);
  });
}

// Intensity per nm over the window: 0.01 % in bits 0-14.
std::optional<std::string> OrvexDadModel::scanIntensity(std::string_view args) {
  if (!args.empty() || !lamp_.ready(now_)) return std::nullopt;
  return scanReply(window_, 4, trailer(3), [](int nm) {
    // Absorbance becomes transmitted light: 0 mAU is 100 %, or 10000 in hundredths, and 1000 mAU
    // is 10 %, or 1000. Negative absorbance goes above 100 %, and the limit keeps bit 15 clear.
    return hundredths(100.0 * std::pow(10.0, -orvexdad::absorbanceMau(nm, orvexdad::kScanSeconds) / 1000.0), 0x7FFF);
  });
}

// ---- settings from the command line -------------------------------------------------------------------

void OrvexDadModel::setOption(std::string_view key, std::string_view value) {
  const ascii::SettingReader set("orvexdad", key, value);
  if (key == "type") {
    options_.deviceType = set.text(32);
  } else if (key == "model") {
    options_.model = set.letter();
    // The window goes back to the full range too, because the old one may lie outside the new
    // model's range.
    range_ = window_ = orvexdad::wavelengthRange(options_.model);
  } else if (key == "serial") {
    options_.serial = set.text(32);
  } else if (key == "refuse") {
    options_.refused = set.text(3);
  } else if (key == "firmware") {
    options_.firmware = static_cast<std::uint16_t>(set.integer(0, 0xFFFF, 16));
  } else if (key == "lamp-hours") {
    options_.lampHours100 = set.integer(0, 999999);
  } else if (key == "warmup-ms" || key == "autozero-ms") {
    (key == "warmup-ms" ? options_.warmupMs : options_.autozeroMs) = set.integer(0, 600000);
  } else if (key == "error-bytes") {
    // Affects the stream lines only; the status reply keeps its four error bytes and the scans
    // their three.
    options_.errorBytes = set.integer(3, 4);
  } else if (key == "overlong") {
    // The limit is the largest count that the three hex digits behind "N" can show.
    options_.overlong = set.integer(0, 0xFFF);
  } else if (key == "stall-after") {
    options_.stallAfter = set.integer(0, 1 << 30);
  } else if (key == "line-ms") {
    options_.lineMs = set.integer(20, 60000);
  } else if (!ascii::applyDetectorSetting(key, set, lamp_, inputs_)) {
    // Reached only when neither this model nor the shared detector settings know the key.
    Model::setOption(key, value);
  }
}

namespace {
// Registers the model while static objects are initialised, before main() looks for it. The name
// must be unique: add() throws on a duplicate, and an exception at that stage ends the program.
const ModelRegistration registration{"orvexdad",
                                     "OrvexDAD diode-array detector on ASCII lines with its spectrum stream "
                                     "(--set model=I for the 400 nm one)",
                                     [] { return std::make_unique<OrvexDadModel>(); }};
}  // namespace

}  // namespace kvo::sim
