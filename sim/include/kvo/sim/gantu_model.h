// The "gantu" model: a Gantu LC pump (one pump head behind a proportioning
// valve for the solvent channels A to D) on the sync-word frames of
// kvo/sim/ulvo_frame.h, over TCP (port 10001 behind its Ethernet module) or a
// serial line.
//
// The pump only answers: every request gets one reply with the request's
// sequence number and command, or an error reply whose code is
// kErrorCodeBase | reason (payload: the refused command, u16), with the
// reasons of ulvo::Refusal. Commands of newer firmware than the pump's own
// are unknown to it (reason 1), so that a host's firmware gates show.
//
// Hydraulics. While the pump runs it delivers its set flow in the set
// composition; the pressure follows the flow through the column: it
// approaches column x flow (MPa per ml/min) with the time constant
// `pressure-ms`, from where it stood. A purge bypasses the column through the
// purge valve (0.2 MPa per ml/min, never above the purge pressure). In the
// constant-pressure auxiliary mode the flow is held down so that the column
// pressure stays at the initial pressure. A pressure reaching the high
// pressure limit while the pump runs stops the pump at that instant with
// error 41 ("Pressure over high limit"); `overpressure-after-ms` blocks the
// column that long after each start, so that a run ends that way.
//
// Errors are latched until the host acknowledges them (control code 7) and
// their cause is gone; warnings last as long as their cause. Every change of
// the two masks appends an error-log record; every run, stop, purge and
// settings change appends an event-log record (set points go to the action
// log only, so that a gradient does not flood the event log).
//
// Every flow, composition, run, stop and purge command the pump takes goes to
// the action log with its instant, so that a host's gradient can be checked
// against what the pump was told.
//
// With `discovery=ADDR` the pump's Ethernet module also answers the LAN
// searches on that loopback address: the maker's DALVE discovery and the
// XPort queries (kvo/sim/discovery.h), as `lan` says.
//
// Owned by its endpoint, which calls it on the endpoint's thread; tests call
// answer() directly or reach the model through Endpoint::withModel.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvo/sim/model.h"
#include "kvo/sim/sync_word_instrument.h"
#include "kvo/sim/ulvo_frame.h"
#include "kvo/sim/ulvo_model.h"

namespace kvo::sim {

class DiscoveryResponder;
class XPortResponder;

namespace gantu {

enum Command : std::uint16_t {
  kReadIdentification = 0x000,
  kReadASpec = 0x004,
  kReadUSpec = 0x006,
  kWriteUSpec = 0x007,
  kReadBoard = 0x012,
  kReadEthernet = 0x022,
  kReadErrorLog = 0x034,
  kReadEventLog = 0x038,
  kReadStatus = 0x120,
  kControl = 0x123,
  kReadLimits = 0x124,
  kReadSensorCalibration = 0x144,
  kReadFlowRatio = 0x146,
  kReadGradientCalibration = 0x148,
  kReadPurge = 0x160,  // each record: read code, write code = read code + 1
  kReadGradientConfig = 0x162,
  kReadPumpSettingsOld = 0x164,  // firmware below 148
  kReadPanel = 0x166,
  kReadPumpSettings = 0x168,  // firmware 148 and later
  kReadIoConfig = 0x170,      // firmware 216 and later
  kReadValveMap = 0x172,      // firmware 564 and later
  kReadFlow = 0x180,
  kReadInitPressure = 0x182,
  kReadPressureLimits = 0x184,
  kSetComposition = 0x189,
  kReadSolventVolumes = 0x1A2,
  kSetDigitalOutput = 0x1A7,
  kReadDeviceDiag = 0x1AA,
  kReadPumpDiag = 0x1AC,   // firmware 216 and later
  kReadPartsInfo = 0x1AE,  // firmware 216 and later
};

// Control codes of 0x123.
enum ControlCode : std::uint8_t {
  kRun = 1,
  kStop = 2,
  kAcknowledge = 7,
  kRunSupervised = 8,  // firmware 515-559 and 565 on
  kPurgeOn = 101,
  kPurgeOff = 102,
  kLearnStart = 104,
  kLearnDiscard = 105,
  kLearnKeep = 109,
  kLeaveProgram = 112,
};

// Status flags (status byte 32).
inline constexpr std::uint8_t kFlagValvesClosed = 0x08;
inline constexpr std::uint8_t kFlagPurging = 0x20;
inline constexpr std::uint8_t kFlagRunning = 0x40;
inline constexpr std::uint8_t kFlagReady = 0x80;

inline constexpr std::size_t kStatusSize = 36;
inline constexpr std::size_t kLimitsSize = 24;
inline constexpr std::size_t kPurgeSize = 7;
inline constexpr std::size_t kPumpSettingsOldSize = 6;
inline constexpr std::size_t kPumpSettingsSize = 16;
inline constexpr std::size_t kPanelSize = 6;
inline constexpr std::size_t kValveMapSize = 8;
inline constexpr std::size_t kDeviceDiagSize = 48;
inline constexpr std::size_t kPumpDiagSize = 22;
inline constexpr std::size_t kPartsInfoSize = 40;
inline constexpr int kChannels = 4;

inline constexpr int kOverPressureError = 41;  // "Pressure over high limit"
inline constexpr int kLearningWarning = 13;    // "Learning in progress"
inline constexpr double kPurgeResistance = 0.2;  // MPa per ml/min through the purge valve
inline constexpr double kBlockedColumnFactor = 20.0;
inline constexpr double kStrokeVolume = 0.05;  // ml per shaft revolution

// The limits block of 0x124: flows in ml/min x 1000, pressures in MPa x 100.
struct Limits {
  std::uint32_t maxFlow = 10000, minPurgeFlow = 100, maxPurgeFlow = 10000;
  std::int16_t maxPressure = 4000, minPurgePressure = 50, maxPurgePressure = 1000;
  std::int16_t minCompPress = 100, maxCompPress = 4000;
};

// The pump settings of 0x164/0x168 as the pump keeps them.
struct PumpSettings {
  std::int16_t pulsation = 200;  // MPa x 100
  std::uint16_t solventLimit = 100;  // ml
  std::uint8_t auxMode = 0;          // 0 constant flow, 1 constant pressure
  std::uint8_t pressureUnit = 0;     // 0 MPa, 1 bar, 2 psi
  std::uint8_t compensation = 0;     // 0 off, 1 learned (temporary), 2 learned (stored)
  std::uint8_t solventLimitUse = 0;  // 0 off, 1 as warning, 2 as error
  bool autoValveClosing = false;
};

// One command the pump took, at the instant it took it.
// As a line of the action-log file: seconds since power-on with three
// decimals, then "flow 1.500" (ml/min), "composition 50.0 50.0 0.0 0.0" (%),
// "run 1" (the control code, 1 or 8), "stop", "purge on" or "purge off".
struct Action {
  enum class Kind { Flow, Composition, Run, Stop, PurgeOn, PurgeOff };
  Kind kind;
  Clock::time_point at;
  double seconds;                    // since power-on
  double flow = 0;                   // Flow: ml/min
  std::array<double, kChannels> shares{};  // Composition: %
  std::uint8_t code = 0;             // Run: the control code
};

std::string actionLine(const Action& action);

// The pump's settings beside those every sync-word instrument has (identity, alarms, logs, boards, Ethernet).
struct Options : SyncWordSettings {
  Options();
  Limits limits;
  double column = 6.0;                          // back-pressure of the column, MPa per ml/min
  std::chrono::milliseconds pressureLag{200};   // time constant of the pressure
  std::optional<std::chrono::milliseconds> overpressureAfter;  // column blocks this long after each start
  int valves = 4;                               // gradient valves fitted (valve map, firmware 564 on)
  std::array<std::uint32_t, kChannels> solventVolumes{1000000, 1000000, 1000000, 1000000};  // ml x 1000
  std::string discoveryAddress;  // answer the LAN searches on this 127.x address; empty: not at all
  std::string lan = "both";      // which search answers: dalve, xport or both
  std::uint16_t dalvePort = 51455, xportPort = 30718;
  std::string discoveryName = "GANTU";  // DALVE device text, XPort "Vaku;" + name
  std::string discoveryFault = "none";  // malformed XPort replies: kvo::sim::xportReplyFaultFromName
  std::string dalveFault = "none";      // malformed DALVE replies: kvo::sim::discoveryReplyFaultFromName
  std::string actionLogPath;            // the action log also goes to this file, one line each; empty: not
};

// The firmware a command needs: commands outside the range are unknown to the pump.
struct FirmwareRange {
  std::uint16_t from = 0, below = 0xFFFF;
  bool has(std::uint16_t firmware) const { return firmware >= from && firmware < below; }
};
FirmwareRange commandFirmware(std::uint16_t code);
bool supervisedRunKnown(std::uint16_t firmware);

// Payload builders of the fixed records.
Bytes limitsPayload(const Limits& limits);
Bytes pumpSettingsPayload(const PumpSettings& settings, std::uint16_t firmware);
Bytes calibrationPayload(std::uint16_t code);
// A pressure in MPa x 100 as the event log writes it: "12.05".
std::string megapascalText(std::uint16_t hundredths);

}  // namespace gantu

class GantuModel : public SyncWordInstrument {
 public:
  explicit GantuModel(gantu::Options options = {}, Clock::time_point powerOn = Clock::now());
  ~GantuModel() override;

  std::string name() const override { return "gantu"; }
  void setOption(std::string_view key, std::string_view value) override;

  std::optional<Bytes> answer(ByteView request, Clock::time_point now, bool instrumentError = false) override;

  const gantu::Options& options() const { return options_; }

  // --- pump controls for tests (inside withModel over an endpoint) ---
  void setError(int number, bool active, Clock::time_point now = Clock::now());
  void setWarning(int number, bool active, Clock::time_point now = Clock::now());
  // Digital input 0-2; an active input reads as a clear bit in status byte 33.
  void setInput(int index, bool active);
  void setAnalogInput(std::uint16_t tenthsOfVolt) { analogIn_ = tenthsOfVolt; }
  // The program state byte (firmware 367 on): 16-79 a program runs, other values above 0 program mode.
  void setProgramState(std::uint8_t state) { program_ = state; }
  // Blocks the column from `now` on (the over-pressure fault), or clears it.
  void blockColumn(bool blocked, Clock::time_point now = Clock::now());

  // --- what the pump holds ---
  bool running() const { return running_; }
  bool purging() const { return purging_; }
  double setFlow() const { return setFlow_ / 1000.0; }       // ml/min
  double flow() const { return actualFlow_; }                 // ml/min delivered now
  double pressure(Clock::time_point now) const;               // MPa
  std::array<std::uint16_t, gantu::kChannels> composition() const { return shares_; }  // % x 10
  std::uint8_t flags() const;
  std::uint64_t errors() const;
  std::uint64_t warnings() const;
  bool digitalOutput() const;
  std::array<double, gantu::kChannels> solventVolumes() const { return volumes_; }  // ml
  const std::vector<gantu::Action>& actions() const { return actions_; }
  const std::map<std::uint16_t, unsigned>& commandCounts() const { return commandCounts_; }
  std::uint16_t dalvePort() const;  // the bound UDP ports, 0 without a responder
  std::uint16_t xportPort() const;

 private:
  static const CommandEntry<GantuModel> kCommands[];

  SyncWordSettings& settings() override { return options_; }
  const SyncWordSettings& settings() const override { return options_; }
  void powerOn(Clock::time_point at);
  void updateDiscovery();
  // Moves the hydraulics to `now`: solvent use, counters, the column block,
  // the end of a timed purge and an over-pressure stop, each at its instant.
  void advance(Clock::time_point now);
  void advanceSegment(Clock::time_point to);
  // Starts a new hydraulic segment at the current instant (after a command changed the pump).
  void settle();
  double resistance() const;
  std::optional<Clock::time_point> overPressureAt() const;
  void stopPump(Clock::time_point now);
  void logErrors();
  void logAction(gantu::Action action, Clock::time_point now);
  std::uint16_t firmware() const { return options_.identity.firmware; }
  Bytes statusPayload(Clock::time_point now) const;

  Answer readStatus(ByteView, Clock::time_point);
  Answer control(ByteView, Clock::time_point);
  Answer readLimits(ByteView, Clock::time_point);
  Answer readCalibration(ByteView, Clock::time_point);
  Answer readPurge(ByteView, Clock::time_point);
  Answer writePurge(ByteView, Clock::time_point);
  Answer readGradientConfig(ByteView, Clock::time_point);
  Answer writeGradientConfig(ByteView, Clock::time_point);
  Answer readPumpSettings(ByteView, Clock::time_point);
  Answer writePumpSettings(ByteView, Clock::time_point);
  Answer readPanel(ByteView, Clock::time_point);
  Answer writePanel(ByteView, Clock::time_point);
  Answer readIoConfig(ByteView, Clock::time_point);
  Answer writeIoConfig(ByteView, Clock::time_point);
  Answer readValveMap(ByteView, Clock::time_point);
  Answer writeValveMap(ByteView, Clock::time_point);
  Answer readFlow(ByteView, Clock::time_point);
  Answer writeFlow(ByteView, Clock::time_point);
  Answer readInitPressure(ByteView, Clock::time_point);
  Answer writeInitPressure(ByteView, Clock::time_point);
  Answer readPressureLimits(ByteView, Clock::time_point);
  Answer writePressureLimits(ByteView, Clock::time_point);
  Answer setComposition(ByteView, Clock::time_point);
  Answer readSolventVolumes(ByteView, Clock::time_point);
  Answer writeSolventVolumes(ByteView, Clock::time_point);
  Answer setDigitalOutput(ByteView, Clock::time_point);
  Answer readDeviceDiag(ByteView, Clock::time_point);
  Answer readPumpDiag(ByteView, Clock::time_point);
  Answer readPartsInfo(ByteView, Clock::time_point);

  gantu::Options options_;
  // what the host set
  std::uint32_t setFlow_ = 0;  // ml/min x 1000
  std::array<std::uint16_t, gantu::kChannels> shares_{1000, 0, 0, 0};
  std::uint32_t purgeFlow_ = 5000;
  std::uint16_t purgePressure_ = 100;
  std::uint8_t purgeMinutes_ = 0;
  std::array<std::uint8_t, 3> gradientConfig_{1, 0x0F, 0};
  gantu::PumpSettings settings_;
  std::array<std::uint8_t, gantu::kPanelSize> panel_{4, 0x0F, 0, 0, 2, 0};
  std::array<std::uint8_t, 4> io_{0, 0, 0, 1};
  std::array<std::uint8_t, 4> valveMap_{0, 1, 2, 3};
  std::int16_t initPressure_ = 0;  // MPa x 100
  std::uint16_t lowLimit_ = 0, highLimit_ = 4000;
  bool remoteOutput_ = false;

  // the pump
  bool running_ = false, purging_ = false, blocked_ = false, learning_ = false;
  std::optional<Clock::time_point> blockAt_, purgeUntil_;
  Clock::time_point segmentStart_;  // the hydraulics since the last change
  double segmentPressure_ = 0;      // MPa at segmentStart_
  double actualFlow_ = 0;           // ml/min
  double targetPressure_ = 0;       // MPa the pressure approaches
  std::array<double, gantu::kChannels> volumes_{};  // ml
  double deliveredMl_ = 0, runSeconds_ = 0, learningSeconds_ = 0;
  std::uint8_t inputs_ = 0x07;  // set bit: input inactive
  std::uint16_t analogIn_ = 0;
  std::uint8_t program_ = 0;

  std::vector<gantu::Action> actions_;
  std::map<std::uint16_t, unsigned> commandCounts_;
  std::unique_ptr<DiscoveryResponder> dalve_;
  std::unique_ptr<XPortResponder> xport_;
};

}  // namespace kvo::sim
