// The "orvexdad" model: an OrvexDAD diode-array detector on ASCII lines over
// a serial line (57600 baud 8N1; the module always talks to it through the
// handshake serial pipe). A request is "#", two command letters, an access
// letter (r w s u), arguments and LF; the answer echoes the three letters,
// carries the payload and ends with LF. A refused request is answered with
// the echo and "ERR", an unknown one with "???ERR".
//
// While the stream is on ("#SAs" ... "#SAu") the instrument sends five "SAs"
// lines a second, each the spectrum of the scan window ("#WSw", first and
// last nm) sampled every step nm ("#HFw"):
//   SAs X<first nm, 3 hex> S<step, 1 hex> N<samples, 3 hex> Z4 : samples : <sum, 6 hex> <state, 2 hex>
//   <error word, 3 or 4 bytes of 2 hex, lowest first> LF
// A sample is 4 hex digits: mAU in bits 0-12, bit 13 the sign, bits 14-15 the
// range flag (1 over, 2 under); the sum is that of the sample characters
// modulo 2^24. Line k after power-on or autozero carries the synthetic sample
// of kvo/sim/tavra_signals.h at k x 0.2 s (k line periods: `line-ms` makes an
// instrument that streams slower), so tests recompute every value
// (signalSeconds(), streamLine()).
//
// States: 0 lamp off, 1 warming up, 3 autozero, 9 measuring with the stream
// on, 2 the lamp ready with the stream off (a host's status poll switches a
// silent stream on again when it reads 2).
//
// The two digital inputs are the modem lines CTS and DSR of the serial pair
// (an input is on while its line is inactive); both start on, as the lines
// of an idle cable read. Faults beyond the framework's frame faults (which
// act on stream lines as on answers): the instrument-error switch raises the
// error bit `fault-error` while it is on; `overlong=N` sends a well-formed
// line of N samples (beyond the 608 values a host keeps, at any step) ahead
// of every stream line, every sample at the 8191 mAU limit; `stall-after=N`
// stops the stream lines after N of them until the host starts the stream
// again.
//
// Runs on its endpoint's thread; tests use Endpoint::withModel.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvo/sim/ascii_instrument.h"
#include "kvo/sim/framing.h"
#include "kvo/sim/model.h"

namespace kvo::sim {

namespace orvexdad {

struct Options {
  std::string deviceType = "ULMARDAD";
  char model = 'H';                 // H: 200-800 nm, I: 200-400 nm; any other letter is a foreign model
  std::string serial = "ODA-1187";
  std::uint16_t firmware = 0x0121;  // "SWr0121" reads as 1.21
  int lampHours100 = 12345;         // hundredths of an hour
  bool lampOnAtPowerOn = true;      // lit and warmed up at power-on
  int warmupMs = 1000;              // state 1 after the lamp is switched on
  int autozeroMs = 500;             // state 3 after an autozero
  int errorBytes = 4;               // error bytes in a stream line's trailer: 3 or 4
  int faultError = 0;               // the error bit of the instrument-error switch
  int overlong = 0;                 // samples of a line sent ahead of every stream line; 0 none
  int stallAfter = 0;               // stream lines after each stream start before the stream stalls; 0 never
  int lineMs = 200;                 // stream line period: an instrument slower than five lines a second
  std::string refused;              // the three letters of a command the instrument refuses ("DTr"); "" none
};

// Wavelength range of a model letter, nm.
std::pair<int, int> wavelengthRange(char model);

// The sum the lines carry behind their second ":", as 6 upper-case hex digits.
std::string checkSum24(std::string_view samples);

// What the instrument measures: absorbance in mAU at `nm` and signal time `seconds`.
double absorbanceMau(double nm, double seconds);

// One stream sample: mAU rounded, bit 13 the sign; beyond 8191 mAU the value
// stays at 8191 with the over (1) or under (2) range flag in bits 14-15.
std::uint16_t sampleWord(double mau);

inline constexpr std::chrono::milliseconds kLinePeriod{200};  // five stream lines a second
inline constexpr double kScanSeconds = 2.0;  // scans are taken at the first compound's apex
inline constexpr int kFirstNm = 200;         // every model's shortest wavelength

}  // namespace orvexdad

class OrvexDadModel : public Model {
 public:
  explicit OrvexDadModel(orvexdad::Options options = {});

  std::string name() const override { return "orvexdad"; }
  void reset() override;
  void onBytes(ByteView data, Session& session) override;
  std::chrono::milliseconds tickInterval() const override { return std::chrono::milliseconds{20}; }
  void tick(Session& session) override;
  std::optional<Clock::time_point> nextTickDue(Clock::time_point now) const override;
  void onHostLines(HostLines lines, Session& session) override { hostLines_ = lines; }
  std::optional<ChecksumField> checksumField(ByteView frame) const override;
  void setOption(std::string_view key, std::string_view value) override;

  // Inputs 1 and 2 (true = on), driven onto CTS and DSR.
  void setInputs(bool input1, bool input2) { inputs_.set(input1, input2); }
  void setErrorMask(std::uint32_t mask) { lamp_.setErrors(mask); }
  void setErrorBit(int bit, bool on) { lamp_.setErrorBit(bit, on); }

  // The instrument's state (see above) at the instant of the last call.
  int state() const;
  std::uint32_t errorWord() const { return lamp_.errorWord(); }
  bool lampOn() const { return lamp_.lampOn(); }
  bool streaming() const { return stream_.on; }
  std::pair<int, int> window() const { return window_; }
  int step() const { return step_; }
  int autozeros() const { return autozeros_; }
  HostLines hostLines() const { return hostLines_; }
  // The stream's line period (kLinePeriod unless `line-ms` slows it).
  std::chrono::milliseconds linePeriod() const { return std::chrono::milliseconds{options_.lineMs}; }
  // Signal time of the next stream line, seconds.
  double signalSeconds() const;
  // The stream line at signal time `seconds`, without LF.
  std::string streamLine(double seconds) const;

  // One answer line without its LF, as the instrument gives it.
  std::string answer(const std::string& request, Clock::time_point now = Clock::now());

  // Requests answered since power-on, by their three letters ("DTr").
  const std::map<std::string, unsigned>& requestCounts() const { return requestCounts_; }
  // Each stream line handed to the link (the first day's): when, and its
  // signal time.
  struct SentLine {
    Clock::time_point at;
    double seconds;
  };
  const std::vector<SentLine>& sentLines() const { return sent_; }

 private:
  struct Command;
  using Handler = std::optional<std::string> (OrvexDadModel::*)(std::string_view args);
  static const Command kCommands[];

  std::optional<std::string> readDeviceType(std::string_view args);
  std::optional<std::string> readModel(std::string_view args);
  std::optional<std::string> readSerial(std::string_view args);
  std::optional<std::string> readFirmware(std::string_view args);
  std::optional<std::string> readLampHours(std::string_view args);
  std::optional<std::string> readStatus(std::string_view args);
  std::optional<std::string> readReport(std::string_view args);
  std::optional<std::string> writeLamp(std::string_view args);
  std::optional<std::string> autozero(std::string_view args);
  std::optional<std::string> writeWindow(std::string_view args);
  std::optional<std::string> writeStep(std::string_view args);
  std::optional<std::string> startStream(std::string_view args);
  std::optional<std::string> stopStream(std::string_view args);
  std::optional<std::string> scanAbsorbance(std::string_view args);
  std::optional<std::string> scanIntensity(std::string_view args);

  std::string trailer(int errorBytes) const;  // state and error word, lowest byte first
  std::string overlongLine() const;
  void sendLine(Session& session, const std::string& line);
  void emitStream(Session& session);

  orvexdad::Options options_;
  LineFramer framer_;
  std::pair<int, int> range_;
  std::pair<int, int> window_;
  int step_ = 4;
  ascii::DetectorLamp lamp_;
  ascii::ModemInputs inputs_;
  HostLines hostLines_{};
  int autozeros_ = 0;
  Clock::time_point now_ = Clock::now();  // of the call being served

  // Line k (from 1) of a running stream is due k periods after its start; a
  // stalled endpoint thread catches up, so counts stay exact.
  struct StreamClock {
    bool on = false;
    Clock::time_point start{};
    std::uint64_t due = 0;
  } stream_;
  std::uint64_t linesSinceSignalStart_ = 0;  // since power-on or autozero: the signal time
  std::uint64_t linesSinceStart_ = 0;        // since the last stream start (the stall fault)
  std::map<std::string, unsigned> requestCounts_;
  std::vector<SentLine> sent_;
};

}  // namespace kvo::sim
