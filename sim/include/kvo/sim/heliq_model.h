// The "heliq" model: a Heliq column thermostat on the sync-word frames of
// kvo/sim/ulvo_frame.h, over TCP (port 10001 behind its Ethernet module) or a
// serial line.
//
// The thermostat only answers: every request gets one reply with the
// request's sequence number and command, or an error reply whose code is
// kErrorCodeBase | reason (payload: the refused command, u16), with the
// reasons of ulvo::Refusal. The input/output configuration came with
// firmware 2.21: older firmware does not know its two commands (reason 1).
//
// Temperature. While the temperature control is on, the column temperature
// moves towards the set point at `rate` K/s in a straight line and, once
// there, holds it with a sine ripple of `ripple` K and period `ripple-ms`
// (starting at 0, so the curve has no step). While the control is off it
// drifts back to the ambient temperature at `drift` K/s. Every change of the
// set point or of the control starts a new line from where the temperature
// stands. Status bits 5-0 show heating (1) or cooling (2) while it moves and
// 0 (equilibrated) once it holds. `freeze-after-ms` stops the temperature
// where it is that long after each heating on (a heater that fails), so that
// a host waits for readiness in vain; `HeliqModel::freeze` does it at once.
//
// Errors are latched until the host acknowledges them (control code 7) and
// their cause is gone; warnings last as long as their cause. Every change of
// the two masks appends an error-log record; every command that changes the
// thermostat appends an event-log record and an action-log entry.
//
// With `discovery=ADDR` the Ethernet module's XPort answers the LAN search
// on that loopback address (kvo/sim/discovery.h).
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

class XPortResponder;

namespace heliq {

enum Command : std::uint16_t {
  kReadIdentification = 0x000,
  kReadASpec = 0x004,
  kReadUSpec = 0x006,
  kWriteUSpec = 0x007,
  kReadBoard = 0x012,
  kReadEthernet = 0x022,
  kReadErrorLog = 0x034,
  kReadEventLog = 0x038,
  kReadStatus = 0x220,
  kControl = 0x223,
  kReadRange = 0x224,
  kReadTolerance = 0x260,  // each record: read code, write code = read code + 1
  kReadPanel = 0x262,
  kReadIoConfig = 0x264,  // firmware 221 and later
  kReadSetTemperature = 0x280,
  kSetDigitalOutput = 0x2A3,
  kReadDiagnostics = 0x2A8,
};

// Control codes of 0x223.
enum ControlCode : std::uint8_t { kHeatOn = 1, kHeatOff = 2, kAcknowledge = 7 };

// Status byte: the operating mode in bits 7-6, the phase in bits 5-0 while the control is on.
inline constexpr std::uint8_t kModeInitialising = 0x00;
inline constexpr std::uint8_t kModePreOperational = 0x40;
inline constexpr std::uint8_t kModeIdle = 0x80;
inline constexpr std::uint8_t kModeControl = 0xC0;
inline constexpr std::uint8_t kPhaseEquilibrated = 0;
inline constexpr std::uint8_t kPhaseHeating = 1;
inline constexpr std::uint8_t kPhaseCooling = 2;

inline constexpr std::size_t kStatusSize = 24;
inline constexpr std::size_t kPanelSize = 5;
inline constexpr std::size_t kIoSize = 4;
inline constexpr std::size_t kDiagnosticsSize = 28;
inline constexpr std::uint16_t kIoFirmware = 221;
inline constexpr std::int16_t kMaxTolerance = 1000;  // 10.00 K

// One command the thermostat took, at the instant it took it.
// As a line of the action-log file: seconds since power-on with three
// decimals, then "set 40.00" (°C), "tolerance 1.00" (K), "heat on",
// "heat off", "output 1", "panel 4 15 1 1 0" or "io 0 1 2 3" (the wire
// bytes). A heat change by a digital input is logged as the command would be.
struct Action {
  enum class Kind { SetTemperature, Tolerance, HeatOn, HeatOff, Output, Panel, Io };
  Kind kind;
  Clock::time_point at;
  double seconds;             // since power-on
  double value = 0;           // SetTemperature: °C; Tolerance: K; Output: 0 or 1
  std::vector<std::uint8_t> bytes;  // Panel, Io: the record as written
};

std::string actionLine(const Action& action);

// The thermostat's settings beside those every sync-word instrument has (identity, alarms, logs, boards,
// Ethernet).
struct Options : SyncWordSettings {
  Options();
  std::int16_t minTemp = 500, maxTemp = 8500;  // °C x 100, answered by 0x224
  std::int16_t setTemp = 3000;                 // set point at power-on, °C x 100
  double ambient = 22.0;                       // °C: where the column starts and drifts back to
  double rate = 1.0;                           // K/s towards the set point while the control is on
  double drift = 0.1;                          // K/s back to ambient while it is off
  double ripple = 0.05;                        // K, amplitude once the set point is reached
  std::chrono::milliseconds ripplePeriod{10000};
  std::optional<std::chrono::milliseconds> freezeAfter;  // the temperature stops this long after each heating on
  std::chrono::milliseconds startup{0};        // mode "initialising" after power-on
  std::chrono::milliseconds preOperational{0};  // then mode "pre-operational"
  std::string discoveryAddress;  // the XPort answers on this 127.x address; empty: not at all
  std::uint16_t discoveryPort = 30718;
  std::string discoveryName = "HELIQ";  // XPort device text "Vaku;" + name
  std::string discoveryFault = "none";  // malformed XPort replies: kvo::sim::xportReplyFaultFromName
  std::string actionLogPath;            // the action log also goes to this file, one line each; empty: not
};

}  // namespace heliq

class HeliqModel : public SyncWordInstrument {
 public:
  explicit HeliqModel(heliq::Options options = {}, Clock::time_point powerOn = Clock::now());
  ~HeliqModel() override;

  std::string name() const override { return "heliq"; }
  void setOption(std::string_view key, std::string_view value) override;

  std::optional<Bytes> answer(ByteView request, Clock::time_point now, bool instrumentError = false) override;

  const heliq::Options& options() const { return options_; }

  // --- thermostat controls for tests (inside withModel over an endpoint) ---
  void setError(int number, bool active, Clock::time_point now = Clock::now());
  void setWarning(int number, bool active, Clock::time_point now = Clock::now());
  // Digital input 0 or 1; an active input reads as a clear bit in status byte 18 and runs its configured mode.
  void setInput(int index, bool active, Clock::time_point now = Clock::now());
  void setAnalogInput(std::uint16_t tenthsOfVolt) { analogIn_ = tenthsOfVolt; }
  // The temperature control switched as an operator does at the monitor (Turn On / Turn Off).
  void switchHeating(bool on, Clock::time_point now = Clock::now());
  // Holds the temperature where it stands from `now` on, or lets it move again.
  void freeze(bool frozen, Clock::time_point now = Clock::now());
  // Bits the panel read-back shows set in the beeper byte beyond its four
  // flags (a firmware that leaves them undefined); the write is unchanged.
  void setBeeperReadBackBits(std::uint8_t bits) { beeperReadBack_ = bits; }

  // --- what the thermostat holds ---
  bool controlOn() const { return control_; }
  double setTemperature() const { return setTemp_ / 100.0; }  // °C
  double tolerance() const { return tolerance_ / 100.0; }     // K
  double temperature(Clock::time_point now) const;           // °C, unrounded
  std::uint8_t statusByte(Clock::time_point now) const;
  std::uint64_t errors() const;
  std::uint64_t warnings() const;
  bool digitalOutput() const;
  const std::vector<heliq::Action>& actions() const { return actions_; }
  const std::map<std::uint16_t, unsigned>& commandCounts() const { return commandCounts_; }
  std::uint16_t xportPort() const;  // the bound UDP port, 0 without a responder

 private:
  static const CommandEntry<HeliqModel> kCommands[];

  SyncWordSettings& settings() override { return options_; }
  const SyncWordSettings& settings() const override { return options_; }
  void powerOn(Clock::time_point at);
  void updateDiscovery();
  // Moves the thermostat to `now`: the run time, the configured errors.
  void advance(Clock::time_point now);
  // Starts a new line of the temperature at `now` from where it stands.
  void rebase(Clock::time_point now);
  void switchControl(bool on, Clock::time_point now);
  double target() const;
  bool moving(Clock::time_point now) const;
  void logErrors(Clock::time_point now);
  void logAction(heliq::Action::Kind kind, Clock::time_point now, double value = 0, ByteView bytes = {});
  std::uint16_t firmware() const { return options_.identity.firmware; }
  Bytes statusPayload(Clock::time_point now) const;

  Answer readStatus(ByteView, Clock::time_point);
  Answer control(ByteView, Clock::time_point);
  Answer readRange(ByteView, Clock::time_point);
  Answer readTolerance(ByteView, Clock::time_point);
  Answer writeTolerance(ByteView, Clock::time_point);
  Answer readPanel(ByteView, Clock::time_point);
  Answer writePanel(ByteView, Clock::time_point);
  Answer readIoConfig(ByteView, Clock::time_point);
  Answer writeIoConfig(ByteView, Clock::time_point);
  Answer readSetTemperature(ByteView, Clock::time_point);
  Answer writeSetTemperature(ByteView, Clock::time_point);
  Answer setDigitalOutput(ByteView, Clock::time_point);
  Answer readDiagnostics(ByteView, Clock::time_point);

  heliq::Options options_;
  Clock::time_point lastAdvance_;
  // what the host set
  std::int16_t setTemp_ = 3000, tolerance_ = 100;  // °C x 100, K x 100
  std::array<std::uint8_t, heliq::kPanelSize> panel_{4, 0x0F, 1, 1, 0};
  std::uint8_t beeperReadBack_ = 0;
  std::array<std::uint8_t, heliq::kIoSize> io_{0, 0, 0, 1};
  bool remoteOutput_ = false;

  // the column
  bool control_ = false;
  Clock::time_point lineStart_;  // the temperature's current line begins here
  double lineTemp_ = 0;          // °C at lineStart_
  std::optional<Clock::time_point> freezeAt_;
  double runSeconds_ = 0;        // with the control on
  std::uint8_t inputs_ = 0x03;   // set bit: input inactive
  std::uint16_t analogIn_ = 0;

  std::vector<heliq::Action> actions_;
  std::map<std::uint16_t, unsigned> commandCounts_;
  std::unique_ptr<XPortResponder> xport_;
};

}  // namespace kvo::sim
