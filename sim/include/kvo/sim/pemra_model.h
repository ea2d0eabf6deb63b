// The "pemra" model: a Pemra fraction collector on the sync-word frames of
// kvo/sim/ulvo_frame.h (the Ulvo detector's codec: same sync words, header,
// CRC and limits), over TCP (port 10001 behind its serial-to-Ethernet module).
//
// The collector only answers: every request gets one reply with the
// request's sequence number and command, or an error reply whose code is
// kErrorCodeBase | reason (payload: the refused command, u16), with the
// reasons of ulvo::Refusal. It keeps its identity, two rack positions with
// their rack types, the needle's tube and X/Y position, the collect/waste
// valve, the operating mode, the settings, panel and I/O records, digital
// inputs and output, errors and warnings, and its logs.
//
// State machine (status byte 0): 1 idle, 3 running, 4 paused (an operator's
// pause, `pause()`); a motion, valve, mode, rack, start or stop command
// makes it busy (2) for the command's known time, and the state it leads to
// shows once that time is over. A command that needs the mechanics while
// it is busy is refused with NotReady; a stop is always taken.
//
// Every valve change and tube move is written to the action log with its
// instant, so that a host's fraction results can be checked against what
// the collector really did.
//
// With `discovery=ADDR` it also answers the XPort discovery (kvo/sim/discovery.h)
// with the device text "Vaku;Pemra96".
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
#include "kvo/sim/sync_word_model.h"
#include "kvo/sim/ulvo_frame.h"
#include "kvo/sim/ulvo_model.h"

namespace kvo::sim {

class XPortResponder;

namespace pemra {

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
  kReadStatus = 0x0100,
  kSetValve = 0x010C,
  kStopRun = 0x0110,
  kStartRun = 0x0111,
  kGetMode = 0x0120,
  kSetMode = 0x0121,
  kSetDigitalOutput = 0x0131,
  kReadFlow = 0x0140,  // each setting: read code, write code = read code + 1
  kReadFirstTube = 0x0142,
  kReadBeginDelay = 0x0144,
  kReadEndDelay = 0x0146,
  kReadTubeVolume = 0x0148,
  kReadDeadVolume = 0x0156,
  kReadThresholds = 0x0182,
  kReadPanel = 0x0184,
  kWritePanel = 0x0185,
  kReadIO = 0x0186,
  kWriteIO = 0x0187,
  kReadReference = 0x0201,
  kReadMinSpeed = 0x0250,
  kReadMaxSpeed = 0x0252,
  kReadAcceleration = 0x0254,
  kReadDeceleration = 0x0256,
  kReadMinPosition = 0x0258,
  kReadMaxPosition = 0x025A,
  kReadHome = 0x025C,
  kReadRackGap = 0x025E,
  kReadStepsPerMm = 0x0260,
  kReadDiagnostics = 0x02E0,
  kReadRackCount = 0x0301,
  kReadRackType = 0x0302,
  kGetRacks = 0x0306,
  kSetRacks = 0x0307,
  kMoveToTube = 0x030B,
};

// Operating states (status byte 0).
enum State : std::uint8_t { kNone = 0, kIdle = 1, kBusy = 2, kRunning = 3, kPaused = 4 };
inline constexpr std::uint8_t kRemoteMode = 5;
inline constexpr std::uint8_t kNoRack = 0xFF;  // rack byte of an empty position
inline constexpr std::uint16_t kUserRackBase = 100;
inline constexpr std::size_t kStatusSize = 48;
inline constexpr std::size_t kRackHeaderSize = 40;
inline constexpr std::size_t kDiagnosticsSize = 56;
inline constexpr std::uint8_t kCollectingFlag = 0x10;  // valve flags (status byte 17)

// One rack type the collector knows: a grid of columns x rows at a pitch, or
// a list of positions. Lengths in 0.1 mm, volumes in 0.1 ml.
struct RackDefinition {
  std::string name;  // at most 11 characters
  bool grid = true;
  std::uint8_t columns = 0, rows = 0;
  std::uint16_t pitch = 0;
  std::uint16_t volume = 0, height = 0;
  struct Position {
    std::uint16_t x, y, volume, height;
  };
  std::vector<Position> positions;  // position list only
  std::size_t tubes() const { return grid ? std::size_t{columns} * rows : positions.size(); }
};

// The standard types: RK8 (6x8, 8 ml), RK21 (6x6, 21 ml), RK40 (4x6, 40 ml)
// as grids, and FUN12, a list of twelve funnel positions.
std::vector<RackDefinition> standardRacks();
// The user types (indexes from 100): position lists.
std::vector<RackDefinition> userRacks();
// The 0x0302 reply: the 40-byte header, then the grid fields (56 bytes in
// all) or the positions (8 bytes each). An undefined index gets the header
// with the defined flag 0.
Bytes rackDefinitionPayload(const RackDefinition* rack);

// One thing the collector did, at the instant it took the command.
// As a line of the action-log file: seconds since power-on with three
// decimals, then "valve collect", "valve waste", "move TUBE RACK POSITION"
// (rack 1 A, 2 B; 0 0 at home), "start" or "stop".
struct Action {
  enum class Kind { Valve, Move, Start, Stop };
  Kind kind;
  Clock::time_point at;
  double seconds;                // since power-on
  bool collect = false;          // Valve: the valve now collects (false: waste)
  std::uint16_t tube = 0;        // Move: the tube now under the needle (0 home)
  std::uint8_t rack = 0;         // Move: 1 A, 2 B, 0 home
  std::uint8_t position = 0;     // Move: position within the rack
};

std::string actionLine(const Action& action);

struct Options {
  ulvo::Identity identity{"Pemra96", "QX7", "PEM00001", 115, 2018, 1, 1, "Fraction collector", ""};
  int standardRacks = 4;  // standard rack types reported (0x0301), the first of standardRacks()
  int userRacks = 1;      // user rack types reported
  std::array<std::uint8_t, 2> racks{0, 0};  // installed at power-on, wire values (0: RK8)
  std::uint8_t mode = 0;                    // operating mode at power-on (5: remote)
  std::chrono::milliseconds moveTime{300};  // busy after MoveToTube
  std::chrono::milliseconds valveTime{50};  // after SetValve
  std::chrono::milliseconds modeTime{50};   // after SetMode
  std::chrono::milliseconds rackTime{400};  // after SetRacks
  std::chrono::milliseconds runTime{100};   // after StartRun and StopRun, before the new state shows
  std::vector<int> errors, warnings;        // active at power-on
  int faultError = 40;                      // shown while the fault plan's error switch is on
  unsigned errorLogEntries = 12, eventLogEntries = 6;
  unsigned errorLogChunk = 8, eventLogChunk = 4;
  int boards = 4;
  std::array<std::uint8_t, 4> ip{127, 0, 0, 1};
  std::string discoveryAddress;  // answer XPort discovery on this 127.x address; empty: not at all
  std::uint16_t discoveryPort = 30718;
  std::string discoveryName = "Pemra96";
  std::string discoveryFault = "none";  // malformed replies: kvo::sim::xportReplyFaultFromName
  std::string actionLogPath;        // the action log also goes to this file, one line each; empty: not
  // A command refused (NotReady) on purpose: the k-th time it comes (k from
  // 1) when k >= refuseFrom and k - refuseFrom is a multiple of refuseEvery.
  // `refuse=move|valve|start|stop`, `refuse-from=N`, `refuse-every=N`.
  std::uint16_t refuseCode = 0;  // 0: none
  unsigned refuseFrom = 1, refuseEvery = 1;
};

// The fixed records of the information commands (calibration, motion).
Bytes informationPayload(std::uint16_t code);

}  // namespace pemra

class PemraModel : public SyncWordModel {
 public:
  explicit PemraModel(pemra::Options options = {}, Clock::time_point powerOn = Clock::now());
  ~PemraModel() override;

  std::string name() const override { return "pemra"; }
  void setOption(std::string_view key, std::string_view value) override;

  std::optional<Bytes> answer(ByteView request, Clock::time_point now, bool instrumentError = false) override;

  const pemra::Options& options() const { return options_; }

  // --- collector controls for tests (inside withModel over an endpoint) ---
  void setError(int number, bool active, Clock::time_point now = Clock::now());
  void setWarning(int number, bool active, Clock::time_point now = Clock::now());
  // Digital input 0-2; an active input reads as a clear bit in status byte 20.
  void setInput(int index, bool active);
  void setAnalogInput(std::uint16_t millivolts) { analogIn_ = millivolts; }
  // The operator's pause key: a running collector pauses, a paused one runs on.
  void pause(bool paused, Clock::time_point now = Clock::now());
  void forceState(std::optional<std::uint8_t> code) { forcedState_ = code; }

  // --- what the collector holds ---
  std::uint8_t state(Clock::time_point now);
  std::uint8_t mode() const { return mode_; }
  bool collecting() const { return collect_; }
  std::uint16_t tube() const { return tube_; }
  std::array<std::uint8_t, 2> racks() const { return racks_; }
  bool digitalOutput() const { return output_; }
  std::uint64_t errors() const;
  std::uint64_t warnings() const { return warnings_; }
  const Bytes& record(std::uint16_t readCode) const { return records_.at(readCode); }
  std::uint32_t valveSwitches() const { return valveSwitches_; }
  const std::vector<pemra::Action>& actions() const { return actions_; }
  const std::map<std::uint16_t, unsigned>& commandCounts() const { return commandCounts_; }
  std::uint16_t discoveryPort() const;  // the bound UDP port, 0 without a responder

  // Tubes in rack position 0 (A) or 1 (B), 0 without a rack.
  std::size_t tubesIn(int position) const;
  std::size_t totalTubes() const { return tubesIn(0) + tubesIn(1); }
  // X and Y of a tube in 0.1 mm (tube 0: home at 0, 0).
  std::array<std::int32_t, 2> tubeXY(std::uint16_t tube) const;

  struct Answer {
    Bytes payload;
    std::optional<ulvo::Refusal> refusal;
  };

 private:
  struct CommandEntry;
  static const CommandEntry kCommands[];
  static Answer ok(Bytes payload = {}) { return {std::move(payload), std::nullopt}; }
  static Answer refused(ulvo::Refusal reason) { return {{}, reason}; }

  void powerOn(Clock::time_point at);
  void refresh(Clock::time_point now);
  std::uint8_t computeState(Clock::time_point now) const;
  bool busy(Clock::time_point now) const { return now < busyUntil_; }
  void occupy(std::chrono::milliseconds time, Clock::time_point now) { busyUntil_ = now + time; }
  void logAction(pemra::Action action, Clock::time_point now);
  void logEvent(std::uint16_t code, std::string text, Clock::time_point now);
  std::uint32_t uptime(Clock::time_point now) const;
  const pemra::RackDefinition* installed(int position) const;
  Bytes statusPayload(Clock::time_point now);
  void updateXPort();

  Answer readIdentification(ByteView, Clock::time_point);
  Answer readSpec(ByteView, Clock::time_point);
  Answer writeUSpec(ByteView, Clock::time_point);
  Answer readBoard(ByteView, Clock::time_point);
  Answer readEthernet(ByteView, Clock::time_point);
  Answer readErrorLog(ByteView, Clock::time_point);
  Answer readEventLog(ByteView, Clock::time_point);
  Answer acknowledgeErrors(ByteView, Clock::time_point);
  Answer readStatus(ByteView, Clock::time_point);
  Answer setValve(ByteView, Clock::time_point);
  Answer stopRun(ByteView, Clock::time_point);
  Answer startRun(ByteView, Clock::time_point);
  Answer getMode(ByteView, Clock::time_point);
  Answer setMode(ByteView, Clock::time_point);
  Answer setDigitalOutput(ByteView, Clock::time_point);
  Answer readRecord(ByteView, Clock::time_point);
  Answer writeRecord(ByteView, Clock::time_point);
  Answer readInformation(ByteView, Clock::time_point);
  Answer readDiagnostics(ByteView, Clock::time_point);
  Answer readRackCount(ByteView, Clock::time_point);
  Answer readRackType(ByteView, Clock::time_point);
  Answer getRacks(ByteView, Clock::time_point);
  Answer setRacks(ByteView, Clock::time_point);
  Answer moveToTube(ByteView, Clock::time_point);

  pemra::Options options_;
  std::uint16_t command_ = 0;  // the request being answered
  std::vector<pemra::RackDefinition> standard_, user_;

  Clock::time_point powerOn_;
  Clock::time_point busyUntil_{};
  std::uint8_t target_ = pemra::kIdle;  // idle, running or paused once no longer busy
  std::uint8_t state_ = pemra::kIdle, previousState_ = pemra::kIdle;
  std::optional<std::uint8_t> forcedState_;
  std::uint8_t mode_ = 0;
  std::array<std::uint8_t, 2> racks_{};
  std::uint16_t tube_ = 0;
  bool collect_ = false, output_ = false;
  std::uint8_t inputs_ = 0x07;  // set bit: input inactive
  std::uint16_t analogIn_ = 0;
  std::map<std::uint16_t, Bytes> records_;  // settings, panel and I/O by read code
  std::uint64_t errors_ = 0, errorCauses_ = 0, warnings_ = 0, loggedErrors_ = 0, loggedWarnings_ = 0;
  bool faultErrorActive_ = false;
  std::uint64_t travelX_ = 0, travelY_ = 0;  // 0.1 mm
  std::uint32_t valveSwitches_ = 0;
  double runSeconds_ = 0;
  bool inRun_ = false;
  Clock::time_point runSince_{};

  std::vector<ulvo::ErrorLogRecord> errorLog_;
  std::vector<ulvo::EventLogRecord> eventLog_;
  std::vector<pemra::Action> actions_;
  std::map<std::uint16_t, unsigned> commandCounts_;
  std::unique_ptr<XPortResponder> xport_;
};

}  // namespace kvo::sim
