#include "kvo/sim/qor_model.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "kvo/sim/model_registry.h"

namespace kvo::sim {

namespace qor {

Options series18() { return Options{}; }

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

std::string checkSum16(std::string_view payload) {
  unsigned sum = 0;
  for (unsigned char c : payload) sum += c;
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04X", sum & 0xFFFFu);
  return digits;
}

}  // namespace qor

namespace {

template <class... Args>
std::string format(const char* pattern, Args... args) {
  char buffer[128];
  const int n = std::snprintf(buffer, sizeof buffer, pattern, args...);
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0u);
}

// A whole field as a number: optional sign, then only digits of the base.
std::optional<int> number(std::string_view text, int base = 10) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return negative ? -value : value;
}

// Tagged fields "A<value>B<value>..." of fixed widths.
std::optional<std::array<int, 4>> tagged(std::string_view args, const char* letters, int count, std::size_t width,
                                         int base = 10) {
  std::array<int, 4> values{};
  if (args.size() != static_cast<std::size_t>(count) * (width + 1)) return std::nullopt;
  for (int k = 0; k < count; ++k) {
    const std::string_view field = args.substr(k * (width + 1), width + 1);
    if (field[0] != letters[k]) return std::nullopt;
    const auto v = number(field.substr(1), base);
    if (!v) return std::nullopt;
    values[static_cast<std::size_t>(k)] = *v;
  }
  return values;
}

}  // namespace

struct QorModel::Command {
  const char* letters;  // two command letters and the access letter
  bool series18Only;
  bool silent;  // the instrument starts its lines instead of answering
  Handler handler;
};

// The instrument's command set. Numeric settings share readNumber and
// writeNumber (their fields are in numberField); the rest have their own.
const QorModel::Command QorModel::kCommands[] = {
    {"DTr", false, false, &QorModel::readDeviceType},
    {"MDr", false, false, &QorModel::readModel},
    {"SNr", false, false, &QorModel::readSerial},
    {"SWr", false, false, &QorModel::readFirmware},
    {"EXr", false, false, &QorModel::readExtended},
    {"ASr", false, false, &QorModel::readASpec},
    {"XNr", true, false, &QorModel::readDisplayName},
    {"LLr", false, false, &QorModel::readLampHours},
    {"LNr", false, false, &QorModel::readLampId},
    {"SYr", true, false, &QorModel::readStatus18},
    {"SXr", false, false, &QorModel::readStatusOld},
    {"SFr", false, false, &QorModel::readNumber},
    {"SFw", false, false, &QorModel::writeNumber},
    {"TCr", false, false, &QorModel::readNumber},
    {"TCw", false, false, &QorModel::writeNumber},
    {"BWr", false, false, &QorModel::readNumber},
    {"BWw", false, false, &QorModel::writeNumber},
    {"ALr", false, false, &QorModel::readNumber},
    {"ALw", false, false, &QorModel::writeNumber},
    {"ODr", false, false, &QorModel::readNumber},
    {"ODw", false, false, &QorModel::writeNumber},
    {"OTr", false, false, &QorModel::readNumber},
    {"OTw", false, false, &QorModel::writeNumber},
    {"WLr", false, false, &QorModel::readWavelengths},
    {"WLw", false, false, &QorModel::writeWavelengths},
    {"WRr", false, false, &QorModel::readRange},
    {"WSw", false, false, &QorModel::writeWindow},
    {"BMr", true, false, &QorModel::readNumber},
    {"BMw", true, false, &QorModel::writeNumber},
    {"NRr", true, false, &QorModel::readNumber},
    {"NRw", true, false, &QorModel::writeNumber},
    {"LMr", true, false, &QorModel::readNumber},
    {"LMw", true, false, &QorModel::writeNumber},
    {"RKr", true, false, &QorModel::readNumber},
    {"RKw", true, false, &QorModel::writeNumber},
    {"DSr", true, false, &QorModel::readDisplay},
    {"DSw", true, false, &QorModel::writeDisplay},
    {"AGr", true, false, &QorModel::readRatios},
    {"AGw", true, false, &QorModel::writeRatios},
    {"AOr", true, false, &QorModel::readOffsets},
    {"AOw", true, false, &QorModel::writeOffsets},
    {"FGr", true, false, &QorModel::readDigitalConfig},
    {"FGw", true, false, &QorModel::writeDigitalConfig},
    {"FTr", true, false, &QorModel::readThresholds},
    {"FTw", true, false, &QorModel::writeThresholds},
    {"FSw", false, false, &QorModel::writeOutputs},
    {"LPw", false, false, &QorModel::writeLamp},
    {"ZRw", false, false, &QorModel::autozero},
    {"HCw", true, false, &QorModel::acknowledge},
    {"BEw", true, false, &QorModel::acknowledge},
    {"SRw", false, false, &QorModel::acknowledge},
    {"MFw", false, false, &QorModel::writeScanFlag},
    {"EMw", false, false, &QorModel::acknowledgeTrue},
    {"GMw", false, false, &QorModel::acknowledgeTrue},
    {"AXs", false, false, &QorModel::streamData},
    {"ABu", false, false, &QorModel::stopData},
    {"MSw", true, false, &QorModel::writeSpectra18},
    {"SAs", false, true, &QorModel::startSpectra},
    {"SAu", false, false, &QorModel::stopSpectra},
};

QorModel::QorModel(qor::Options options) : options_(std::move(options)) {
  window_ = {options_.wavelengthMin, options_.wavelengthMax};
}

bool QorModel::isSeries18() const {
  for (const char* word : {"Pimo", "Qor18", "Zet18"})
    if (options_.deviceType.rfind(word, 0) == 0) return true;
  return false;
}

void QorModel::reset() {
  framer_.reset();
  dataStream_ = spectraStream_ = false;
  // A new session starts from idle lines (a replugged pair lowers them).
  linesDirty_ = !(input1_ && input2_);
}

void QorModel::setInputs(bool input1, bool input2) {
  input1_ = input1;
  input2_ = input2;
  linesDirty_ = true;
}

ModemLines QorModel::modemLines() const {
  ModemLines lines;
  lines.cts = !input1_;  // an input is on while its line is inactive
  lines.dsr = !input2_;
  return lines;
}

void QorModel::tick(Session& session) {
  if (!linesDirty_) return;
  session.setModemLines(modemLines());
  linesDirty_ = false;
}

void QorModel::onBytes(ByteView data, Session& session) {
  for (const std::string& line : framer_.feed(data)) {
    if (options_.overlong) session.send(std::string(options_.overlong, 'x') + "\n");
    if (session.instrumentError() && line.size() >= 4 && line[0] == '#') {
      session.send(line.substr(1, 3) + "ERR\n");
      continue;
    }
    const std::string reply = answer(line);
    if (!reply.empty()) session.send(reply + "\n");
  }
}

std::string QorModel::answer(const std::string& request) {
  lastRequest_ = request;
  if (request.size() < 4 || request[0] != '#') return "???ERR";
  const std::string echo = request.substr(1, 3);
  for (const Command& c : kCommands) {
    if (echo != c.letters) continue;
    if (c.series18Only && !isSeries18()) return echo + "ERR";
    command_ = echo.substr(0, 2);
    const std::optional<std::string> payload = (this->*c.handler)(std::string_view(request).substr(4));
    if (!payload) return echo + "ERR";
    return c.silent ? std::string() : echo + *payload;
  }
  return "???ERR";
}

std::optional<ChecksumField> QorModel::checksumField(ByteView frame) const {
  const std::string line = asString(frame);
  if (line.rfind("SYr", 0) != 0 && line.rfind("SXr", 0) != 0) return std::nullopt;
  const auto colon = line.rfind(':');
  if (colon == std::string::npos || colon + 5 > line.size()) return std::nullopt;
  return ChecksumField{colon + 1, 4, ChecksumField::Encoding::HexAscii};
}

// ---- identification and status ---------------------------------------------------------------

std::optional<std::string> QorModel::identity(std::string_view field) {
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
  return format("L00H%06d", options_.lampHours100);
}

std::string QorModel::statusRecord(int page) const {
  std::array<std::uint8_t, 48> record{};
  record[0] = static_cast<std::uint8_t>(page);
  record[1] = static_cast<std::uint8_t>(state_);
  record[5] = static_cast<std::uint8_t>((input1_ ? 0 : 1) | (input2_ ? 0 : 2) | (outputs_ & 1 ? 0x40 : 0) |
                                        (outputs_ & 2 ? 0x80 : 0));
  for (int i = 0; i < 8; ++i) record[12 + i] = static_cast<std::uint8_t>(errors_ >> (8 * i));
  record[22] = 0x7C;
  // Page words, big-endian: a value that names its page and place.
  for (int i = 0; i < 6; ++i) {
    const std::uint32_t value = static_cast<std::uint32_t>((page + 1) * 1000 + i);
    for (int b = 0; b < 4; ++b) record[24 + 4 * i + b] = static_cast<std::uint8_t>(value >> (24 - 8 * b));
  }
  std::string digits;
  for (std::uint8_t byte : record) digits += format("%02X", byte);
  return digits;
}

std::optional<std::string> QorModel::readStatus18(std::string_view args) {
  const auto page = number(args, 16);
  if (!page || *page < 0 || *page > 7) return std::nullopt;
  const std::string digits = statusRecord(*page);
  return digits + ":" + qor::checkSum16(digits);
}

std::optional<std::string> QorModel::readStatusOld(std::string_view) {
  std::string payload = format("%02X", state_ & 0xFF);
  for (int i = 0; i < 4; ++i) payload += format("%02X", static_cast<unsigned>(errors_ >> (8 * i)) & 0xFF);
  return payload + ":" + qor::checkSum16(payload);
}

// ---- settings ---------------------------------------------------------------------------------------

int* QorModel::numberField(std::string_view letters) {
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
  const NumberFormat* f = numberFormat(command_);
  const int* field = numberField(command_);
  if (!f || !field) return std::nullopt;
  return format(f->base == 16 ? "%0*X" : "%0*d", f->width, *field);
}

std::optional<std::string> QorModel::writeNumber(std::string_view args) {
  const NumberFormat* f = numberFormat(command_);
  int* field = numberField(command_);
  if (!f || !field || args.size() != static_cast<std::size_t>(f->width)) return std::nullopt;
  const auto v = number(args, f->base);
  if (!v || *v < f->min || *v > f->max) return std::nullopt;
  *field = *v;
  return std::string();
}

std::optional<std::string> QorModel::readWavelengths(std::string_view) {
  std::string payload;
  const int channels = isSeries18() ? 4 : 2;
  for (int k = 0; k < channels; ++k) payload += format("%c%03d", 'A' + k, wavelengths_[static_cast<std::size_t>(k)]);
  return payload;
}

std::optional<std::string> QorModel::writeWavelengths(std::string_view args) {
  const int channels = static_cast<int>(args.size() / 4);
  if (channels < 1 || channels > (isSeries18() ? 4 : 2)) return std::nullopt;
  const auto values = tagged(args, "ABCD", channels, 3);
  if (!values) return std::nullopt;
  for (int k = 0; k < channels; ++k) {
    const int nm = (*values)[static_cast<std::size_t>(k)];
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
  if (!values || (*values)[0] > (*values)[1]) return std::nullopt;
  window_ = {(*values)[0], (*values)[1]};
  return std::string();
}

std::optional<std::string> QorModel::readDisplay(std::string_view) {
  return format("B%dW%dR0", brightness_, channelSelection_);
}

std::optional<std::string> QorModel::writeDisplay(std::string_view args) {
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
  const auto values = tagged(args, "ABCD", 4, 1);
  if (!values) return std::nullopt;
  ratios_ = *values;
  return std::string();
}

std::optional<std::string> QorModel::readOffsets(std::string_view) {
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
  const auto values = tagged(args, "AB", 2, 5);
  if (!values) return std::nullopt;
  thresholdA_ = (*values)[0];
  thresholdB_ = (*values)[1];
  return std::string();
}

// ---- actions ----------------------------------------------------------------------------------------

std::optional<std::string> QorModel::writeOutputs(std::string_view args) {
  const auto v = number(args, 16);
  if (!v || args.size() != 2 || (*v & ~0xC0)) return std::nullopt;
  outputs_ = ((*v & 0x40) ? 1 : 0) | ((*v & 0x80) ? 2 : 0);
  return std::string();
}

std::optional<std::string> QorModel::writeLamp(std::string_view args) {
  if (args != "T" && args != "F") return std::nullopt;
  lampOn_ = args == "T";
  state_ = lampOn_ ? 2 : 0;
  return std::string();
}

std::optional<std::string> QorModel::autozero(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  if (!lampOn_) return std::string("F");
  ++autozeros_;
  return std::string("T");
}

std::optional<std::string> QorModel::acknowledge(std::string_view args) {
  if (command_ == "SR" && args != "1") return std::nullopt;
  if (command_ != "SR" && !args.empty()) return std::nullopt;
  return std::string();
}

std::optional<std::string> QorModel::acknowledgeTrue(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  if (!scanArmed_) return std::string("F");
  if (command_ == "GM") scanMode_ = true;
  return std::string("T");
}

std::optional<std::string> QorModel::writeScanFlag(std::string_view args) {
  if (args != "T" && args != "F") return std::nullopt;
  scanArmed_ = args == "T";
  if (!scanArmed_) scanMode_ = false;
  return std::string();
}

std::optional<std::string> QorModel::streamData(std::string_view args) {
  if (!args.empty() || !lampOn_) return std::nullopt;
  dataStream_ = true;
  return std::string();
}

std::optional<std::string> QorModel::stopData(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  dataStream_ = false;
  return std::string();
}

std::optional<std::string> QorModel::writeSpectra18(std::string_view args) {
  if (args == "S1A0I0Q2") {
    spectraStream_ = true;
    state_ = 9;
  } else if (args == "S0A0I0Q0") {
    spectraStream_ = false;
  } else {
    return std::nullopt;
  }
  return std::string();
}

std::optional<std::string> QorModel::startSpectra(std::string_view args) {
  if (!args.empty() || isSeries18()) return std::nullopt;
  spectraStream_ = true;
  state_ = 9;
  return std::string();
}

std::optional<std::string> QorModel::stopSpectra(std::string_view args) {
  if (!args.empty()) return std::nullopt;
  spectraStream_ = false;
  return std::string();
}

// ---- settings from the command line -------------------------------------------------------------------

void QorModel::setOption(std::string_view key, std::string_view value) {
  auto text = [&](std::size_t limit) {
    if (value.size() > limit) throw std::invalid_argument("qor: " + std::string(key) + " is too long");
    return std::string(value);
  };
  auto integer = [&](int min, int max, int base = 10) {
    const auto v = number(value, base);
    if (!v || *v < min || *v > max) throw std::invalid_argument("qor: bad value for " + std::string(key));
    return *v;
  };
  if (key == "variant") {
    if (value == "series18") options_ = qor::series18();
    else if (value == "old") options_ = qor::olderTwoChannel();
    else throw std::invalid_argument("qor: variant is series18 or old");
    window_ = {options_.wavelengthMin, options_.wavelengthMax};
  } else if (key == "type") {
    options_.deviceType = text(32);
  } else if (key == "model") {
    options_.model = text(16);
  } else if (key == "serial") {
    options_.serial = text(32);
  } else if (key == "firmware") {
    options_.firmware = static_cast<std::uint16_t>(integer(0, 0xFFFF, 16));
  } else if (key == "lamp-hours") {
    options_.lampHours100 = integer(0, 999999);
  } else if (key == "overlong") {
    options_.overlong = static_cast<std::size_t>(integer(0, 1 << 20));
  } else if (key == "inputs") {
    const int bits = integer(0, 3);
    setInputs(bits & 1, bits & 2);
  } else if (key == "errors") {
    const auto v = number(value, 16);
    if (!v) throw std::invalid_argument("qor: errors is a hexadecimal mask");
    errors_ = static_cast<std::uint32_t>(*v);
  } else {
    Model::setOption(key, value);
  }
}

namespace {
const ModelRegistration registration{
    "qor", "Qor CCD UV-Vis detector on ASCII lines (--set variant=old for the older two-channel one)",
    [] { return std::make_unique<QorModel>(); }};
}  // namespace

}  // namespace kvo::sim
