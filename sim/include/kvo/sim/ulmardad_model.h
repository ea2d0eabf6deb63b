// The "ulmardad" model: an UlmarDAD diode-array detector with up to four
// wavelength channels A-D on ASCII lines over a serial line (the module talks
// to it through the handshake serial pipe; 19200, 38400 or 57600 baud by the
// model). A request is "#", two command letters, an access letter (r w s u),
// arguments and LF; the answer echoes the three letters, carries the payload
// and ends with LF. A write is answered with its whole request text, a
// refused request with the echo and "ERR", an unknown one with "???ERR".
//
// The model letter ("#MDr") fixes the channel count and the wavelength range
// (modelInfo below); the QOR letters take the longest wavelength from the
// last three characters of the device type.
//
// The absorbance stream: "#ABs" (no answer of its own) starts the lines
//   ABs <per channel: letter, value in 0.01 mAU as a sign and 6 digits, ":", range flag> LF
// at the sampling rate ("#SFw", 1-20 Hz) until "#ABu" ("ABu") or the lamp
// goes off; a start while the lamp is off or warming starts nothing (the
// host asks again once the status reads 2). Line k after power-on or
// autozero carries the synthetic sample of kvo/sim/tavra_signals.h at each
// channel's wavelength at k periods (signalSeconds(), streamLine()); after an
// autozero the values are taken against the signal at the zeroing, so the
// baseline reads 0. Beyond +-5000 mAU an item carries the over (1) or under
// (2) flag. Channel D follows the D function when the instrument has one.
//
// Status "#STr": state (0 lamp off, 1 warming up, 2 lamp on, 3 autozero) as
// 2 hex digits, then the 32-bit error word as four bytes lowest first.
// Scans "#SAr" (absorbance, 6 digits a sample: 0.01 mAU in bits 0-20, bit 21
// the sign, bits 22-23 the range flag) and "#SIr" (intensity, 4 digits: 0.01 %
// in bits 0-14) cover the scan window ("#WSw"): "X" first and "Y" last nm (3
// hex digits each), "Z" the width, ":", the samples, ":", the sum of the
// sample characters modulo 2^24 (6 hex digits), then LF and nothing more.
//
// The two digital inputs are the modem lines CTS and DSR of the serial pair
// (an input is on while its line is inactive). Faults beyond the framework's
// frame faults (which act on stream lines as on answers): the instrument-error
// switch raises the error bit `fault-error` in the status and sends "ABsERR"
// in place of every stream line; `stall-after=N` stops the stream lines after
// N of them until the host starts the stream again.
//
// The action log: every write taken, the autozero and the stream's start and
// stop, with its instant (actions()); with `action-log=FILE` also one line
// each in the file ("1.500 SFw05").
//
// Runs on its endpoint's thread; tests use Endpoint::withModel.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvo/sim/ascii_instrument.h"
#include "kvo/sim/framing.h"
#include "kvo/sim/model.h"

namespace kvo::sim {

namespace ulmardad {

// What a model letter fixes. Any letter the table lacks (there is no "G") is model A.
struct ModelInfo {
  int channels;
  std::uint32_t baud;
  int shortestNm, longestNm;
};
ModelInfo modelInfo(char letter, std::string_view deviceType);

// Whether the instrument knows the D-channel commands (ODr/ODw/OTr/OTw): yes,
// not at all ("???ERR"), or it refuses them ("ODrERR").
enum class DFunctions { On, Off, Refused };

struct Options {
  std::string deviceType = "ULMARDAD";
  char model = 'A';
  std::string serial = "UD-2041";
  std::uint16_t firmware = 0x0115;  // "SWr0115" reads as 1.15
  int lampHours100 = 123456;        // hundredths of an hour
  int displayFirmware = 123;        // "XSr123" reads as 1.23
  std::string displayName = "ULMARDAD";  // "XNr"; a Sendo instrument says SENDODAD
  DFunctions dFunctions = DFunctions::On;
  bool lampOnAtPowerOn = true;  // lit and warmed up at power-on
  int warmupMs = 1000;          // state 1 after the lamp is switched on
  int autozeroMs = 500;         // state 3 after an autozero
  int faultError = 0;           // the error bit of the instrument-error switch
  int stallAfter = 0;           // stream lines after each stream start before the stream stalls; 0 never
  std::string actionLogPath;    // the action log also goes to this file; empty: not
};

// One command taken: its request without "#" and LF, and when.
struct Action {
  double seconds;  // since power-on
  std::string command;
};
// As a line of the action-log file: seconds with three decimals, then the command.
std::string actionLine(const Action& action);

// Over and under range of a stream item, mAU.
inline constexpr double kRangeMau = 5000.0;
// One stream item of channel `index`: letter, 0.01 mAU as "%+07ld", ":", range flag.
std::string streamItem(int index, double mau);
// Absorbance scan sample: 0.01 mAU in bits 0-20, bit 21 the sign, beyond the field the over (1) or under (2)
// flag in bits 22-23 with the value at the limit.
unsigned absorbanceSample(double mau);
// Intensity in percent at `nm`: the light the sample lets through at the scan's instant.
double intensityPercent(double nm);

inline constexpr double kScanSeconds = 2.0;  // scans and intensities are taken at the first compound's apex

}  // namespace ulmardad

class UlmarDadModel : public Model {
 public:
  explicit UlmarDadModel(ulmardad::Options options = {});

  std::string name() const override { return "ulmardad"; }
  void reset() override;
  void onBytes(ByteView data, Session& session) override;
  std::chrono::milliseconds tickInterval() const override { return std::chrono::milliseconds{20}; }
  void tick(Session& session) override;
  std::optional<Clock::time_point> nextTickDue(Clock::time_point now) const override;
  void onHostLines(HostLines lines, Session&) override { hostLines_ = lines; }
  std::optional<ChecksumField> checksumField(ByteView frame) const override;
  void setOption(std::string_view key, std::string_view value) override;

  // Inputs 1 and 2 (true = on), driven onto CTS and DSR.
  void setInputs(bool input1, bool input2) { inputs_.set(input1, input2); }
  void setErrorBit(int bit, bool on) { lamp_.setErrorBit(bit, on); }

  // The instrument at the instant of the last call.
  int state() const { return lamp_.phase(now_); }
  std::uint32_t errorWord() const { return lamp_.errorWord(); }
  ulmardad::ModelInfo info() const { return ulmardad::modelInfo(options_.model, options_.deviceType); }
  bool lampOn() const { return lamp_.lampOn(); }
  bool streaming() const { return stream_.on; }
  int rate() const { return rate_; }
  std::chrono::microseconds period() const { return std::chrono::microseconds(1000000 / rate_); }
  const std::array<int, 4>& wavelengths() const { return wavelengths_; }
  std::pair<int, int> window() const { return window_; }
  int autozeros() const { return autozeros_; }
  HostLines hostLines() const { return hostLines_; }
  const std::vector<ulmardad::Action>& actions() const { return actions_; }
  // Signal time of the next stream line, seconds.
  double signalSeconds() const;
  // What channel `index` measures at signal time `seconds`, mAU (after the autozero, against its zero).
  double channelMau(int index, double seconds) const;
  // The stream line at signal time `seconds`, without LF.
  std::string streamLine(double seconds) const;

  // One answer line without its LF, as the instrument gives it; empty when it
  // sends nothing (the stream start).
  std::string answer(const std::string& request, Clock::time_point now = Clock::now());

 private:
  struct Command;
  using Handler = std::optional<std::string> (UlmarDadModel::*)(std::string_view args);
  static const Command kCommands[];

  std::optional<std::string> identity(std::string_view args);
  std::optional<std::string> readLampHours(std::string_view args);
  std::optional<std::string> readStatus(std::string_view args);
  std::optional<std::string> readSetting(std::string_view args);
  std::optional<std::string> writeSetting(std::string_view args);
  std::optional<std::string> readWavelengths(std::string_view args);
  std::optional<std::string> writeWavelengths(std::string_view args);
  std::optional<std::string> readLamp(std::string_view args);
  std::optional<std::string> writeLamp(std::string_view args);
  std::optional<std::string> autozero(std::string_view args);
  std::optional<std::string> readIntensity(std::string_view args);
  std::optional<std::string> readReport(std::string_view args);
  std::optional<std::string> readRange(std::string_view args);
  std::optional<std::string> readWindow(std::string_view args);
  std::optional<std::string> writeWindow(std::string_view args);
  std::optional<std::string> scan(std::string_view args);
  std::optional<std::string> startStream(std::string_view args);
  std::optional<std::string> stopStream(std::string_view args);

  int* numberField(std::string_view letters);  // of SF, TC, HF, OD, OT
  double zeroMau(double nm) const;
  void logAction(const std::string& command);
  void restartStreamClock();
  void sendLine(Session& session, const std::string& line);
  void emitStream(Session& session);

  ulmardad::Options options_;
  LineFramer framer_;
  std::string letters_;  // of the request being answered
  std::string args_;     // the same request's arguments, for the write echo
  std::array<int, 4> wavelengths_{254, 280, 230, 320};
  std::pair<int, int> window_;
  int rate_ = 10, timeConstant_ = 2, halfWidth_ = 4, dFunction_ = 0, threshold100_ = 100;
  ascii::DetectorLamp lamp_;
  ascii::ModemInputs inputs_;
  HostLines hostLines_{};
  int autozeros_ = 0;
  bool zeroed_ = false;  // an autozero took the signal's start as zero
  Clock::time_point powerOn_ = Clock::now();
  Clock::time_point now_ = powerOn_;  // of the call being served
  std::vector<ulmardad::Action> actions_;

  // Line k (from 1) of a running stream is due k periods after its start; a
  // stalled endpoint thread catches up, so counts stay exact.
  struct StreamClock {
    bool on = false;
    Clock::time_point start{};
    std::uint64_t due = 0;
  } stream_;
  std::int64_t signalUs_ = 0;                // signal time of the last line: since power-on or autozero
  std::uint64_t linesSinceStart_ = 0;        // since the last stream start (the stall fault)
};

}  // namespace kvo::sim
