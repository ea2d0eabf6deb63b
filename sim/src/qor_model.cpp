/*
 * Simulates a UV-Vis detector that talks in ASCII lines, either as a series-18 instrument or as an
 * older one. Received bytes are framed into lines, and answer() looks up each request in a command
 * table, runs its handler and puts the echoed letters before the payload. Apart from the requests,
 * tick() sends the data, spectrum and status lines that have fallen due on their stream clocks.
 * Handlers and streams share the settings, the instrument state, the error mask and now_, which
 * must be set before either runs. The options give the instrument's identity and let a test
 * provoke refused, lost, damaged or stalled lines.
 */
#include "kvo/sim/qor_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "kvo/sim/ascii_instrument.h"
#include "kvo/sim/discovery.h"
#include "kvo/sim/model_registry.h"
#include "kvo/sim/tavra_signals.h"
#include "kvo/sim/tcp_endpoint.h"

namespace kvo::sim {

namespace qor {

// The defaults of Options stand for the series-18 instrument, so a changed default changes this
// variant too.
Options series18() { return Options{}; }

// The device type begins with none of the words isSeries18() looks for, which gives this
// instrument the older command set. Its model "2A" gives two channels and no spectra.
Options olderTwoChannel() {
  Options o;
  o.deviceType = "QorUV2";
  o.model = "2A";
  o.serial = "07-0815";
  o.firmware = 0x0312;
  o.extendedName = "qor uv";  // lower case: the host falls back to the device type
  o.aSpec = "E";
  o.displayName.clear();
  o.wavelengthMin = 200;
  o.wavelengthMax = 600;
  return o;
}

// Built from the same options that answer the identity requests, so both tell the same instrument.
// The sim:: is needed because the bare name would find this function instead of the general
// builder.
Bytes discoveryPayload(const Options& o) {
  return sim::discoveryPayload({"DALVE7", o.mac, o.deviceType, o.model, o.displayName, o.serial});
}

// The digit counts 4 and 6 must agree with those in checksumField(), which finds the sums in
// finished lines.
std::string checkSum16(std::string_view payload) { return ascii::hexByteSum(payload, 4); }
std::string checkSum24(std::string_view payload) { return ascii::hexByteSum(payload, 6); }

// Converts absorbance units to thousandths: 0.5 AU becomes 500 mAU.
double absorbanceMau(double nm, double seconds) { return 1000.0 * tavra::absorbanceAu(nm, seconds); }

}  // namespace qor

namespace {

using ascii::format;

// A whole field as a number: optional sign, then only digits of the base.
std::optional<int> number(std::string_view text, int base = 10) {
  // An empty field is refused here, before text[0] is read.
  if (text.empty()) return std::nullopt;
  bool negative = false;
  // The sign is taken off by hand because std::from_chars accepts no leading plus, which the
  // signed settings use.
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be used up: "12x" stops at the x and is refused, as are a lone sign and a
  // value too large for an int.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return negative ? -value : value;
}

// Tagged fields "A<value>B<value>..." of fixed widths.
std::optional<std::array<int, 4>> tagged(std::string_view args, const char* letters, int count, std::size_t width,
                                         int base = 10) {
  // Fields beyond count stay 0, so callers read just the entries they asked for. The array limits
  // count to 4.
  std::array<int, 4> values{};
  // The length must match exactly, which also keeps every substr below inside the text. Three
  // fields of width 1, as "B3W1R0", need 6 characters.
  if (args.size() != static_cast<std::size_t>(count) * (width + 1)) return std::nullopt;
  for (int k = 0; k < count; ++k) {
    // Each field takes its letter plus width characters: in "A254B280" with width 3, field 1
    // starts at 4 and is "B280". A sign counts as part of the width.
    const std::string_view field = args.substr(k * (width + 1), width + 1);
    if (field[0] != letters[k]) return std::nullopt;
    const auto v = number(field.substr(1), base);
    if (!v) return std::nullopt;
    values[static_cast<std::size_t>(k)] = *v;
  }
  return values;
}

}  // namespace

// A request outside its group is answered with ERR by answer(), just as that instrument would
// refuse it.
enum class Fits { All, Series18, Older };

// One row of the command table. The handler gets the text behind the letters and returns the
// payload: an empty string gives the bare echo, no value gives ERR. A silent command's handler
// still runs and can still refuse.
struct QorModel::Command {
  const char* letters;  // two command letters and the access letter
  Fits fits;            // the instruments that know it
  bool silent;          // the instrument starts its lines instead of answering
  Handler handler;
};

// The instrument's command set. Numeric settings share readNumber and
// writeNumber (their fields are in numberField); the rest have their own.
const QorModel::Command QorModel::kCommands[] = {
    {"DTr", Fits::All, false, &QorModel::readDeviceType},
    {"MDr", Fits::All, false, &QorModel::readModel},
    {"SNr", Fits::All, false, &QorModel::readSerial},
    {"SWr", Fits::All, false, &QorModel::readFirmware},
    {"EXr", Fits::All, false, &QorModel::readExtended},
    {"ASr", Fits::All, false, &QorModel::readASpec},
    {"XNr", Fits::Series18, false, &QorModel::readDisplayName},
    {"LLr", Fits::All, false, &QorModel::readLampHours},
    {"LNr", Fits::All, false, &QorModel::readLampId},
    {"SYr", Fits::Series18, false, &QorModel::readStatus18},
    {"SXr", Fits::All, false, &QorModel::readStatusOld},
    {"SFr", Fits::All, false, &QorModel::readNumber},
    {"SFw", Fits::All, false, &QorModel::writeNumber},
    {"TCr", Fits::All, false, &QorModel::readNumber},
    {"TCw", Fits::All, false, &QorModel::writeNumber},
    {"BWr", Fits::All, false, &QorModel::readNumber},
    {"BWw", Fits::All, false, &QorModel::writeNumber},
    {"ALr", Fits::All, false, &QorModel::readNumber},
    {"ALw", Fits::All, false, &QorModel::writeNumber},
    {"ODr", Fits::All, false, &QorModel::readNumber},
    {"ODw", Fits::All, false, &QorModel::writeNumber},
    {"OTr", Fits::All, false, &QorModel::readNumber},
    {"OTw", Fits::All, false, &QorModel::writeNumber},
    {"WLr", Fits::All, false, &QorModel::readWavelengths},
    {"WLw", Fits::All, false, &QorModel::writeWavelengths},
    {"WRr", Fits::All, false, &QorModel::readRange},
    {"WSw", Fits::All, false, &QorModel::writeWindow},
    {"BMr", Fits::Series18, false, &QorModel::readNumber},
    {"BMw", Fits::Series18, false, &QorModel::writeNumber},
    {"NRr", Fits::Series18, false, &QorModel::readNumber},
    {"NRw", Fits::Series18, false, &QorModel::writeNumber},
    {"LMr", Fits::Series18, false, &QorModel::readNumber},
    {"LMw", Fits::Series18, false, &QorModel::writeNumber},
    {"RKr", Fits::Series18, false, &QorModel::readNumber},
    {"RKw", Fits::Series18, false, &QorModel::writeNumber},
    {"DSr", Fits::Series18, false, &QorModel::readDisplay},
    {"DSw", Fits::Series18, false, &QorModel::writeDisplay},
    {"AGr", Fits::Series18, false, &QorModel::readRatios},
    {"AGw", Fits::Series18, false, &QorModel::writeRatios},
    {"AOr", Fits::Series18, false, &QorModel::readOffsets},
    {"AOw", Fits::Series18, false, &QorModel::writeOffsets},
    {"FGr", Fits::Series18, false, &QorModel::readDigitalConfig},
    {"FGw", Fits::Series18, false, &QorModel::writeDigitalConfig},
    {"FTr", Fits::Series18, false, &QorModel::readThresholds},
    {"FTw", Fits::Series18, false, &QorModel::writeThresholds},
    {"FSw", Fits::All, false, &QorModel::writeOutputs},
    {"LPw", Fits::All, false, &QorModel::writeLamp},
    {"ZRw", Fits::All, false, &QorModel::autozero},
    {"HCw", Fits::Series18, false, &QorModel::acknowledge},
    {"BEw", Fits::Series18, false, &QorModel::acknowledge},
    {"SRw", Fits::All, false, &QorModel::acknowledge},
    {"MFw", Fits::All, false, &QorModel::writeScanFlag},
    {"EMw", Fits::All, false, &QorModel::acknowledgeTrue},
    {"GMw", Fits::All, false, &QorModel::acknowledgeTrue},
    {"AXs", Fits::All, false, &QorModel::streamData},
    {"ABu", Fits::All, false, &QorModel::stopData},
    {"MSw", Fits::Series18, false, &QorModel::writeSpectra18},
    {"SAs", Fits::All, true, &QorModel::startSpectra},
    {"SAu", Fits::All, false, &QorModel::stopSpectra},
    {"SIr", Fits::All, false, &QorModel::scanIntensity},
    {"SAr", Fits::All, false, &QorModel::scanAbsorbance},
    {"SPr", Fits::All, false, &QorModel::scanCcd},
    {"PPr", Fits::Series18, false, &QorModel::readCalibration},
    {"QQr", Fits::Series18, false, &QorModel::readCalibration},
    {"PHr", Fits::Older, false, &QorModel::readCalibration},
    {"QWr", Fits::Older, false, &QorModel::readCalibration},
    {"CRr", Fits::All, false, &QorModel::readDeviceValues},
};

// The scan window starts as the whole wavelength range. The body reads options_, since the
// parameter has been moved from by then.
QorModel::QorModel(qor::Options options) : options_(std::move(options)) {
  window_ = {options_.wavelengthMin, options_.wavelengthMax};
  updateDiscovery();
}

QorModel::~QorModel() = default;

// The first character of the model decides: "2A" gives 2 channels, "S" gives 4. An empty or
// unknown model counts as 2.
int QorModel::channelCount() const {
  switch (options_.model.empty() ? '\0' : options_.model[0]) {
    case '1': return 1;
    case '4':
    case 'S': return 4;
    default: return 2;
  }
}

// Models starting with S are the ones with spectra; they also have four channels.
bool QorModel::hasSpectra() const { return !options_.model.empty() && options_.model[0] == 'S'; }

// Tests the start of the device type, so "Qor18" with a suffix still counts. The result selects
// commands, line formats and the error history's layout.
bool QorModel::isSeries18() const {
  for (const char* word : {"Pimo", "Qor18", "Zet18"})
    if (options_.deviceType.rfind(word, 0) == 0) return true;
  return false;
}

// Drops a half-received line and stops all streams. The settings, the lamp and the signal times
// stay as they were, so a new stream carries on along the same signal.
void QorModel::reset() {
  framer_.reset();
  dataStream_ = spectraStream_ = false;
  for (auto& c : clocks_) c.on = false;
  inputs_.onSessionStart();
}

// now_ comes first because finishAutozero() compares against it. The autozero is ended before the
// streams run, so a status line sent in this tick already shows the state after it.
void QorModel::tick(Session& session) {
  now_ = session.now();
  finishAutozero();
  inputs_.drive(session);
  emitStreams(session, now_);
}

// Gives the earliest time at which tick() has work, or none when the instrument is idle. Pending
// input changes ask for a tick at once.
std::optional<Clock::time_point> QorModel::nextTickDue(Clock::time_point now) const {
  std::optional<Clock::time_point> due;
  auto consider = [&](Clock::time_point t) {
    if (!due || t < *due) due = t;
  };
  if (inputs_.pending()) consider(now);
  if (autozeroEnds_) consider(*autozeroEnds_);
  // The next line is due one period after the last one sent: at 2 Hz with 3 lines sent, that is 4
  // x 500 ms = 2 s after the start.
  for (const auto& c : clocks_)
    if (c.on) consider(c.start + c.period * static_cast<std::int64_t>(c.sent + 1));
  return due;
}

// With overlong set, a line of that many x goes out before each real one, to try the host's line
// limit.
void QorModel::sendLine(Session& session, const std::string& line) {
  if (options_.overlong) session.send(std::string(options_.overlong, 'x') + "\n");
  session.send(line + "\n");
}

void QorModel::onBytes(ByteView data, Session& session) {
  now_ = session.now();
  for (const std::string& line : framer_.feed(data)) {
    if (session.instrumentError() && line.size() >= 4 && line[0] == '#') {
      sendLine(session, line.substr(1, 3) + "ERR");
      continue;
    }
    const std::string reply = answer(line, now_);
    // An empty reply means a silent command or an answer lost on purpose; nothing may be sent
    // then, not even a line end.
    if (!reply.empty()) sendLine(session, reply);
  }
}

// ---- streams ----------------------------------------------------------------------------------------

std::chrono::microseconds QorModel::period(Stream kind) const {
  using std::chrono::microseconds;
  // At least 1, to keep the divisions below valid. 50 Hz gives 20000 microseconds; 3 Hz gives
  // 333333, rounded down.
  const int rate = std::max(1, sampleRate_);
  switch (kind) {
    case Stream::Data: return microseconds(1000000 / rate);
    case Stream::Spectrum:
      // The host keeps one "SAs" line in five at 1 Hz and two in five at 2 Hz:
      // below 5 Hz the status-carrying spectra still come five a second.
      if (!(isSeries18() && options_.syncedSpectra) && rate <= 2) return microseconds(200000);
      return microseconds(1000000 / rate);
    case Stream::Status: return microseconds(std::int64_t{1000} * std::max(1, options_.statusMs));
  }
  return microseconds(1000000);
}

// Tells the signal time that the stream's next line will carry, since emitStreams() adds the
// period before it computes the values: 400000 so far plus a period of 200000 gives 0.6 s.
double QorModel::signalSeconds(Stream kind) const {
  const auto k = static_cast<std::size_t>(kind);
  return static_cast<double>(signalUs_[k] + period(kind).count()) / 1e6;
}

// The first line comes one full period from now, behind the answer to the request. The signal time
// is not reset here. The line count is shared by all streams, so starting one restarts the count
// for stall-after.
void QorModel::startStream(Stream kind, Clock::time_point now) {
  clock(kind) = StreamClock{true, now, 0, period(kind)};
  linesSinceStart_ = 0;
}

void QorModel::emitStreams(Session& session, Clock::time_point now) {
  static constexpr Stream kKinds[] = {Stream::Data, Stream::Spectrum, Stream::Status};
  for (Stream kind : kKinds) {
    StreamClock& c = clock(kind);
    // A start later than now would give a negative quotient, which turns into a huge count when
    // cast to unsigned.
    if (!c.on || now < c.start) continue;
    // Counts the whole periods since the start, so a late tick catches up: at 5 Hz, 1.05 s after
    // the start, 5 lines are due, and with 3 sent the loop sends 2 more.
    const auto due = static_cast<std::uint64_t>((now - c.start) / c.period);
    for (; c.sent < due; ++c.sent) {
      const auto k = static_cast<std::size_t>(kind);
      // The signal moves on by one period per line and not by the clock, so the values do not
      // depend on when ticks happen.
      signalUs_[k] += c.period.count();
      // A stalled stream still counts its lines as sent. Otherwise nextTickDue() would stay in the
      // past and ask for ticks without end.
      if (options_.stallAfter > 0 && linesSinceStart_ >= static_cast<std::uint64_t>(options_.stallAfter)) continue;
      ++linesSinceStart_;
      const double seconds = static_cast<double>(signalUs_[k]) / 1e6;
      const bool synced = isSeries18() && options_.syncedSpectra;
      const char* prefix = kind == Stream::Data       ? (extendedLines_ ? "AXs" : "ABs")
                           : kind == Stream::Spectrum ? (synced ? "SZs" : "SAs")
                                                      : "SYs";
      // Under an instrument error the line keeps its place in time but carries ERR. The status
      // page does not move on, so no page is skipped.
      if (session.instrumentError()) {
        sendLine(session, std::string(prefix) + "ERR");
      } else if (kind == Stream::Data) {
        sendLine(session, dataLine(seconds));
      } else if (kind == Stream::Spectrum) {
        sendLine(session, spectrumLine(seconds));
      } else {
        // Each status line carries one page; the pages run from 0 to 7 and start again.
        sendLine(session, statusLine(statusPage_));
        statusPage_ = (statusPage_ + 1) % 8;
      }
    }
  }
}

namespace {
// Item encodings of the spectrum lines. Compact: three characters of seven
// bits each above 0x40 (never a control character, ":" or LF).
std::string compact(std::uint32_t v) {
  // The highest seven bits go first: 130 is 0, 1 and 2 and becomes "@AB". Values must fit in 21
  // bits, as higher bits are dropped.
  return {static_cast<char>(0x40 + ((v >> 14) & 0x7F)), static_cast<char>(0x40 + ((v >> 7) & 0x7F)),
          static_cast<char>(0x40 + (v & 0x7F))};
}
// Rounds to whole units and stops at limit, so a large value cannot spill into the sign and status
// bits above it.
std::uint32_t magnitude(double value, double unit, std::uint32_t limit) {
  return static_cast<std::uint32_t>(std::min<double>(limit, std::lround(std::fabs(value) / unit)));
}
// "SAs", width 3: status bits 19-20 (0), sign bit 18, 0.02 mAU in bits 0-17.
std::string spectrumItem(double mau, int width) {
  // The sign bit is set only for a magnitude other than zero, so a tiny negative value reads as
  // plain zero. -1 mAU is 50 units and gives 50 with bit 18 set.
  if (width == 3) {
    const std::uint32_t m = magnitude(mau, 0.02, 0x3FFFF);
    return compact(m | (mau < 0 && m ? 1u << 18 : 0u));
  }
  // Other widths: hexadecimal, status bits 14-15 (0), sign bit 13, whole mAU in bits 0-12.
  const std::uint32_t m = magnitude(mau, 1.0, 0x1FFF);
  // Room for the widest item, 8 digits, and the terminating zero.
  char text[12];
  // Zero-padded to the item width: -5 mAU at width 4 is 5 with bit 13 set, "2005".
  std::snprintf(text, sizeof text, "%0*X", width, m | (mau < 0 && m ? 1u << 13 : 0u));
  return text;
}
// "SZs": sign bit 20, 0.005 mAU in bits 0-19, padded to the item width.
std::string syncedItem(double mau, int width) {
  const std::uint32_t m = magnitude(mau, 0.005, 0xFFFFF);
  // The compact form takes three characters and the rest is filled with "@", the character for
  // zero. The width must be at least 3, or the subtraction wraps to a huge length; setOption()
  // keeps to that.
  return compact(m | (mau < 0 && m ? 1u << 20 : 0u)) + std::string(static_cast<std::size_t>(width - 3), '@');
}
}  // namespace

std::string QorModel::statusTrailer() const {
  // The state byte, then the low 32 error bits with the lowest byte first: state 9 with error bit
  // 0 gives "0901000000". Error bits above 31 have no place here.
  std::string t = format("%02X", state_ & 0xFF);
  for (int i = 0; i < 4; ++i) t += format("%02X", static_cast<unsigned>(errors_ >> (8 * i)) & 0xFF);
  return t;
}

std::string QorModel::dataLine(double seconds) const {
  std::array<double, 4> v{};
  // All four values are computed even for fewer channels, because the derived function below takes
  // the first two.
  for (std::size_t k = 0; k < v.size(); ++k) v[k] = qor::absorbanceMau(wavelengths_[k], seconds);
  // A derived value replaces channel D, so it reaches the line only on instruments with four
  // channels. The threshold setting counts in hundredths.
  if (const auto d = qor::dFunctionValue(dFunction_, v[0], v[1], dThreshold_ * 0.01)) v[3] = *d;
  std::string items;
  for (int k = 0; k < channelCount(); ++k) {
    // Hundredths of a mAU in a sign and six digits, so 12.34 mAU on channel A is "A+001234:0". The
    // clamp keeps a larger value from widening the field.
    const long hundredths = std::clamp(std::lround(v[static_cast<std::size_t>(k)] * 100), -999999L, 999999L);
    items += format("%c%+07ld:0", 'A' + k, hundredths);
  }
  // The plain form has no sum; the extended form, chosen by "SRw1", appends one over the items.
  if (!extendedLines_) return "ABs" + items;
  return "AXs" + items + ":" + qor::checkSum16(items);
}

std::string QorModel::spectrumLine(double seconds) {
  const int first = window_.first;
  const int width = options_.spectrumWidth;
  if (isSeries18() && options_.syncedSpectra) {
    // One item per nm, both ends of the window included. The cap bounds the line for a wide
    // window.
    const int n = std::min(window_.second - first + 1, qor::kMaxSpectrumItems);
    std::string data;
    for (int k = 0; k < n; ++k) data += syncedItem(qor::absorbanceMau(first + k, seconds), width);
    // Counts up per line and is cut to 16 bits, so 0000 follows FFFF and the field keeps its four
    // digits.
    const std::uint16_t sync = syncNumber_++;
    // Header numbers are hexadecimal: a window from 200 to 210 at width 3 with sync number 5
    // starts "SZsX0C8N00BZ3I0005:". The sum covers the items alone, not this header.
    return format("SZsX%03XN%03XZ%XI%04X:", first, n, width, sync) + data + ":" + qor::checkSum24(data);
  }
  const int step = options_.spectrumStep;
  // A last partial step is dropped: 200 to 210 in steps of 4 gives 10 / 4 + 1 = 3 items, at 200,
  // 204 and 208.
  const int n = std::min((window_.second - first) / step + 1, qor::kMaxSpectrumItems);
  std::string data;
  for (int k = 0; k < n; ++k) data += spectrumItem(qor::absorbanceMau(first + k * step, seconds), width);
  // The status trailer stands behind the sum and is not covered by it, so state and errors can
  // change without touching the sum.
  return format("SAsX%03XS%XN%03XZ%X:", first, step, n, width) + data + ":" + qor::checkSum24(data) + statusTrailer();
}

// Shares its record with the "SYr" answer, so a polled page and a streamed one have the same
// layout.
std::string QorModel::statusLine(int page) const {
  const std::string digits = statusRecord(page);
  return "SYs" + digits + ":" + qor::checkSum16(digits);
}

std::string QorModel::answer(const std::string& request, Clock::time_point now) {
  // Handlers take the time from now_. An autozero that has run out is ended before the request is
  // looked at, so the next one is not refused because no tick came between.
  now_ = now;
  finishAutozero();
  lastRequest_ = request;
  // Counts what arrived, before any check: a refused or unknown request counts as well.
  if (request.size() >= 4) ++requestCounts_[request.substr(1, 3)];
  if (request.size() < 4 || request[0] != '#') return "???ERR";
  const std::string echo = request.substr(1, 3);
  for (const Command& c : kCommands) {
    if (echo != c.letters) continue;
    if ((c.fits == Fits::Series18 && !isSeries18()) || (c.fits == Fits::Older && isSeries18())) return echo + "ERR";
    if (std::find(options_.refused.begin(), options_.refused.end(), echo) != options_.refused.end())
      return echo + "ERR";
    // Handlers shared by several commands, as readNumber and acknowledge, tell from this which one
    // was asked. It must be set before the handler is called.
    command_ = echo.substr(0, 2);
    const std::optional<std::string> payload = (this->*c.handler)(std::string_view(request).substr(4));
    // No value means refused and gives ERR. An empty string is a success without data and gives
    // the bare echo.
    if (!payload) return echo + "ERR";
    if (c.silent) return std::string();
    // The instrument did what was asked, and its answer is lost on the way.
    if (const auto lost = std::find(options_.loseOnce.begin(), options_.loseOnce.end(), echo);
        lost != options_.loseOnce.end()) {
      // The entry is used up, so a repeated request gets its answer. The return follows at once
      // because the handler has already done its work.
      options_.loseOnce.erase(lost);
      return std::string();
    }
    // A stray character in place of the answer's last one, as a noisy line
    // leaves one.
    std::string line = echo + *payload;
    // The length stays the same and just the last character is damaged: "MDr2A" becomes "MDr2X",
    // and a bare "SFw" becomes "SFX".
    if (std::find(options_.stray.begin(), options_.stray.end(), echo) != options_.stray.end()) line.back() = 'X';
    if (const auto once = std::find(options_.strayOnce.begin(), options_.strayOnce.end(), echo);
        once != options_.strayOnce.end()) {
      // As above for a single answer; the entry is removed after use, so the host's retry gets an
      // undamaged line.
      line.back() = 'X';
      options_.strayOnce.erase(once);
    }
    return line;
  }
  return "???ERR";
}

// Every line with a sum carries it behind its last ":" (no item contains one).
std::optional<ChecksumField> QorModel::checksumField(ByteView frame) const {
  // Each prefix with the number of hexadecimal digits in its sum. These must match the checkSum16
  // and checkSum24 calls that build the lines.
  static constexpr std::pair<std::string_view, std::size_t> kSums[] = {
      {"SYr", 4}, {"SXr", 4}, {"SYs", 4}, {"AXs", 4}, {"SAs", 6}, {"SZs", 6}, {"SIr", 6}, {"SAr", 6}, {"SPr", 6}};
  const std::string line = asString(frame);
  for (const auto& [prefix, digits] : kSums) {
    if (line.rfind(prefix, 0) != 0) continue;
    const auto colon = line.rfind(':');
    // A line too short for its sum, as an ERR answer is, has no field. More text behind the digits
    // is allowed, since some lines end in a status trailer.
    if (colon == std::string::npos || colon + 1 + digits > line.size()) return std::nullopt;
    return ChecksumField{colon + 1, digits, ChecksumField::Encoding::HexAscii};
  }
  return std::nullopt;
}

// ---- identification and status ---------------------------------------------------------------

std::optional<std::string> QorModel::identity(std::string_view field) {
  // Maps a request's first two letters to the text of that identity field. The firmware goes out
  // as four hexadecimal digits, so 0x0312 reads "0312".
  if (field == "DT") return options_.deviceType;
  if (field == "MD") return options_.model;
  if (field == "SN") return options_.serial;
  if (field == "SW") return format("%04X", options_.firmware);
  if (field == "EX") return options_.extendedName;
  if (field == "AS") return options_.aSpec;
  if (field == "XN") return options_.displayName;
  if (field == "LN") return options_.lampId;
  return std::nullopt;
}

std::optional<std::string> QorModel::readLampHours(std::string_view) {
  // Lamp hours are held in hundredths: 123456 stands for 1234.56 hours and is sent as
  // "L00H123456". The option's limit of 999999 keeps it to six digits.
  return format("L00H%06d", options_.lampHours100);
}

std::string QorModel::statusRecord(int page) const {
  // A record of 48 bytes, sent as 96 hexadecimal digits; bytes not set below stay 0.
  std::array<std::uint8_t, 48> record{};
  record[0] = static_cast<std::uint8_t>(page);
  record[1] = static_cast<std::uint8_t>(state_);
  // The input bits are inverted: a set bit means the input is off. With input 1 on, input 2 off
  // and output 1 on, the byte is 0x02 + 0x40 = 0x42.
  record[5] = static_cast<std::uint8_t>((inputs_.input1() ? 0 : 1) | (inputs_.input2() ? 0 : 2) |
                                        (outputs_ & 1 ? 0x40 : 0) | (outputs_ & 2 ? 0x80 : 0));
  // All 64 error bits, lowest byte first, in bytes 12 to 19.
  for (int i = 0; i < 8; ++i) record[12 + i] = static_cast<std::uint8_t>(errors_ >> (8 * i));
  record[22] = 0x7C;
  // Page words, big-endian: a value that names its page and place.
  for (int i = 0; i < 6; ++i) {
    // Word 3 of page 2 is 3003, so a host that mixes up pages or offsets shows it in the value.
    // The six words fill bytes 24 to 47, the end of the record.
    const std::uint32_t value = static_cast<std::uint32_t>((page + 1) * 1000 + i);
    for (int b = 0; b < 4; ++b) record[24 + 4 * i + b] = static_cast<std::uint8_t>(value >> (24 - 8 * b));
  }
  std::string digits;
  for (std::uint8_t byte : record) digits += format("%02X", byte);
  return digits;
}

std::optional<std::string> QorModel::readStatus18(std::string_view args) {
  const auto page = number(args, 16);
  // Pages are 0 to 7. The test below zero is needed because number() accepts a sign. The page of
  // the status stream is not moved by this request.
  if (!page || *page < 0 || *page > 7) return std::nullopt;
  const std::string digits = statusRecord(*page);
  return digits + ":" + qor::checkSum16(digits);
}

std::optional<std::string> QorModel::readStatusOld(std::string_view) {
  // The same five bytes as the spectrum trailer, but here with a sum over them.
  std::string payload = format("%02X", state_ & 0xFF);
  for (int i = 0; i < 4; ++i) payload += format("%02X", static_cast<unsigned>(errors_ >> (8 * i)) & 0xFF);
  return payload + ":" + qor::checkSum16(payload);
}

// ---- settings ---------------------------------------------------------------------------------------

int* QorModel::numberField(std::string_view letters) {
  // Returns the member itself, so reading and writing work on one place. A numeric setting needs
  // an entry here and in kNumberFormats; with either one lacking, its requests are refused.
  if (letters == "SF") return &sampleRate_;
  if (letters == "TC") return &timeConstant_;
  if (letters == "BW") return &bandwidth_;
  if (letters == "AL") return &autoLamp_;
  if (letters == "OD") return &dFunction_;
  if (letters == "OT") return &dThreshold_;
  if (letters == "BM") return &beepMask_;
  if (letters == "NR") return &negativeRange_;
  if (letters == "LM") return &leakMode_;
  if (letters == "RK") return &remoteKeyLock_;
  return nullptr;
}

namespace {
// Width, base and limits of each numeric setting on the wire.
struct NumberFormat {
  // The limits are inclusive. The width is the exact number of characters in both directions.
  const char* letters;
  int width;
  int base;
  int min, max;
};
constexpr NumberFormat kNumberFormats[] = {
    {"SF", 2, 10, 1, 50}, {"TC", 1, 10, 0, 9},      {"BW", 2, 10, 2, 22}, {"AL", 1, 10, 0, 1},
    {"OD", 1, 10, 0, 8},  {"OT", 5, 10, 0, 99999}, {"BM", 2, 16, 0, 255}, {"NR", 1, 10, 0, 2},
    {"LM", 1, 10, 0, 2},  {"RK", 1, 10, 0, 1},
};
const NumberFormat* numberFormat(std::string_view letters) {
  for (const auto& f : kNumberFormats)
    if (letters == f.letters) return &f;
  return nullptr;
}
}  // namespace

std::optional<std::string> QorModel::readNumber(std::string_view) {
  // command_ selects the setting: a sample rate of 5 reads "05", and a beep mask of 255 reads "FF"
  // as its base is 16.
  const NumberFormat* f = numberFormat(command_);
  const int* field = numberField(command_);
  if (!f || !field) return std::nullopt;
  return format(f->base == 16 ? "%0*X" : "%0*d", f->width, *field);
}

std::optional<std::string> QorModel::writeNumber(std::string_view args) {
  const NumberFormat* f = numberFormat(command_);
  int* field = numberField(command_);
  // The exact width is required: a sample rate of 5 must come as "05", and "5" is refused.
  if (!f || !field || args.size() != static_cast<std::size_t>(f->width)) return std::nullopt;
  const auto v = number(args, f->base);
  if (!v || *v < f->min || *v > f->max) return std::nullopt;
  *field = *v;
  // The line count starts at zero again because the old one was made with the old period. The
  // status stream is left out, as its period does not depend on the sample rate.
  if (field == &sampleRate_) {
    // The running streams go on at the new rate from now.
    for (Stream kind : {Stream::Data, Stream::Spectrum})
      if (clock(kind).on) clock(kind) = StreamClock{true, now_, 0, period(kind)};
  }
  return std::string();
}

std::optional<std::string> QorModel::readWavelengths(std::string_view) {
  std::string payload;
  const int channels = channelCount();
  // Each channel is its letter and three digits, so two channels read as "A254B280" when set to
  // 254 and 280 nm.
  for (int k = 0; k < channels; ++k) payload += format("%c%03d", 'A' + k, wavelengths_[static_cast<std::size_t>(k)]);
  return payload;
}

std::optional<std::string> QorModel::writeWavelengths(std::string_view args) {
  // A host may set fewer channels than the instrument has; the others keep their wavelength. A
  // remainder lost in this division is caught by the exact length check in tagged().
  const int channels = static_cast<int>(args.size() / 4);
  if (channels < 1 || channels > channelCount()) return std::nullopt;
  const auto values = tagged(args, "ABCD", channels, 3);
  if (!values) return std::nullopt;
  for (int k = 0; k < channels; ++k) {
    const int nm = (*values)[static_cast<std::size_t>(k)];
    // All channels are checked before the first is stored, so a refused request leaves every
    // wavelength as it was.
    if (nm < options_.wavelengthMin || nm > options_.wavelengthMax) return std::nullopt;
  }
  for (int k = 0; k < channels; ++k) wavelengths_[static_cast<std::size_t>(k)] = (*values)[static_cast<std::size_t>(k)];
  return std::string();
}

std::optional<std::string> QorModel::readRange(std::string_view) {
  return format("L%03dU%03d", options_.wavelengthMin, options_.wavelengthMax);
}

std::optional<std::string> QorModel::writeWindow(std::string_view args) {
  const auto values = tagged(args, "XY", 2, 3);
  // The first wavelength may not lie above the last, which keeps the item count in spectrumLine()
  // at 1 or more.
  if (!values || (*values)[0] > (*values)[1]) return std::nullopt;
  window_ = {(*values)[0], (*values)[1]};
  return std::string();
}

std::optional<std::string> QorModel::readDisplay(std::string_view) {
  return format("B%dW%dR0", brightness_, channelSelection_);
}

std::optional<std::string> QorModel::writeDisplay(std::string_view args) {
  // All three fields must be present, as in "B3W1R0". The R value is not stored, and readDisplay()
  // states it as 0.
  const auto values = tagged(args, "BWR", 3, 1);
  if (!values || (*values)[0] < 1 || (*values)[0] > 8) return std::nullopt;
  brightness_ = (*values)[0];
  channelSelection_ = (*values)[1];
  return std::string();
}

std::optional<std::string> QorModel::readRatios(std::string_view) {
  return format("A%dB%dC%dD%d", ratios_[0], ratios_[1], ratios_[2], ratios_[3]);
}

std::optional<std::string> QorModel::writeRatios(std::string_view args) {
  // Four single digits in fixed order, as "A1B2C1D1"; the whole set is replaced at once.
  const auto values = tagged(args, "ABCD", 4, 1);
  if (!values) return std::nullopt;
  ratios_ = *values;
  return std::string();
}

std::optional<std::string> QorModel::readOffsets(std::string_view) {
  // The sign is part of the four characters, so 12 reads "+012" and -5 reads "-005";
  // writeOffsets() expects the same width.
  return format("A%+04dB%+04dC%+04dD%+04d", offsets_[0], offsets_[1], offsets_[2], offsets_[3]);
}

std::optional<std::string> QorModel::writeOffsets(std::string_view args) {
  const auto values = tagged(args, "ABCD", 4, 4);
  if (!values) return std::nullopt;
  offsets_ = *values;
  return std::string();
}

std::optional<std::string> QorModel::readDigitalConfig(std::string_view) {
  return format("I%02XO%02X", inputConfig_, outputConfig_);
}

std::optional<std::string> QorModel::writeDigitalConfig(std::string_view args) {
  // Both values are two hexadecimal digits: "I03O40" sets the inputs to 3 and the outputs to 64.
  const auto values = tagged(args, "IO", 2, 2, 16);
  if (!values) return std::nullopt;
  inputConfig_ = (*values)[0];
  outputConfig_ = (*values)[1];
  return std::string();
}

std::optional<std::string> QorModel::readThresholds(std::string_view) {
  return format("A%+05dB%+05d", thresholdA_, thresholdB_);
}

std::optional<std::string> QorModel::writeThresholds(std::string_view args) {
  // Five characters with the sign, as in "A+0100B-0050", matching what readThresholds() sends.
  const auto values = tagged(args, "AB", 2, 5);
  if (!values) return std::nullopt;
  thresholdA_ = (*values)[0];
  thresholdB_ = (*values)[1];
  return std::string();
}

// ---- actions ----------------------------------------------------------------------------------------

std::optional<std::string> QorModel::writeOutputs(std::string_view args) {
  const auto v = number(args, 16);
  // Bits 6 and 7 are the two outputs; a request with any other bit set is refused whole.
  if (!v || args.size() != 2 || (*v & ~0xC0)) return std::nullopt;
  // Moved down to bits 0 and 1 for storage: "80" becomes 2. statusRecord() moves them back up to
  // the same places.
  outputs_ = ((*v & 0x40) ? 1 : 0) | ((*v & 0x80) ? 2 : 0);
  return std::string();
}

std::optional<std::string> QorModel::writeLamp(std::string_view args) {
  if (args != "T" && args != "F") return std::nullopt;
  lampOn_ = args == "T";
  // Lit gives state 2 and dark gives state 0, even during an autozero; finishAutozero() then
  // leaves this state alone.
  state_ = lampOn_ ? 2 : 0;
  return std::string();
}

// An autozero keeps the instrument busy (state 3) for autozeroMs; it is
// refused ("F") without the lamp, in scan mode and while one runs.
std::optional<std::string> QorModel::autozero(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  // "F" is a normal answer, "ZRwF", and not ERR: the request was understood but cannot be done
  // now.
  if (!lampOn_ || scanMode_ || autozeroEnds_) return std::string("F");
  // Counts the autozeros asked for by the host; one that follows from leaving scan mode does not
  // pass here.
  ++autozeros_;
  startAutozero();
  return std::string("T");
}

void QorModel::finishAutozero() {
  // Called from tick() and from answer(), whichever comes first after the end. Without a running
  // autozero it does nothing.
  if (!autozeroEnds_ || now_ < *autozeroEnds_) return;
  autozeroEnds_.reset();
  // If the lamp or a spectra start has set another state meanwhile, that newer state stays.
  if (state_ == 3) state_ = stateBeforeAutozero_;
}

void QorModel::startAutozero() {
  // When the state is 3 already, the saved one must stay; saving 3 would leave the instrument busy
  // after the autozero ends.
  if (state_ != 3) stateBeforeAutozero_ = state_;
  state_ = 3;
  autozeroEnds_ = now_ + std::chrono::milliseconds(options_.autozeroMs);
  signalUs_ = {};  // the zeroed signal starts again
}

std::optional<std::string> QorModel::acknowledge(std::string_view args) {
  // "SR" is the one command of this group with an argument and an effect: 1 selects data lines
  // with a sum, 0 the plain ones. The others are just confirmed.
  if (command_ == "SR") {
    if (args != "0" && args != "1") return std::nullopt;
    extendedLines_ = args == "1";
    return std::string();
  }
  if (!args.empty()) return std::nullopt;
  return std::string();
}

std::optional<std::string> QorModel::acknowledgeTrue(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  // Both commands need the scan flag first, set by "MFwT", and answer "F" without it. "GM" then
  // enters scan mode, in which an autozero is refused.
  if (!scanArmed_) return std::string("F");
  if (command_ == "GM") scanMode_ = true;
  return std::string("T");
}

std::optional<std::string> QorModel::writeScanFlag(std::string_view args) {
  if (args != "T" && args != "F") return std::nullopt;
  // Setting the flag does not enter scan mode by itself, but clearing it leaves that mode.
  scanArmed_ = args == "T";
  if (!scanArmed_ && scanMode_) {
    // With scanExitAutozero the instrument zeroes itself back from scan mode:
    // an autozero asked for meanwhile is refused, and the host retries it.
    scanMode_ = false;
    if (options_.scanExitAutozero) startAutozero();
  }
  return std::string();
}

std::optional<std::string> QorModel::streamData(std::string_view args) {
  // Data needs the lamp. A second start while the stream runs is accepted and restarts its clock
  // from now.
  if (!args.empty() || !lampOn_) return std::nullopt;
  dataStream_ = true;
  startStream(Stream::Data, now_);
  return std::string();
}

std::optional<std::string> QorModel::stopData(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  dataStream_ = false;
  clock(Stream::Data).on = false;
  return std::string();
}

std::optional<std::string> QorModel::writeSpectra18(std::string_view args) {
  // Just two exact argument texts are known, one to start and one to stop; anything else is
  // refused. The start also needs an instrument with spectra.
  if (args == "S1A0I0Q2" && hasSpectra()) {
    spectraStream_ = true;
    state_ = 9;
    startStream(Stream::Spectrum, now_);
    // Series 18 sends its state in separate status lines beside the spectra, so both streams start
    // and stop together.
    startStream(Stream::Status, now_);
  } else if (args == "S0A0I0Q0") {
    spectraStream_ = false;
    clock(Stream::Spectrum).on = clock(Stream::Status).on = false;
  } else {
    return std::nullopt;
  }
  return std::string();
}

// The older instruments answer a spectra start only with their lines; one
// without spectra refuses it.
std::optional<std::string> QorModel::startSpectra(std::string_view args) {
  // Series-18 instruments start their spectra with "MSw" instead and refuse this request.
  if (!args.empty() || isSeries18() || !hasSpectra()) return std::nullopt;
  spectraStream_ = true;
  state_ = 9;
  startStream(Stream::Spectrum, now_);
  return std::string();
}

std::optional<std::string> QorModel::stopSpectra(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  // Stopping when no spectra run is accepted too, so a host can send it at any time.
  spectraStream_ = false;
  clock(Stream::Spectrum).on = false;
  return std::string();
}

// ---- scans and the device's value table --------------------------------------------------------------

std::string QorModel::scanReply(int first, int last, int width, const std::function<std::string(int)>& item) const {
  // Both ends are included. Each item must have exactly width characters, since the header's Z
  // tells the host how to split the data.
  std::string data;
  for (int i = first; i <= last; ++i) data += item(i);
  // The header gives first and last in hexadecimal: 200 to 600 at width 4 starts "X0C8Y258Z4:".
  return format("X%03XY%03XZ%X:", first, last, width) + data + ":" + qor::checkSum24(data) + statusTrailer();
}

namespace {
// Absorbance to the share of light let through: 0 mAU gives 1, 1000 mAU gives 0.1.
double transmittance(double mau) { return std::pow(10.0, -mau / 1000.0); }
}  // namespace

// Intensity in 0.01 % (bits 0-14; bit 15 the point's status) per nm over the window.
std::optional<std::string> QorModel::scanIntensity(std::string_view args) {
  if (!args.empty() || !lampOn_) return std::nullopt;
  return scanReply(window_.first, window_.second, 4, [](int nm) {
    // Scans take the signal at one fixed time, so repeating a scan over the same window gives the
    // same points.
    const double percent = 100.0 * transmittance(qor::absorbanceMau(nm, qor::kScanSeconds));
    // 1000 mAU is 10 %, or 1000 units, "03E8". The limit keeps a value above 327.67 % out of
    // status bit 15.
    return format("%04X", std::min(static_cast<unsigned>(std::lround(percent * 100)), 0x7FFFu));
  });
}

// Absorbance in 0.01 mAU (bits 0-20; bit 21 the sign, bits 22-23 status) per nm over the window.
std::optional<std::string> QorModel::scanAbsorbance(std::string_view args) {
  if (!args.empty() || !lampOn_) return std::nullopt;
  return scanReply(window_.first, window_.second, 6, [](int nm) {
    const double mau = qor::absorbanceMau(nm, qor::kScanSeconds);
    const std::uint32_t m = magnitude(mau, 0.01, 0x1FFFFF);
    // -0.5 mAU is 50 units with bit 21 set, "200032".
    return format("%06X", m | (mau < 0 && m ? 1u << 21 : 0u));
  });
}

// Raw CCD counts (mV) per pixel over the pixels of the instrument's range.
std::optional<std::string> QorModel::scanCcd(std::string_view args) {
  if (!args.empty() || !lampOn_) return std::nullopt;
  auto pixel = [](double nm) { return (nm - 253.7) * qor::kPixelsPerNm + qor::kPixelOffset; };
  // Rounded inwards at both ends, so that no pixel lies outside the wavelength range.
  const int first = static_cast<int>(std::ceil(pixel(options_.wavelengthMin)));
  const int last = static_cast<int>(std::floor(pixel(options_.wavelengthMax)));
  return scanReply(first, last, 4, [](int p) {
    // The inverse of pixel() above; the two must be changed together.
    const double nm = (p - qor::kPixelOffset) / qor::kPixelsPerNm + 253.7;
    // A base of 100 counts plus 4000 at full light: 0 mAU gives 4100, "1004", and 1000 mAU gives
    // 500, "01F4".
    const double counts = 100.0 + 4000.0 * transmittance(qor::absorbanceMau(nm, qor::kScanSeconds));
    return format("%04X", static_cast<unsigned>(std::lround(counts)));
  });
}

// The CCD's calibration as each instrument states it: pixel offset in
// 1/8 pixel ("PP", series 18) or quarter pixels above 2 ("PH"); pixels per
// nm in 1/10000 ("QQ") or 1/40000 ("QW").
std::optional<std::string> QorModel::readCalibration(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  // The command letters choose the unit: an offset of 5.5 pixels would read 44 as "PP" and 5.5 /
  // 0.25 + 2 = 24 as "PH".
  if (command_ == "PP") return format("%ld", std::lround(qor::kPixelOffset / 0.125));
  if (command_ == "PH") return format("%ld", std::lround(qor::kPixelOffset / 0.25) + 2);
  if (command_ == "QQ") return format("%ld", std::lround(qor::kPixelsPerNm * 10000));
  return format("%ld", std::lround(qor::kPixelsPerNm * 40000));
}

// Error history: series 18 keeps a log of 16-byte entries (device time in
// seconds big-endian, previous state, state, two spare bytes, the 64-bit
// mask lowest byte first); the older instrument its state and 32-bit word.
std::string QorModel::errorHistory() const {
  std::string text;
  // Entries run from oldest to newest, each opened by an x. That makes 32 digits for series 18 and
  // 10 for the older instrument.
  for (const auto& e : history_) {
    if (isSeries18()) {
      text += format("x%08X%02X%02X0000", e.seconds, e.previousState & 0xFF, e.state & 0xFF);
      for (int i = 0; i < 8; ++i) text += format("%02X", static_cast<unsigned>(e.errors >> (8 * i)) & 0xFF);
    } else {
      text += format("x%02X", e.state & 0xFF);
      for (int i = 0; i < 4; ++i) text += format("%02X", static_cast<unsigned>(e.errors >> (8 * i)) & 0xFF);
    }
  }
  return text;
}

// The value table: items "<memory><group>_<label>:<value>" joined by ";"
// (memory C code, F fram, R ram; group G general, F configuration,
// P parameter, C calibration, L limit, I information, M measured, S system).
std::optional<std::string> QorModel::readDeviceValues(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  // Seconds since power-on, measured to the now_ that answer() set for this request.
  const auto uptime = std::chrono::duration_cast<std::chrono::seconds>(now_ - powerOn_).count();
  const std::vector<std::string> items = {
      "CG_Type:" + options_.deviceType,
      "CG_Model:" + options_.model,
      "FG_Serial:" + options_.serial,
      format("CG_Firmware:%X.%02X", options_.firmware >> 8, options_.firmware & 0xFF),
      "FG_LampID:" + options_.lampId,
      format("FG_LampHours:%d.%02d", options_.lampHours100 / 100, options_.lampHours100 % 100),
      format("RG_State:%d", state_),
      format("FF_WLMin:%d", options_.wavelengthMin),
      format("FF_WLMax:%d", options_.wavelengthMax),
      format("FP_SampleRate:%d", sampleRate_),
      format("FP_BandWidth:%d", bandwidth_),
      format("FC_PixelOffset:%.3f", qor::kPixelOffset),
      format("FC_Dispersion:%.4f", qor::kPixelsPerNm),
      "FL_TempMax:45",
      format("RI_Uptime:%lld", static_cast<long long>(uptime)),
      format("RM_Signal254:%.2f", qor::absorbanceMau(254, qor::kScanSeconds)),
      format("RS_Autozeros:%d", autozeros_),
      std::string(isSeries18() ? "FS_ERRORS_LOG:" : "FS_ERRORS_HISTORY:") + errorHistory(),
  };
  std::string text;
  // The separator goes before each item except the first, so the table does not end in one.
  for (const auto& item : items) text += (text.empty() ? "" : ";") + item;
  return text;
}

// ---- errors ---------------------------------------------------------------------------------------------

void QorModel::setErrorMask(std::uint64_t mask) {
  // An entry is made only when a bit comes on that was off: going from 1 to 3 is logged, going
  // from 3 back to 1 is not.
  if (mask & ~errors_) {
    // The previous state is that of the last entry. The first entry has none before it and takes
    // the current state.
    const int previous = history_.empty() ? state_ : history_.back().state;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now_ - powerOn_).count();
    history_.push_back({static_cast<std::uint32_t>(seconds), previous, state_, mask});
    // Keeps the 16 newest entries and drops the oldest.
    if (history_.size() > 16) history_.pop_front();
  }
  errors_ = mask;
}

void QorModel::setErrorBit(int bit, bool on) {
  // Shifting a 64-bit value by a negative count or by 64 and more is undefined, so such bits are
  // ignored.
  if (bit < 0 || bit > 63) return;
  const std::uint64_t b = std::uint64_t{1} << bit;
  setErrorMask(on ? errors_ | b : errors_ & ~b);
}

// ---- settings from the command line -------------------------------------------------------------------

void QorModel::setOption(std::string_view key, std::string_view value) {
  auto text = [&](std::size_t limit) {
    if (value.size() > limit) throw std::invalid_argument("qor: " + std::string(key) + " is too long");
    return std::string(value);
  };
  auto integer = [&](int min, int max, int base = 10) {
    // The limits are inclusive, and bad text and a value out of range throw the same message.
    // Nothing has been stored at that point.
    const auto v = number(value, base);
    if (!v || *v < min || *v > max) throw std::invalid_argument("qor: bad value for " + std::string(key));
    return *v;
  };
  if (key == "variant") {
    // A variant is another instrument; where the simulator answers the
    // discovery and which requests it is told to refuse are not part of it.
    const std::string discoveryAddress = options_.discoveryAddress;
    // Copied before options_ is replaced as a whole and put back afterwards. An unknown variant
    // throws before options_ is touched.
    const std::uint16_t discoveryPort = options_.discoveryPort;
    std::vector<std::string> refused = options_.refused;
    std::vector<std::string> stray = options_.stray;
    std::vector<std::string> strayOnce = options_.strayOnce;
    std::vector<std::string> loseOnce = options_.loseOnce;
    if (value == "series18") options_ = qor::series18();
    else if (value == "old") options_ = qor::olderTwoChannel();
    else throw std::invalid_argument("qor: variant is series18 or old");
    options_.discoveryAddress = discoveryAddress;
    options_.discoveryPort = discoveryPort;
    options_.refused = std::move(refused);
    options_.stray = std::move(stray);
    options_.strayOnce = std::move(strayOnce);
    options_.loseOnce = std::move(loseOnce);
    // The new instrument can have another wavelength range, so the window is set to all of it
    // again.
    window_ = {options_.wavelengthMin, options_.wavelengthMax};
  } else if (key == "type") {
    options_.deviceType = text(32);
  } else if (key == "model") {
    options_.model = text(16);
  } else if (key == "serial") {
    options_.serial = text(32);
  } else if (key == "firmware") {
    // Read as hexadecimal, the way "SWr" states it: "0312" is version 3.12 in the value table.
    options_.firmware = static_cast<std::uint16_t>(integer(0, 0xFFFF, 16));
  } else if (key == "lamp-hours") {
    options_.lampHours100 = integer(0, 999999);
  } else if (key == "overlong") {
    options_.overlong = static_cast<std::size_t>(integer(0, 1 << 20));
  } else if (key == "inputs") {
    // Bit 0 is input 1 and bit 1 is input 2, so 2 turns on just the second and 3 both.
    const int bits = integer(0, 3);
    setInputs(bits & 1, bits & 2);
  } else if (key == "errors") {
    // Up to 64 bits: the series-18 instruments report error bits above 31.
    std::uint64_t mask = 0;
    // Parsed straight into 64 bits, because number() returns an int and would refuse the higher
    // error bits.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), mask, 16);
    if (value.empty() || error != std::errc() || end != value.data() + value.size())
      throw std::invalid_argument("qor: errors is a hexadecimal mask of up to 64 bits");
    setErrorMask(mask);
  } else if (key == "error") {
    // Adds one bit to the mask, whereas the key errors replaces the whole mask.
    setErrorBit(integer(0, 63), true);
  } else if (key == "lamp") {
    // The lamp at power-on: lit (measuring, the stream off) or dark.
    if (value != "on" && value != "off") throw std::invalid_argument("qor: lamp is on or off");
    lampOn_ = value == "on";
    state_ = lampOn_ ? 2 : 0;
  } else if (key == "autozero-ms") {
    options_.autozeroMs = integer(0, 600000);
  } else if (key == "scan-exit-autozero") {
    options_.scanExitAutozero = integer(0, 1) == 1;
  } else if (key == "status-ms") {
    options_.statusMs = integer(10, 600000);
  } else if (key == "spectra") {
    if (value != "SAs" && value != "SZs") throw std::invalid_argument("qor: spectra is SAs or SZs");
    options_.syncedSpectra = value == "SZs";
  } else if (key == "spectrum-step") {
    // The step is one hexadecimal digit in the "SAs" header, hence at most 15. 0 would divide by
    // zero in spectrumLine().
    options_.spectrumStep = integer(1, 15);
  } else if (key == "spectrum-width") {
    // The compact items need three characters, and the buffer in spectrumItem() is sized for 8
    // digits.
    options_.spectrumWidth = integer(3, 8);
  } else if (key == "stall-after") {
    options_.stallAfter = integer(0, 1 << 30);
  } else if (key == "refuse") {
    // The text is compared with a request's three letters as they come, case included. Each call
    // adds one more request to the list.
    if (value.size() != 3) throw std::invalid_argument("qor: refuse takes a request's letters, as MDr or ZRw");
    options_.refused.emplace_back(value);
  } else if (key == "stray" || key == "stray-once") {
    if (value.size() != 3)
      throw std::invalid_argument("qor: " + std::string(key) + " takes a request's letters, as LLr");
    (key == "stray" ? options_.stray : options_.strayOnce).emplace_back(value);
  } else if (key == "lose-once") {
    // Each entry loses one answer, so giving the same letters twice loses two.
    if (value.size() != 3) throw std::invalid_argument("qor: lose-once takes a request's letters, as ZRw");
    options_.loseOnce.emplace_back(value);
  } else if (key == "discovery") {
    // Keeps the discovery answers on this machine; any other address is refused before it is
    // stored.
    if (!isLoopbackAddress(std::string(value)))
      throw std::invalid_argument("qor: discovery takes a 127.0.0.0/8 address");
    options_.discoveryAddress = std::string(value);
  } else if (key == "discovery-port") {
    options_.discoveryPort = static_cast<std::uint16_t>(integer(0, 65535));
  } else {
    // Settings of the base class are not part of the identity, so the discovery reply need not be
    // built again.
    Model::setOption(key, value);
    return;
  }
  // The reply tells the identity as it now stands.
  updateDiscovery();
}

// ---- LAN discovery ------------------------------------------------------------------------------------

void QorModel::updateDiscovery() {
  // Called after each change of the options here, so that address, port and reply content always
  // go out together.
  applyDiscoverySetting(discovery_, options_.discoveryAddress, options_.discoveryPort, qor::discoveryPayload(options_));
}

// The port of the responder itself and not the option; 0 means that none is running.
std::uint16_t QorModel::discoveryPort() const { return discovery_ ? discovery_->port() : 0; }

namespace {
// A static object, so the model is registered during program start without a call from elsewhere.
// The factory builds it with default options, and later settings change it from there.
const ModelRegistration registration{
    "qor", "Qor CCD UV-Vis detector on ASCII lines (--set variant=old for the older two-channel one)",
    [] { return std::make_unique<QorModel>(); }};
}  // namespace

}  // namespace kvo::sim
