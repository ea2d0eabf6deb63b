// The "ulvo" model: an Ulvo single-wavelength UV-Vis detector on the
// sync-word frames of kvo/sim/ulvo_frame.h, over TCP (port 10001 on the real
// instrument's serial-to-Ethernet module) or a serial line.
//
// The instrument only answers: every request gets one reply with the
// request's sequence number and command, or an error reply whose code is
// kErrorCodeBase | reason (payload: the refused command, u16). It keeps its
// identity, the method items, lamps with their operating times, the
// wavelength, the state machine, errors and warnings, digital inputs and
// output, a buffer of absorbance points sampled at the method's rate, one
// scan result, and its error and event logs.
//
// Requests with a damaged CRC, a length over 8192 or foreign bytes get no
// answer (the host times out). Instrument state survives a reconnection;
// only the partial input of a connection is forgotten.
//
// With `discovery=ADDR` its serial-to-Ethernet module (when fitted) also
// answers the XPort discovery (kvo/sim/discovery.h) with "Vaku;Ulvo".
//
// Owned by its endpoint, which calls it on the endpoint's thread; tests call
// answer() directly or reach the model through Endpoint::withModel.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvo/sim/model.h"
#include "kvo/sim/sync_word_model.h"
#include "kvo/sim/ulvo_frame.h"

namespace kvo::sim {

class XPortResponder;

namespace ulvo {

enum Command : std::uint16_t {
  kReadIdentification = 0x0000,
  kReadASpec = 0x0004,
  kReadUSpec = 0x0006,
  kWriteUSpec = 0x0007,
  kReadBoard = 0x0012,
  kReadEthernet = 0x0022,
  kReadErrorLog = 0x0034,
  kReadEventLog = 0x0038,
  kAcknowledgeErrors = 0x0053,
  kReadStatus = 0x0080,
  kReadHardware = 0x0082,
  kReadItemDetector = 0x0100,  // each method item: read code, write code = read code + 1
  kReadItemLamps = 0x0102,
  kReadItemDisplay = 0x0104,
  kReadItemFans = 0x0106,
  kReadItemAnalog = 0x0108,
  kReadItemInOut = 0x010C,
  kReadLamps = 0x0120,
  kSetLamps = 0x0121,
  kReadWavelength = 0x0122,
  kSetWavelength = 0x0123,
  kReadData = 0x0124,
  kAutozero = 0x0126,
  kSetDigitalOutput = 0x0129,
  kStartScan = 0x012D,
  kReadScanStatus = 0x012E,
  kReadScanData = 0x012F,
  kServicePower = 0x0140,
  kServiceMotors = 0x0142,
  kServiceOptics = 0x0144,
  kServiceLamps = 0x0146,
  kServiceCooling = 0x0148,
  kServiceExAnal = 0x014A,
  kServiceAutozero = 0x014C,
  kServiceCell = 0x014D,
};

// Instrument states (status byte 0).
enum State : std::uint8_t {
  kStartingUp = 1, kIdle = 2, kLampsUpdating = 3, kPreheating = 4, kCalibrating = 5, kSettingWavelength = 6,
  kAutozeroing = 7, kReady = 8, kIntensity = 9, kScanning = 10, kTesting = 16
};
// Lamp state codes (status bytes 2 and 3).
enum LampCode : std::uint8_t { kLampOff = 0, kLampOn = 1, kLampInit = 2, kLampDeinit = 3 };

inline constexpr std::size_t kStatusSize = 60;
inline constexpr std::size_t kIdentificationSize = 50;
inline constexpr std::size_t kHardwareSize = 48;
inline constexpr std::size_t kBoardSize = 60;
inline constexpr std::size_t kEthernetSize = 34;
inline constexpr std::size_t kMaxDataPoints = 200;   // per data block
inline constexpr std::size_t kMaxScanValues = 200;   // per scan block
inline constexpr std::uint16_t kEnergyScan = 2;      // any other kind is an intensity scan
inline constexpr int kScanChannels = 2;              // reference, sample

struct Identity {
  std::string name = "Ulvo UV-VIS";  // 16 characters; the host wants it to begin "Ulvo"
  std::string model = "U200";        // 4
  std::string serial = "SIM00001";   // 16
  std::uint16_t firmware = 117;      // version x 100: 1.17
  std::uint16_t firmwareYear = 2016;
  std::uint8_t firmwareMonth = 1;
  std::uint8_t firmwareDay = 1;
  std::string aspec = "UV-VIS 190-800 nm";  // 20
  std::string uspec;                         // 20, written by the host
};

struct Options {
  Identity identity;
  std::uint16_t minWavelength = 190, maxWavelength = 800;
  bool wLamp = true;       // tungsten lamp fitted
  bool leakSensor = true;
  bool xport = true;       // serial-to-Ethernet module fitted: answers 0x0022 and board 3
  int boards = 4;          // board records 0..boards-1
  std::chrono::milliseconds startup{0};       // state 1 after power-on
  std::chrono::milliseconds calibrate{0};     // then state 5
  std::chrono::milliseconds lampInit{200};    // a lamp switched on shows Init, the device state 3
  std::chrono::milliseconds lampOff{100};     // a lamp switched off shows Deinit
  std::chrono::milliseconds preheat{0};       // state 4 once a lamp is lit
  std::chrono::milliseconds autozero{300};    // state 7
  std::chrono::milliseconds setWavelength{100};  // state 6 after a wavelength change
  std::chrono::milliseconds scan{500};        // state 10 (energy) or 9 (intensity) until the result is there
  int powerOnLamps = 3;    // bit 0 D2, bit 1 W
  std::vector<int> errors, warnings;  // active at power-on (after errorDelay)
  std::chrono::milliseconds errorDelay{0};
  int faultError = 52;     // the error the fault plan's instrument-error switch shows in the status
  unsigned errorLogEntries = 20, eventLogEntries = 10;  // history at power-on
  unsigned errorLogChunk = 8, eventLogChunk = 4;        // most records one log reply carries
  std::size_t bufferPoints = 2000;  // data points kept for the host; older ones are lost
  unsigned specialEvery = 0;        // every n-th point is NaN, +inf, -inf in turn (0: never)
  // A faulty numbering: after each data block the numbers jump forward by
  // this much more than the points it held (0: never).
  std::uint16_t sequenceJump = 0;
  // A faulty pace: the instrument takes this many points per period of the
  // rate it reports (1: the rate's).
  unsigned pointsPerPeriod = 1;
  std::array<std::uint8_t, 4> ip{127, 0, 0, 1};  // in the Ethernet record
  // The XPort (when fitted) answers LAN discovery on this 127.x address; empty: not at all.
  std::string discoveryAddress;
  std::uint16_t discoveryPort = 30718;
  std::string discoveryName = "Ulvo";  // the device text is "Vaku;" and this name
  std::string discoveryFault = "none"; // kvo::sim::xportReplyFaultFromName
};

inline double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Default method items by read code, as the instrument leaves its factory.
Bytes defaultMethodItem(std::uint16_t readCode);
// The request payload each write code takes: the length of its item.
std::size_t methodItemSize(std::uint16_t readCode);

// Payload builders of the fixed records.
Bytes identificationPayload(const Identity& id);
Bytes hardwarePayload(const Options& options);
Bytes boardPayload(int index, const Identity& id);
// The board record of the pump and the thermostat (boards 0 main, 1 display,
// 2 Ethernet module): the detector's layout with big-endian words.
Bytes wordBoardPayload(int index, const Identity& id);
Bytes ethernetPayload(const Options& options);
// Service information block `code` (0x0140-0x014D); the lamp seconds feed 0x0146.
Bytes servicePayload(std::uint16_t code, std::uint32_t d2Seconds, std::uint32_t wSeconds);

// The signal: the absorbance point taken at signal time t seconds at
// wavelength nm is the Tavra model's sample (kvo/sim/tavra_signals.h)
// absorbanceAu(nm, t), in AU on the wire (the host shows mAU). Point k
// after power-on is taken at k / rate seconds of the instrument's clock,
// carries sequence number k mod 65536 and the wavelength set when it was
// taken; a change of rate continues from the next point at the new period.
float pointValue(double nm, double seconds);
// Scan values per channel (0 reference, 1 sample) at nm: mV for an energy
// scan, % for an intensity scan.
float scanValue(std::uint16_t kind, int channel, double nm);

}  // namespace ulvo

class UlvoModel : public SyncWordModel {
 public:
  explicit UlvoModel(ulvo::Options options = {}, Clock::time_point powerOn = Clock::now());
  ~UlvoModel() override;

  std::string name() const override { return "ulvo"; }
  void setOption(std::string_view key, std::string_view value) override;

  std::optional<Bytes> answer(ByteView request, Clock::time_point now, bool instrumentError = false) override;

  const ulvo::Options& options() const { return options_; }

  // --- instrument controls for tests (inside withModel over an endpoint) ---
  // An error is latched: the host's acknowledgement clears it once its cause
  // is gone (active false). A warning lasts exactly as long as its cause.
  void setError(int number, bool active, Clock::time_point now = Clock::now());
  void setWarning(int number, bool active, Clock::time_point now = Clock::now());
  // Digital input 0 or 1; an active input reads as a set bit in status byte 26
  // and runs its configured action (autozero) as it becomes active.
  void setInput(int index, bool active, Clock::time_point now = Clock::now());
  void setAnalogInput(std::uint16_t millivolts) { analogIn_ = millivolts; }
  // Holds the state machine at a state code (service and test states); nullopt releases it.
  void forceState(std::optional<std::uint8_t> code) { forcedState_ = code; }
  void setSpecialEvery(unsigned n) { options_.specialEvery = n; }

  // --- what the instrument holds ---
  std::uint8_t state(Clock::time_point now);
  std::uint8_t lampCode(int lamp, Clock::time_point now) const;
  std::uint16_t wavelength() const { return wavelength_; }
  std::uint16_t rate() const;
  const Bytes& methodItem(std::uint16_t readCode) const { return items_.at(readCode); }
  std::uint64_t errors() const;
  std::uint64_t warnings() const { return warnings_; }
  bool digitalOutput() const;
  std::uint32_t pointsTaken() const { return static_cast<std::uint32_t>(pointsTaken_); }
  std::size_t pointsBuffered() const { return buffer_.size(); }
  std::uint64_t pointsLost() const { return pointsLost_; }
  unsigned autozeroCount() const { return autozeros_; }
  const std::string& userSpec() const { return options_.identity.uspec; }
  // Requests answered (replies and refusals) by command code.
  const std::map<std::uint16_t, unsigned>& commandCounts() const { return commandCounts_; }
  std::uint16_t discoveryPort() const;  // the bound XPort UDP port, 0 without a responder

  // One handler per command; the table in ulvo_model.cpp pairs each with its
  // request length.
  struct Answer {
    Bytes payload;
    std::optional<ulvo::Refusal> refusal;
  };

 private:
  struct Lamp {
    bool fitted = true;
    bool on = false;
    bool wasOn = false;
    Clock::time_point switchedAt{};
    double litSeconds = 0;  // on-time before switchedAt
  };
  struct Point {
    std::uint16_t sequence;
    float value;
  };
  struct CommandEntry;
  static const CommandEntry kCommands[];
  static Answer ok(Bytes payload = {}) { return {std::move(payload), std::nullopt}; }
  static Answer refused(ulvo::Refusal reason) { return {{}, reason}; }

  void powerOn(Clock::time_point at);
  void updateDiscovery();
  void refresh(Clock::time_point now);
  std::uint8_t computeState(Clock::time_point now) const;
  void switchLamp(Lamp& lamp, bool on, Clock::time_point now);
  double lampSeconds(const Lamp& lamp, Clock::time_point now) const;
  std::uint32_t uptime(Clock::time_point now) const;
  void acquire(Clock::time_point now);
  void logEvent(std::uint16_t code, std::string text, Clock::time_point now);
  void logErrors(Clock::time_point now);
  Bytes statusPayload(Clock::time_point now);
  bool validItem(std::uint16_t readCode, ByteView item) const;

  // Command handlers (payload in, reply payload or refusal out).
  Answer readIdentification(ByteView, Clock::time_point);
  Answer readASpec(ByteView, Clock::time_point);
  Answer readUSpec(ByteView, Clock::time_point);
  Answer writeUSpec(ByteView, Clock::time_point);
  Answer readBoard(ByteView, Clock::time_point);
  Answer readEthernet(ByteView, Clock::time_point);
  Answer readErrorLog(ByteView, Clock::time_point);
  Answer readEventLog(ByteView, Clock::time_point);
  Answer acknowledgeErrors(ByteView, Clock::time_point);
  Answer readStatus(ByteView, Clock::time_point);
  Answer readHardware(ByteView, Clock::time_point);
  Answer readItem(ByteView, Clock::time_point);
  Answer writeItem(ByteView, Clock::time_point);
  Answer readLamps(ByteView, Clock::time_point);
  Answer setLamps(ByteView, Clock::time_point);
  Answer readWavelength(ByteView, Clock::time_point);
  Answer setWavelength(ByteView, Clock::time_point);
  Answer readData(ByteView, Clock::time_point);
  Answer autozero(ByteView, Clock::time_point);
  Answer setDigitalOutput(ByteView, Clock::time_point);
  Answer startScan(ByteView, Clock::time_point);
  Answer readScanStatus(ByteView, Clock::time_point);
  Answer readScanData(ByteView, Clock::time_point);
  Answer readService(ByteView, Clock::time_point);

  ulvo::Options options_;
  std::uint16_t command_ = 0;  // the request being answered

  Clock::time_point powerOn_;
  std::map<std::uint16_t, Bytes> items_;
  Lamp d2_, w_;
  std::uint16_t wavelength_ = 254;
  Clock::time_point wavelengthUntil_{}, autozeroUntil_{}, preheatUntil_{};
  std::uint64_t errors_ = 0;       // latched until the host acknowledges them
  std::uint64_t errorCauses_ = 0;  // the causes a test keeps active
  std::uint64_t warnings_ = 0, loggedErrors_ = 0, loggedWarnings_ = 0;
  bool faultErrorActive_ = false;
  bool pendingInjection_ = true;
  std::uint8_t inputs_ = 0;  // set bit: input active (low)
  bool remoteOutput_ = false;
  std::uint16_t analogIn_ = 0;
  std::optional<std::uint8_t> forcedState_;
  std::uint8_t state_ = ulvo::kIdle, previousState_ = ulvo::kIdle;
  unsigned autozeros_ = 0;

  // Points taken per second: the rate times pointsPerPeriod.
  double pace() const;
  // data points: point k is taken at rateSince_ + (k - rateBase_) / pace
  std::uint64_t pointsTaken_ = 0, rateBase_ = 0, pointsLost_ = 0;
  Clock::time_point rateSince_;
  double rateSinceSeconds_ = 0;  // signal time of point rateBase_
  std::deque<Point> buffer_;
  std::uint16_t sequenceOffset_ = 0;  // what the jumps added to the numbers so far
  float lastValue_ = 0;

  // scan
  std::uint16_t scanKind_ = 0;
  bool scanStarted_ = false;
  Clock::time_point scanUntil_{};

  std::vector<ulvo::ErrorLogRecord> errorLog_;
  std::vector<ulvo::EventLogRecord> eventLog_;
  std::map<std::uint16_t, unsigned> commandCounts_;
  std::unique_ptr<XPortResponder> xport_;
};

}  // namespace kvo::sim
