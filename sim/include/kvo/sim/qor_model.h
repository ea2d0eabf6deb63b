// The "qor" model: a Qor CCD UV-Vis detector on ASCII lines. A request is
// "#", two command letters, an access letter (r w s u), arguments and LF; the
// answer echoes the three letters, carries the payload and ends with LF.
// A refused request is answered with the echo and "ERR", an unknown one with
// "???ERR".
//
// Two instruments: the series-18 detector (four channels and spectra, the
// 64-bit status record "SYr") and an older two-channel one without spectra
// (the 32-bit status line "SXr"; the series-18 settings are refused). The
// channel count and the spectra follow the model code ("1", "2", "4" or "S";
// "S" streams spectra). The commands are one table of (letters, which
// instruments answer it, handler); the handlers keep the instrument's
// settings, lamp, state, errors and digital inputs and outputs, which survive
// a reconnection.
//
// Streams: "#AXs" starts the channel lines ("AXs" with a checksum, or "ABs"
// after "#SRw0") at the sample rate; "#MSwS1..." (series 18) or "#SAs" starts
// the spectrum lines ("SAs" with a status trailer, or "SZs" with a sync number
// when the setting spectra=SZs is given), series 18 adds a status record
// "SYs" every status period. The values come from the synthetic sample of
// kvo/sim/tavra_signals.h: line k of a stream after power-on or autozero is
// taken at k periods, so tests recompute every value (signalSeconds()).
//
// The two digital inputs are the modem lines CTS and DSR of the serial pair
// (an input is on while its line is inactive) and bits 0 and 1 of status
// byte 5 (0 while on); both start on, as the lines of an idle cable read.
// Faults beyond the framework's frame faults (which act on stream lines as on
// answers): the instrument-error switch refuses every command and sends
// "<kind>ERR" in place of every stream line; `overlong=N` sends a line of N
// characters ahead of every line; `stall-after=N` stops the stream lines after
// N of them until the host starts a stream again.
//
// With the setting `discovery=ADDR` it also answers the LAN discovery on that
// loopback UDP address (kvo/sim/discovery.h): tag "DALVE7", device type,
// model code, display name, serial number and MAC address.
//
// Runs on its endpoint's thread; tests use Endpoint::withModel.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kvo/sim/ascii_instrument.h"
#include "kvo/sim/framing.h"
#include "kvo/sim/model.h"

namespace kvo::sim {

class DiscoveryResponder;

namespace qor {

struct Options {
  std::string deviceType = "Qor18DAD800";
  std::string model = "SQX7";
  std::string serial = "18-0042";
  std::uint16_t firmware = 0x0105;
  std::string extendedName = "Qor18DAD800";
  std::string aSpec;
  std::string displayName = "QOR18";
  std::string lampId = "D2-7731";
  int lampHours100 = 12345;  // hundredths of an hour
  int wavelengthMin = 190;
  int wavelengthMax = 800;
  std::size_t overlong = 0;  // characters of a line sent ahead of every line
  int autozeroMs = 1000;     // how long an autozero keeps the instrument busy (state 3)
  bool scanExitAutozero = false;  // the instrument zeroes itself when it leaves scan mode
  int statusMs = 1000;       // period of the "SYs" records beside a series-18 spectrum stream
  bool syncedSpectra = false;  // series 18: "SZs" spectrum lines in place of "SAs"
  int spectrumStep = 1;        // nm between the items of an "SAs" line
  int spectrumWidth = 3;       // characters per spectrum item: 3 compact, 4 to 8 hexadecimal ("SAs")
  int stallAfter = 0;          // stream lines after each stream start before the stream stalls; 0 never
  std::vector<std::string> refused;  // requests ("MDr", "ZRw") answered with the echo and "ERR"
  std::vector<std::string> stray;    // requests ("LLr") whose answers end in a stray "X" in place of their last character
  std::vector<std::string> strayOnce;  // requests whose next answer alone ends so
  std::vector<std::string> loseOnce;   // requests whose next answer alone is lost after the instrument acted
  std::array<std::uint8_t, 6> mac{0x02, 0x00, 0x5E, 0x20, 0x00, 0x01};  // in the discovery reply
  std::string discoveryAddress;  // answer LAN discovery on this 127.x address; empty: not at all
  std::uint16_t discoveryPort = 51455;
};

// The series-18 detector and the older two-channel one.
Options series18();
Options olderTwoChannel();

// The discovery reply payload: tag "DALVE7", the device type where the
// host's filter ("Qor|Pimo") looks, the model code as the suffix, the
// display name, serial number and MAC address.
Bytes discoveryPayload(const Options& options);

// The sums the lines carry behind ":" (character codes as unsigned bytes
// modulo 2^16 and 2^24), as upper-case hex digits.
std::string checkSum16(std::string_view payload);
std::string checkSum24(std::string_view payload);

// What the instrument measures: absorbance in mAU at `nm` and signal time
// `seconds` (the synthetic sample of kvo/sim/tavra_signals.h).
double absorbanceMau(double nm, double seconds);
// Channel D by the instrument's D function (kvo/sim/ascii_instrument.h).
using ascii::dFunctionValue;

// Scans: the sample is taken at this signal time (the first compound's apex).
inline constexpr double kScanSeconds = 2.0;
// The CCD's calibration: pixel = (nm - 253.7) x kPixelsPerNm + kPixelOffset.
inline constexpr double kPixelOffset = 25.0;
inline constexpr double kPixelsPerNm = 0.3;
// Spectrum items per line at most.
inline constexpr int kMaxSpectrumItems = 610;

}  // namespace qor

class QorModel : public Model {
 public:
  explicit QorModel(qor::Options options = qor::series18());
  ~QorModel() override;

  std::string name() const override { return "qor"; }
  void reset() override;
  void onBytes(ByteView data, Session& session) override;
  std::chrono::milliseconds tickInterval() const override { return std::chrono::milliseconds{20}; }
  void tick(Session& session) override;
  std::optional<Clock::time_point> nextTickDue(Clock::time_point now) const override;
  std::optional<ChecksumField> checksumField(ByteView frame) const override;
  void setOption(std::string_view key, std::string_view value) override;

  bool isSeries18() const;
  // Inputs 1 and 2 (true = on), driven onto CTS and DSR.
  void setInputs(bool input1, bool input2) { inputs_.set(input1, input2); }
  // Active error and warning bits (which are warnings is the host's table);
  // a newly raised bit is recorded in the error history.
  void setErrorMask(std::uint64_t mask);
  void setErrorBit(int bit, bool on);
  void setState(int state) { state_ = state; }
  // The requests refused since the start or the "refuse" setting are taken again.
  void takeRefusedAgain() { options_.refused.clear(); }
  // The sync number the next "SZs" line carries.
  void setSyncNumber(std::uint16_t number) { syncNumber_ = number; }

  // What the host set.
  int sampleRate() const { return sampleRate_; }
  int state() const { return state_; }
  bool lampOn() const { return lampOn_; }
  int outputs() const { return outputs_; }  // bit 0 output 1, bit 1 output 2
  const std::array<int, 4>& wavelengths() const { return wavelengths_; }
  std::pair<int, int> window() const { return window_; }
  bool dataStream() const { return dataStream_; }
  bool spectraStream() const { return spectraStream_; }
  bool scanMode() const { return scanMode_; }
  int autozeros() const { return autozeros_; }
  const std::string& lastRequest() const { return lastRequest_; }
  // Requests received, by their three letters ("DTr").
  const std::map<std::string, unsigned>& requestCounts() const { return requestCounts_; }
  std::uint16_t discoveryPort() const;  // the bound UDP port, 0 without a responder
  int channelCount() const;
  bool hasSpectra() const;

  // The stream kinds and the signal time (seconds) the next line of each
  // carries; the period of each at the current sample rate.
  enum class Stream { Data, Spectrum, Status };
  double signalSeconds(Stream kind) const;
  std::chrono::microseconds period(Stream kind) const;
  // The line a stream sends at signal time `seconds`, without LF (tests and
  // the stream itself).
  std::string dataLine(double seconds) const;
  std::string spectrumLine(double seconds);
  std::string statusLine(int page) const;

  // One answer line without its LF, as the instrument gives it; empty when
  // it sends nothing (a stream start it does not acknowledge).
  std::string answer(const std::string& request, Clock::time_point now = Clock::now());

 private:
  struct Command;
  using Handler = std::optional<std::string> (QorModel::*)(std::string_view args);
  static const Command kCommands[];

  std::optional<std::string> identity(std::string_view field);
  std::optional<std::string> readDeviceType(std::string_view) { return identity("DT"); }
  std::optional<std::string> readModel(std::string_view) { return identity("MD"); }
  std::optional<std::string> readSerial(std::string_view) { return identity("SN"); }
  std::optional<std::string> readFirmware(std::string_view) { return identity("SW"); }
  std::optional<std::string> readExtended(std::string_view) { return identity("EX"); }
  std::optional<std::string> readASpec(std::string_view) { return identity("AS"); }
  std::optional<std::string> readDisplayName(std::string_view) { return identity("XN"); }
  std::optional<std::string> readLampHours(std::string_view);
  std::optional<std::string> readLampId(std::string_view) { return identity("LN"); }
  std::optional<std::string> readStatus18(std::string_view args);
  std::optional<std::string> readStatusOld(std::string_view args);
  std::optional<std::string> readNumber(std::string_view args);
  std::optional<std::string> writeNumber(std::string_view args);
  std::optional<std::string> readWavelengths(std::string_view);
  std::optional<std::string> writeWavelengths(std::string_view args);
  std::optional<std::string> readRange(std::string_view);
  std::optional<std::string> writeWindow(std::string_view args);
  std::optional<std::string> readDisplay(std::string_view);
  std::optional<std::string> writeDisplay(std::string_view args);
  std::optional<std::string> readRatios(std::string_view);
  std::optional<std::string> writeRatios(std::string_view args);
  std::optional<std::string> readOffsets(std::string_view);
  std::optional<std::string> writeOffsets(std::string_view args);
  std::optional<std::string> readDigitalConfig(std::string_view);
  std::optional<std::string> writeDigitalConfig(std::string_view args);
  std::optional<std::string> readThresholds(std::string_view);
  std::optional<std::string> writeThresholds(std::string_view args);
  std::optional<std::string> writeOutputs(std::string_view args);
  std::optional<std::string> writeLamp(std::string_view args);
  std::optional<std::string> autozero(std::string_view);
  std::optional<std::string> acknowledge(std::string_view);
  std::optional<std::string> acknowledgeTrue(std::string_view);
  std::optional<std::string> writeScanFlag(std::string_view args);
  std::optional<std::string> streamData(std::string_view);
  std::optional<std::string> stopData(std::string_view);
  std::optional<std::string> writeSpectra18(std::string_view args);
  std::optional<std::string> startSpectra(std::string_view);
  std::optional<std::string> stopSpectra(std::string_view);
  std::optional<std::string> scanIntensity(std::string_view);
  std::optional<std::string> scanAbsorbance(std::string_view);
  std::optional<std::string> scanCcd(std::string_view);
  std::optional<std::string> readCalibration(std::string_view);
  std::optional<std::string> readDeviceValues(std::string_view);

  std::string statusRecord(int page) const;
  std::string statusTrailer() const;  // state and the low 32 error bits, lowest byte first
  std::string scanReply(int first, int last, int width, const std::function<std::string(int)>& item) const;
  std::string errorHistory() const;
  int* numberField(std::string_view letters);
  void startStream(Stream kind, Clock::time_point now);
  void sendLine(Session& session, const std::string& line);
  void emitStreams(Session& session, Clock::time_point now);
  void startAutozero();
  void finishAutozero();
  void updateDiscovery();

  // A running stream: line k (from 1) is due k periods after its start; a
  // stalled endpoint thread catches up, so counts stay exact.
  struct StreamClock {
    bool on = false;
    Clock::time_point start{};
    std::uint64_t sent = 0;
    std::chrono::microseconds period{100000};
  };
  StreamClock& clock(Stream kind) { return clocks_[static_cast<std::size_t>(kind)]; }
  const StreamClock& clock(Stream kind) const { return clocks_[static_cast<std::size_t>(kind)]; }

  struct HistoryEntry {
    std::uint32_t seconds;  // since power-on
    int previousState, state;
    std::uint64_t errors;
  };

  qor::Options options_;
  LineFramer framer_;
  std::string command_;  // letters of the request being answered
  std::string lastRequest_;
  std::map<std::string, unsigned> requestCounts_;

  int state_ = 2;
  bool lampOn_ = true;
  std::uint64_t errors_ = 0;
  ascii::ModemInputs inputs_;  // on CTS and DSR
  int outputs_ = 0;
  int sampleRate_ = 10, timeConstant_ = 3, bandwidth_ = 8, autoLamp_ = 1, dFunction_ = 0, dThreshold_ = 100;
  int beepMask_ = 0x0F, negativeRange_ = 0, leakMode_ = 1, remoteKeyLock_ = 0;
  int brightness_ = 4, channelSelection_ = 0;  // brightness as the instrument counts it (from 1)
  std::array<int, 4> wavelengths_{254, 280, 230, 320};
  std::pair<int, int> window_{190, 800};
  std::array<int, 4> ratios_{1, 1, 1, 1};
  std::array<int, 4> offsets_{0, 0, 0, 0};
  int inputConfig_ = 0x21, outputConfig_ = 0x43;  // input 2 / output 2 in the high nibble
  int thresholdA_ = 1000, thresholdB_ = 2000;
  bool dataStream_ = false, spectraStream_ = false, scanMode_ = false, scanArmed_ = false;
  bool extendedLines_ = true;  // "AXs" lines with their checksum; "#SRw0" selects "ABs"
  int autozeros_ = 0;
  Clock::time_point powerOn_ = Clock::now();
  Clock::time_point now_ = powerOn_;  // of the call being served
  std::optional<Clock::time_point> autozeroEnds_;
  int stateBeforeAutozero_ = 2;
  std::array<StreamClock, 3> clocks_{};
  std::array<std::int64_t, 3> signalUs_{};  // signal time of each stream's last line: since power-on or autozero
  std::uint16_t syncNumber_ = 0;
  int statusPage_ = 0;
  std::uint64_t linesSinceStart_ = 0;  // since the last stream start command (the stall fault)
  std::deque<HistoryEntry> history_;
  std::unique_ptr<DiscoveryResponder> discovery_;
};

}  // namespace kvo::sim
