/*
 * Simulates a diode-array detector that takes "#" requests as text lines and sends an absorbance
 * stream. Incoming bytes are framed into lines, looked up in a command table and passed to a
 * handler, whose result becomes an echo with data, an echo with ERR, or silence. Ticks send the
 * stream lines that have fallen due. Signal time is kept apart from the stream clock: an autozero
 * sets it back to zero, while a rate change restarts the clock alone. Handlers depend on the
 * dispatcher storing the time and the command letters before it calls them.
 */
#include "kvo/sim/ulmardad_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "kvo/sim/action_log.h"
#include "kvo/sim/model_registry.h"
#include "kvo/sim/tavra_signals.h"

namespace kvo::sim {

namespace ulmardad {

// The letter alone decides for B to I; deviceType matters just for 1, 2, 4 and S. A letter without
// a case, such as 'A', gets the default of four channels and 200 to 400 nm.
ModelInfo modelInfo(char letter, std::string_view deviceType) {
  switch (letter) {
    case 'B': return {1, 38400, 200, 400};
    case 'C': return {4, 38400, 200, 620};
    case 'D': return {2, 19200, 200, 400};
    case 'E': return {4, 38400, 200, 840};
    case 'F': return {2, 19200, 200, 840};
    case 'H': return {4, 57600, 200, 840};
    case 'I': return {4, 57600, 200, 400};
    case '1':
    case '2':
    case '4':
    case 'S': {
      // The QOR instruments name their longest wavelength in the last three characters of their type.
      const std::string tail(deviceType.substr(deviceType.size() < 3 ? 0 : deviceType.size() - 3));
      // atoi gives 0 for a tail that does not start with a number, and max lifts that to 200, so
      // the range never ends below its start. A tail of "620" gives 620.
      const int longest = std::max(200, std::atoi(tail.c_str()));
      return {letter == '1' ? 1 : letter == '2' ? 2 : 4, 57600, 200, longest};
    }
    default: return {4, 38400, 200, 400};
  }
}

std::string actionLine(const Action& a) {
  std::string line;
  appendFixed(line, a.seconds, 3);
  return line + " " + a.command;
}

// The flag comes from the unclamped value, so an item whose number stops at the limit still tells
// on which side it left the range. The width of 7 counts the sign: index 0 with 12.34 mAU rounds
// to 1234 and gives "A+001234:0".
std::string streamItem(int index, double mau) {
  const char flag = mau > kRangeMau ? '1' : mau < -kRangeMau ? '2' : '0';
  const long limit = std::lround(kRangeMau * 100);
  const long value = std::clamp(std::lround(mau * 100), -limit, limit);
  return ascii::format("%c%+07ld:%c", 'A' + index, value, flag);
}

// Packs a sample into 24 bits: magnitude in hundredths of a mAU in bits 0 to 20, sign in bit 21,
// range flag from bit 22 up. With a magnitude of 150 (0x96), -1.5 mAU becomes 0x200096. The sign
// bit needs a non-zero magnitude, so a tiny negative value that rounds to 0 gives no negative
// zero. The flag is set beyond 0x1FFFFF hundredths, which is 20971.51 mAU.
unsigned absorbanceSample(double mau) {
  constexpr unsigned kLimit = 0x1FFFFF;
  const unsigned m = ascii::hundredths(mau, kLimit);
  const unsigned flag = std::fabs(mau) * 100 > kLimit ? (mau > 0 ? 1u : 2u) : 0u;
  return m | (mau < 0 && m ? 1u << 21 : 0u) | flag << 22;
}

// Transmission from absorbance: 0 AU gives 100 %, 1 AU gives 10 %. It is taken at the fixed scan
// instant and without the autozero, so repeated readings at one wavelength agree.
double intensityPercent(double nm) { return 100.0 * std::pow(10.0, -tavra::absorbanceAu(nm, kScanSeconds)); }

}  // namespace ulmardad

namespace {
using ascii::format;
using ascii::wholeNumber;
}  // namespace

struct UlmarDadModel::Command {
  const char* letters;  // two command letters and the access letter
  Handler handler;
  bool silent;          // the instrument starts its lines instead of answering
};

// The instrument's command set; every other request is unknown ("???ERR").
const UlmarDadModel::Command UlmarDadModel::kCommands[] = {
    {"DTr", &UlmarDadModel::identity, false},         {"MDr", &UlmarDadModel::identity, false},
    {"SNr", &UlmarDadModel::identity, false},         {"SWr", &UlmarDadModel::identity, false},
    {"XSr", &UlmarDadModel::identity, false},         {"XNr", &UlmarDadModel::identity, false},
    {"LLr", &UlmarDadModel::readLampHours, false},    {"STr", &UlmarDadModel::readStatus, false},
    {"SFr", &UlmarDadModel::readSetting, false},      {"SFw", &UlmarDadModel::writeSetting, false},
    {"TCr", &UlmarDadModel::readSetting, false},      {"TCw", &UlmarDadModel::writeSetting, false},
    {"HFr", &UlmarDadModel::readSetting, false},      {"HFw", &UlmarDadModel::writeSetting, false},
    {"ODr", &UlmarDadModel::readSetting, false},      {"ODw", &UlmarDadModel::writeSetting, false},
    {"OTr", &UlmarDadModel::readSetting, false},      {"OTw", &UlmarDadModel::writeSetting, false},
    {"WLr", &UlmarDadModel::readWavelengths, false},  {"WLw", &UlmarDadModel::writeWavelengths, false},
    {"LPr", &UlmarDadModel::readLamp, false},         {"LPw", &UlmarDadModel::writeLamp, false},
    {"ZRw", &UlmarDadModel::autozero, false},         {"ITr", &UlmarDadModel::readIntensity, false},
    {"CRr", &UlmarDadModel::readReport, false},       {"WRr", &UlmarDadModel::readRange, false},
    {"WSr", &UlmarDadModel::readWindow, false},       {"WSw", &UlmarDadModel::writeWindow, false},
    {"SAr", &UlmarDadModel::scan, false},             {"SIr", &UlmarDadModel::scan, false},
    {"ABs", &UlmarDadModel::startStream, true},       {"ABu", &UlmarDadModel::stopStream, false},
};

namespace {

// The numeric settings: how each is read back and which values a write takes.
struct NumberSetting {
  const char* letters;  // two command letters
  const char* pattern;  // read reply and exact write field
  // Both ends are allowed. For SF the range is just a first test, since isRate then drops values
  // such as 3.
  int min, max;
};
// A new row also needs its entries in kCommands and a branch in numberField, whose last return
// would otherwise hand out the OT threshold.
constexpr NumberSetting kNumberSettings[] = {
    {"SF", "%02d", 1, 20},  // sampling rate, Hz: 1, 2, 5, 10, 20
    {"TC", "%d", 0, 6},     // time constant index
    {"HF", "%02d", 0, 15},  // half width
    {"OD", "%d", 0, 8},     // D function
    {"OT", "%05d", 50, 99999},  // A/B threshold, 0.01 mAU
};

// Compares two letters, so the read and the write form of a command find the same row. The
// handlers use the result without a null test because kCommands sends them just the letters listed
// in the table.
const NumberSetting* numberSetting(std::string_view letters) {
  for (const auto& s : kNumberSettings)
    if (letters.substr(0, 2) == s.letters) return &s;
  return nullptr;
}

bool isRate(int hz) { return hz == 1 || hz == 2 || hz == 5 || hz == 10 || hz == 20; }

}  // namespace

UlmarDadModel::UlmarDadModel(ulmardad::Options options)
    : options_(std::move(options)) {
  // The scan window starts as the full range of the model, so options_ must be in place before
  // info() is asked.
  window_ = {info().shortestNm, info().longestNm};
  lamp_.setLampAtPowerOn(options_.lampOnAtPowerOn);
  lamp_.setFaultBit(options_.faultError);
}

// Drops a half-received line and stops the stream. Settings, wavelengths, zero and signal time are
// not touched here.
void UlmarDadModel::reset() {
  framer_.reset();
  stream_.on = false;
  inputs_.onSessionStart();
}

// ---- the action log -----------------------------------------------------------------------------------

void UlmarDadModel::logAction(const std::string& command) {
  // The time is in seconds since power-on and uses now_, so the caller must have brought now_ up
  // to date. Handlers log after their checks, which keeps refused requests out of the log.
  actions_.push_back({std::chrono::duration<double>(now_ - powerOn_).count(), command});
  appendActionLine(options_.actionLogPath, ulmardad::actionLine(actions_.back()));
}

// ---- the signal -------------------------------------------------------------------------------------

double UlmarDadModel::zeroMau(double nm) const { return zeroed_ ? 1000.0 * tavra::absorbanceAu(nm, 0.0) : 0.0; }

// Signal in mAU at one channel, less the zero. Index 3, channel D, can carry a function of A and B
// instead; when dFunctionValue yields nothing, D falls back to its own wavelength. The threshold
// is stored in 0.01 mAU, so 5000 is passed on as 50 mAU.
double UlmarDadModel::channelMau(int index, double seconds) const {
  auto measured = [&](int i) {
    const double nm = wavelengths_[static_cast<std::size_t>(i)];
    return 1000.0 * tavra::absorbanceAu(nm, seconds) - zeroMau(nm);
  };
  if (index == 3 && options_.dFunctions == ulmardad::DFunctions::On)
    if (const auto d = ascii::dFunctionValue(dFunction_, measured(0), measured(1), threshold100_ * 0.01)) return *d;
  return measured(index);
}

std::string UlmarDadModel::streamLine(double seconds) const {
  std::string line = "ABs";
  for (int i = 0; i < info().channels; ++i) line += ulmardad::streamItem(i, channelMau(i, seconds));
  return line;
}

// Signal time of the next stream line, as emitStream adds a period before it formats one. With
// signalUs_ at 0 and a period of 100000 microseconds this is 0.1 s.
double UlmarDadModel::signalSeconds() const {
  return static_cast<double>(signalUs_ + period().count()) / 1e6;
}

// ---- the link ---------------------------------------------------------------------------------------

void UlmarDadModel::sendLine(Session& session, const std::string& line) { session.send(line + "\n"); }

// One call may complete several lines or none, and they are answered in order of arrival. An empty
// reply means a silent command and sends nothing.
void UlmarDadModel::onBytes(ByteView data, Session& session) {
  now_ = session.now();
  for (const std::string& line : framer_.feed(data)) {
    // Asked once per answer, so the fault log counts the answers it shaped.
    lamp_.setFaultActive(session.instrumentError());
    const std::string reply = answer(line, now_);
    if (!reply.empty()) sendLine(session, reply);
  }
}

// now_ is set first because emitStream measures the lines due against it.
void UlmarDadModel::tick(Session& session) {
  now_ = session.now();
  inputs_.drive(session);
  emitStream(session);
}

// A pending input asks for a tick at once. Otherwise the next line falls one period after those
// already counted: with a period of 200 ms and due at 3, that is 800 ms after the start.
std::optional<Clock::time_point> UlmarDadModel::nextTickDue(Clock::time_point now) const {
  if (inputs_.pending()) return now;
  if (stream_.on) return stream_.start + period() * static_cast<std::int64_t>(stream_.due + 1);
  return std::nullopt;
}

// Start and count must be reset together when the period changes. Keeping them after ten lines at
// 1 Hz would make a switch to 10 Hz owe 100 lines since the start, and 90 would go out at once.
// signalUs_ is left alone, so the signal does not jump.
void UlmarDadModel::restartStreamClock() {
  stream_ = StreamClock{true, now_, 0};
  linesSinceStart_ = 0;
}

void UlmarDadModel::emitStream(Session& session) {
  // A start later than now_ would give a negative quotient, which turns into a huge count as an
  // unsigned number.
  if (!stream_.on || now_ < stream_.start) return;
  // Counts whole periods since the start rather than since the last tick, so late ticks cause no
  // drift. With a period of 100 ms, a tick at 350 ms has three lines due; if one is out, the loop
  // sends two.
  const auto due = static_cast<std::uint64_t>((now_ - stream_.start) / period());
  for (; stream_.due < due; ++stream_.due) {
    // The instrument measures on while a stalled line is lost on the wire.
    signalUs_ += period().count();
    // 0 switches the stall off. The continue still advances due and the signal time, so a revived
    // stream resumes at the current time without a burst of old lines.
    if (options_.stallAfter > 0 && linesSinceStart_ >= static_cast<std::uint64_t>(options_.stallAfter)) continue;
    ++linesSinceStart_;
    lamp_.setFaultActive(session.instrumentError());
    // A fault replaces the line but not its slot: the signal time has moved on, and the line
    // counts towards stallAfter.
    sendLine(session, lamp_.faultActive() ? std::string("ABsERR") : streamLine(static_cast<double>(signalUs_) / 1e6));
  }
}

// Scan replies carry their sum behind their last ":" (no sample contains one).
std::optional<ChecksumField> UlmarDadModel::checksumField(ByteView frame) const {
  const std::string line = asString(frame);
  if (line.rfind("SAr", 0) != 0 && line.rfind("SIr", 0) != 0) return std::nullopt;
  const auto colon = line.rfind(':');
  // Needs six characters after the colon. A refusal such as "SArERR" has no colon and was already
  // turned away as carrying no sum.
  if (colon == std::string::npos || colon + 1 + 6 > line.size()) return std::nullopt;
  return ChecksumField{colon + 1, 6, ChecksumField::Encoding::HexAscii};
}

// ---- commands -----------------------------------------------------------------------------------------

std::string UlmarDadModel::answer(const std::string& request, Clock::time_point now) {
  now_ = now;
  // The shortest request is "#" and three letters; anything after them goes to the handler as its
  // arguments.
  if (request.size() < 4 || request[0] != '#') return "???ERR";
  const std::string echo = request.substr(1, 3);
  const bool dChannel = echo.rfind("OD", 0) == 0 || echo.rfind("OT", 0) == 0;
  for (const Command& c : kCommands) {
    if (echo != c.letters) continue;
    // Off makes the OD and OT commands look unknown, while Refused admits that they exist and
    // rejects them with the echo.
    if (dChannel && options_.dFunctions == ulmardad::DFunctions::Off) return "???ERR";
    if (dChannel && options_.dFunctions == ulmardad::DFunctions::Refused) return echo + "ERR";
    // Handlers shared by several commands read letters_ to tell which one was sent, so it must be
    // set before the call.
    letters_ = echo;
    // No value means refused; an empty string is a success without data. "#SFw05" passes "05" and
    // is answered "SFw05", while "#SFw5" is answered "SFwERR".
    const std::optional<std::string> payload = (this->*c.handler)(std::string_view(request).substr(4));
    if (!payload) return echo + "ERR";
    // Silence covers success alone: a refused ABs has already been answered with "ABsERR".
    return c.silent ? std::string() : echo + *payload;
  }
  return "???ERR";
}

std::optional<std::string> UlmarDadModel::identity(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  if (letters_ == "DTr") return options_.deviceType;
  if (letters_ == "MDr") return std::string(1, options_.model);
  if (letters_ == "SNr") return options_.serial;
  // Four hex digits, where the report splits the same number: 0x0102 is "0102" here and "1.02"
  // there.
  if (letters_ == "SWr") return format("%04X", options_.firmware);
  if (letters_ == "XSr") return format("%d", options_.displayFirmware);
  return options_.displayName;
}

// "L", two digits, "H", then the hours in hundredths.
std::optional<std::string> UlmarDadModel::readLampHours(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  // 1234.56 hours are stored as 123456 and read "L00H123456". The lamp-hours setting ends at
  // 999999, which keeps the field at six digits.
  return format("L00H%06d", options_.lampHours100);
}

// State, then the error word lowest byte first.
std::optional<std::string> UlmarDadModel::readStatus(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  return lamp_.statusDigits(state(), 4);
}

// Gives reading and writing the same variable. OT has no test of its own and takes the last
// return.
int* UlmarDadModel::numberField(std::string_view letters) {
  if (letters.rfind("SF", 0) == 0) return &rate_;
  if (letters.rfind("TC", 0) == 0) return &timeConstant_;
  if (letters.rfind("HF", 0) == 0) return &halfWidth_;
  if (letters.rfind("OD", 0) == 0) return &dFunction_;
  return &threshold100_;
}

std::optional<std::string> UlmarDadModel::readSetting(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  const NumberSetting* s = numberSetting(letters_);
  return format(s->pattern, *numberField(letters_));
}

// The field exactly as the instrument reads it back (the host pads it the same way).
std::optional<std::string> UlmarDadModel::writeSetting(std::string_view args) {
  const NumberSetting* s = numberSetting(letters_);
  const auto v = wholeNumber(args);
  // Formatting the number again and comparing it with the input enforces the exact width, so "5"
  // and "005" both fail for a two-digit field.
  if (!v || *v < s->min || *v > s->max || format(s->pattern, *v) != args) return std::nullopt;
  if (letters_ == "SFw" && !isRate(*v)) return std::nullopt;
  *numberField(letters_) = *v;
  // The stream goes on at the new rate from here; the signal time keeps counting.
  if (letters_ == "SFw" && stream_.on) restartStreamClock();
  logAction(letters_ + std::string(args));
  return std::string(args);
}

std::optional<std::string> UlmarDadModel::readWavelengths(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  std::string items;
  for (int i = 0; i < info().channels; ++i) items += format("%c%03d", 'A' + i, wavelengths_[static_cast<std::size_t>(i)]);
  return items;
}

// One item "<letter><3 digits>" per channel of the model, A first, each within the range. The QORFIX
// instruments fix their wavelengths and refuse to have them set.
std::optional<std::string> UlmarDadModel::writeWavelengths(std::string_view args) {
  const ulmardad::ModelInfo m = info();
  if (options_.deviceType.rfind("QORFIX", 0) == 0) return std::nullopt;
  if (args.size() != static_cast<std::size_t>(m.channels) * 4) return std::nullopt;
  // Works on a copy, so an error in a later item leaves the earlier wavelengths unchanged. Entries
  // beyond the model's channels keep their values.
  std::array<int, 4> next = wavelengths_;
  for (int i = 0; i < m.channels; ++i) {
    const std::string_view item = args.substr(static_cast<std::size_t>(i) * 4, 4);
    const auto nm = wholeNumber(item.substr(1));
    // For i = 1 in "A254B280" the item is "B280": the letter must match the position, so items out
    // of order are refused.
    if (item[0] != 'A' + i || !nm || *nm < m.shortestNm || *nm > m.longestNm) return std::nullopt;
    next[static_cast<std::size_t>(i)] = *nm;
  }
  wavelengths_ = next;
  logAction(letters_ + std::string(args));
  return std::string(args);
}

std::optional<std::string> UlmarDadModel::readLamp(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  return std::string(lamp_.lampOn() ? "T" : "F");
}

// Off ends the stream: a dark detector measures nothing.
std::optional<std::string> UlmarDadModel::writeLamp(std::string_view args) {
  if (args != "T" && args != "F") return std::nullopt;
  lamp_.switchLamp(args == "T", now_, options_.warmupMs);
  // Switching on does not bring the stream back; the host has to send ABs again.
  if (args == "F") stream_.on = false;
  logAction(letters_ + std::string(args));
  return std::string(args);
}

// Refused ("F") unless the lamp is lit, warmed up and no autozero runs. The
// signal starts again and its start is the new zero at every wavelength.
std::optional<std::string> UlmarDadModel::autozero(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  // This refusal is a payload, so the reply is "ZRwF"; arguments after the letters give "ZRwERR"
  // instead.
  if (!lamp_.ready(now_)) return std::string("F");
  ++autozeros_;
  lamp_.startAutozero(now_, options_.autozeroMs);
  zeroed_ = true;
  // zeroMau takes the absorbance at second 0, so the signal has to restart there for the new zero
  // to fit. A running stream keeps its clock and goes on at its pace.
  signalUs_ = 0;
  logAction(letters_);
  return std::string("T");
}

// Per channel: letter, 0.01 % as five digits, ":", range flag.
std::optional<std::string> UlmarDadModel::readIntensity(std::string_view args) {
  // Unlike the autozero, a lamp that is not ready gives ERR here. Full transmission reads
  // "A10000:0", as 100 % is 10000 hundredths.
  if (!args.empty() || !lamp_.ready(now_)) return std::nullopt;
  std::string items;
  for (int i = 0; i < info().channels; ++i)
    items += format("%c%05u:0", 'A' + i,
                    ascii::hundredths(ulmardad::intensityPercent(wavelengths_[static_cast<std::size_t>(i)]), 99999));
  return items;
}

std::optional<std::string> UlmarDadModel::readReport(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  const ulmardad::ModelInfo m = info();
  return ascii::joinItems({
      "Type:" + options_.deviceType,
      "Model:" + std::string(1, options_.model),
      "Serial:" + options_.serial,
      format("Firmware:%X.%02X", options_.firmware >> 8, options_.firmware & 0xFF),
      format("Lamp hours:%d.%02d", options_.lampHours100 / 100, options_.lampHours100 % 100),
      format("State:%d", state()),
      format("Errors:%08X", errorWord()),
      format("Channels:%d", m.channels),
      format("Range:%d-%d nm", m.shortestNm, m.longestNm),
      format("Autozeros:%d", autozeros_),
  });
}

std::optional<std::string> UlmarDadModel::readRange(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  // A model from 200 to 400 nm answers "L200U400".
  return format("L%03dU%03d", info().shortestNm, info().longestNm);
}

std::optional<std::string> UlmarDadModel::readWindow(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  return format("X%03dY%03d", window_.first, window_.second);
}

// "X<first>Y<last>", three decimal digits each, within the model's range.
std::optional<std::string> UlmarDadModel::writeWindow(std::string_view args) {
  if (args.size() != 8 || args[0] != 'X' || args[4] != 'Y') return std::nullopt;
  const auto x = wholeNumber(args.substr(1, 3)), y = wholeNumber(args.substr(5, 3));
  // With x not above y, one bound on either end keeps both inside the range. Equal values pass and
  // leave a window of a single wavelength.
  if (!x || !y || *x < info().shortestNm || *y > info().longestNm || *x > *y) return std::nullopt;
  window_ = {*x, *y};
  logAction(letters_ + std::string(args));
  return std::string(args);
}

// Over the scan window at the scan instant; absorbance against the autozero's zero.
std::optional<std::string> UlmarDadModel::scan(std::string_view args) {
  if (!args.empty() || !lamp_.ready(now_)) return std::nullopt;
  // Intensities are capped at 0x7FFF and fit four hex digits; absorbance samples use 24 bits and
  // need six. Intensity ignores the autozero, and zeroMau is 0 until one has run.
  if (letters_ == "SIr")
    return ascii::scanBody(window_.first, window_.second, 4,
                           [](int nm) { return ascii::hundredths(ulmardad::intensityPercent(nm), 0x7FFF); });
  return ascii::scanBody(window_.first, window_.second, 6, [this](int nm) {
    return ulmardad::absorbanceSample(1000.0 * tavra::absorbanceAu(nm, ulmardad::kScanSeconds) - zeroMau(nm));
  });
}

// A start while the stream runs keeps its clock and revives a stalled one;
// with the lamp off or warming nothing starts.
std::optional<std::string> UlmarDadModel::startStream(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  // Returns an empty success rather than a refusal, so the host gets no answer and the action log
  // no entry.
  if (state() != 2 && state() != 3) return std::string();
  if (!stream_.on) restartStreamClock();
  // Needed apart from restartStreamClock for a stream that is already on: clearing the count lets
  // a stalled one send again.
  linesSinceStart_ = 0;
  logAction(letters_);
  return std::string();
}

// ABu is not silent, so the host receives the bare echo "ABu", even if no stream was running.
std::optional<std::string> UlmarDadModel::stopStream(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  stream_.on = false;
  logAction(letters_);
  return std::string();
}

// ---- settings from the command line -------------------------------------------------------------------

void UlmarDadModel::setOption(std::string_view key, std::string_view value) {
  const ascii::SettingReader set("ulmardad", key, value);
  if (key == "type") {
    options_.deviceType = set.text(32);
    // The range can depend on the type as well as the model letter, so both keys reset the window
    // to the full range and discard one set before.
    window_ = {info().shortestNm, info().longestNm};
  } else if (key == "model") {
    options_.model = set.letter();
    window_ = {info().shortestNm, info().longestNm};
  } else if (key == "serial") {
    options_.serial = set.text(32);
  } else if (key == "firmware") {
    // Read in base 16, so "0102" means 0x0102, the form in which SWr returns it.
    options_.firmware = static_cast<std::uint16_t>(set.integer(0, 0xFFFF, 16));
  } else if (key == "lamp-hours") {
    options_.lampHours100 = set.integer(0, 999999);
  } else if (key == "display-firmware") {
    options_.displayFirmware = set.integer(0, 99999);
  } else if (key == "display-name") {
    options_.displayName = set.text(32);
  } else if (key == "d-functions") {
    if (value == "on") options_.dFunctions = ulmardad::DFunctions::On;
    else if (value == "off") options_.dFunctions = ulmardad::DFunctions::Off;
    else if (value == "refused") options_.dFunctions = ulmardad::DFunctions::Refused;
    else set.fail("is on, off or refused");
  } else if (key == "warmup-ms" || key == "autozero-ms") {
    (key == "warmup-ms" ? options_.warmupMs : options_.autozeroMs) = set.integer(0, 600000);
  } else if (key == "stall-after") {
    // The number of lines sent before the stream falls silent; 0 lets it run on.
    options_.stallAfter = set.integer(0, 1 << 30);
  } else if (key == "action-log") {
    options_.actionLogPath = std::string(value);
  } else if (!ascii::applyDetectorSetting(key, set, lamp_, inputs_)) {
    Model::setOption(key, value);
  }
}

namespace {
// An object at namespace scope, so its constructor runs without a call from elsewhere and receives
// the name, the help text and a factory that makes a new model per call.
const ModelRegistration registration{"ulmardad",
                                     "UlmarDAD diode-array detector on ASCII lines with its absorbance stream "
                                     "(--set model=B..I for the other models)",
                                     [] { return std::make_unique<UlmarDadModel>(); }};
}  // namespace

}  // namespace kvo::sim
