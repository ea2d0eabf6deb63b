// The "ubra" model: an Ubra single-channel LC pump on ASCII command lines
// over a serial line (a pseudo-terminal or the in-process serial pair). A
// request is "#", two command letters, the access letter ("r" read, "w"
// write), for a write a decimal argument, and LF; the answer echoes the
// three letters, carries a decimal value (or nothing, for a write) and ends
// with LF. A refused request is answered with the echo and "ERR", an unknown
// one with "???ERR".
//
// Scales follow the pump's model, named by the identification's model word
// (UBRAS050 ... ZORVA010PP, ubra::kModels): pressures in 0.01 MPa on the
// pumps whose maximum is below 7 MPa, else in 0.1 MPa; flows in 1 ml/min
// (coarse, FA FS) and 0.1 ml/min (fine, FB FF), ten times finer on the
// 10 ml/min heads. A pump without the fine flow refuses FB and FF.
//
// States (STr, thousands of SCr, STw): 0 idle, 1 purge ready, 2 run, 3 purge
// run, 4 error. The host writes 0 to 3; purge run is taken from purge ready
// only, and an error is left only by writing 0. In run the pump delivers the
// set flow through the column and the pressure follows it (column x flow,
// with the time constant `pressure-ms`); in purge run it delivers the set flow
// through the by-pass (`bypass` MPa per ml/min). A pressure reaching the limit
// (PS) while running, or `purge-limit` while purging, stops the pump at that
// instant in state 4 with error 2 or 4.
//
// Every command that changes the pump goes to the action log with its
// instant; every request received is counted by its three letters.
//
// Owned by its endpoint, which calls it on the endpoint's thread; tests call
// answer() directly with a clock of their own, or reach the model through
// Endpoint::withModel.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvo/sim/framing.h"
#include "kvo/sim/model.h"

namespace kvo::sim {

namespace ubra {

// One row of the pump's model table: the word the identification names it
// by, its maximum flow (ml/min) and pressure (MPa), and whether it is a
// 10 ml/min head with the ten times finer flow units.
struct ModelSpec {
  const char* word;
  double maxFlow;
  double maxPressure;
  bool smallHead;
};

// The models by their index in the table.
inline constexpr ModelSpec kModels[] = {
    {"UBRAS050", 50, 30, false},   {"UBRAS100", 100, 15, false},  {"UBRAS300", 300, 7, false},
    {"UBRAS010", 10, 40, true},    {"ZORVA010PP", 10, 40, true},  {"UBRA250", 250, 6.89, false},
    {"UBRA300", 300, 6.89, false}, {"UBRA400", 400, 5, false},    {"UBRAS200", 200, 10, false},
};
// What a pump with a word outside the table goes by.
inline constexpr ModelSpec kForeignModel{"", 10, 40, false};
const ModelSpec& modelSpec(std::string_view word);

// Units of the wire values of a model.
double pressureUnit(const ModelSpec& spec);  // MPa per unit of PA, PS
double coarseFlowUnit(const ModelSpec& spec);  // ml/min per unit of FA, FS
inline double fineFlowUnit(const ModelSpec& spec) { return coarseFlowUnit(spec) / 10; }  // FB, FF

enum State : int { kIdle = 0, kPurgeReady = 1, kRun = 2, kPurgeRun = 3, kError = 4 };

// Error codes (tens digit of SCr).
inline constexpr int kPressureOverLimit = 2;
inline constexpr int kPressureOverPurgeLimit = 4;

// One command the pump took, at its instant. As a line of the action-log
// file: seconds since power-on with three decimals, then "flow 1.500"
// (ml/min), "state 2", "limit 15.00" (MPa), "cs 0.00" or "ms 0".
struct Action {
  enum class Kind { Flow, State, Limit, CS, MS };
  Kind kind;
  Clock::time_point at;
  double seconds;  // since power-on
  double value;    // ml/min, the state code, MPa, the CS setting, the MS setting
};
std::string actionLine(const Action& action);

struct Options {
  std::string model = "UBRAS050";  // the identification's model word
  std::string firmware = "1.20";   // empty: the identification has no "-FW" field
  std::string serial = "UB000001";  // empty: no "-SN" field
  bool fineFlow = true;
  std::optional<double> column;  // MPa per ml/min; by default half the maximum pressure at the maximum flow
  std::chrono::milliseconds pressureLag{200};
  double bypass = 0.005;      // MPa per ml/min through the purge by-pass
  double purgeLimit = 2.5;    // MPa
  long totalSeconds = 0, motorSeconds = 0, revolutions = 0;  // the counters at power-on
  bool input1 = true;         // level of digital input 1
  int error = 0;              // a pump error at power-on (state 4), 0 none
  int faultError = 7;         // the error of the fault plan's error switch
  bool refuseLimit = false;   // the pump refuses every pressure limit write ("PSwERR")
  std::string actionLogPath;  // the action log also goes to this file, one line each; empty: not
};

}  // namespace ubra

class UbraModel : public Model {
 public:
  explicit UbraModel(ubra::Options options = {}, Clock::time_point powerOn = Clock::now());

  std::string name() const override { return "ubra"; }
  void reset() override { framer_.reset(); }
  void onBytes(ByteView data, Session& session) override;
  void setOption(std::string_view key, std::string_view value) override;

  // One answer line without its LF. `instrumentError` is the fault switch.
  std::string answer(std::string_view request, Clock::time_point now, bool instrumentError = false);

  // --- pump controls for tests (inside withModel over an endpoint) ---
  // A pump error: the pump stops in state 4 with this code until the host writes state 0.
  void raiseError(int code, Clock::time_point now);
  void setInput1(bool level) { input1_ = level; }
  // Switched off and on: the pump comes back on its power-on settings, its action log begun afresh.
  void restart(Clock::time_point now) { powerOn(now); }
  // What "#HDr" answers at `now`.
  long totalSeconds(Clock::time_point now) const { return options_.totalSeconds + static_cast<long>(seconds(now)); }

  // --- what the pump holds ---
  const ubra::Options& options() const { return options_; }
  const ubra::ModelSpec& spec() const { return *spec_; }
  int state() const { return state_; }
  int errorCode() const { return errorCode_; }
  double setFlow() const;                      // ml/min
  double flow() const { return actualFlow_; }  // ml/min delivered now
  double pressure(Clock::time_point now) const;  // MPa
  double pressureLimit() const;                // MPa
  double column() const;                       // MPa per ml/min
  const std::vector<ubra::Action>& actions() const { return actions_; }
  const std::map<std::string, unsigned>& commandCounts() const { return commandCounts_; }

 private:
  struct Command;
  using Handler = std::optional<std::string> (UbraModel::*)(std::string_view args, Clock::time_point now);
  static const Command kCommands[];

  void powerOn(Clock::time_point at);
  // Moves the hydraulics to `now`, stopping the pump at the instant a pressure limit is reached.
  void advance(Clock::time_point now);
  void advanceSegment(Clock::time_point to);
  // Starts a new hydraulic segment after a change of the pump.
  void settle();
  void stopWithError(int code, Clock::time_point at);
  void logAction(ubra::Action::Kind kind, double value, Clock::time_point now);
  double seconds(Clock::time_point now) const;
  long pressureUnits(double mpa) const;

  std::optional<std::string> readStatusCode(std::string_view, Clock::time_point);
  std::optional<std::string> readState(std::string_view, Clock::time_point);
  std::optional<std::string> writeState(std::string_view, Clock::time_point);
  std::optional<std::string> readPressure(std::string_view, Clock::time_point);
  std::optional<std::string> readCoarseFlow(std::string_view, Clock::time_point);
  std::optional<std::string> readFineFlow(std::string_view, Clock::time_point);
  std::optional<std::string> readCoarseSetPoint(std::string_view, Clock::time_point);
  std::optional<std::string> writeCoarseSetPoint(std::string_view, Clock::time_point);
  std::optional<std::string> readFineSetPoint(std::string_view, Clock::time_point);
  std::optional<std::string> writeFineSetPoint(std::string_view, Clock::time_point);
  std::optional<std::string> readLimit(std::string_view, Clock::time_point);
  std::optional<std::string> writeLimit(std::string_view, Clock::time_point);
  std::optional<std::string> readIdentification(std::string_view, Clock::time_point);
  std::optional<std::string> readTotalSeconds(std::string_view, Clock::time_point);
  std::optional<std::string> readMotorSeconds(std::string_view, Clock::time_point);
  std::optional<std::string> readRevolutions(std::string_view, Clock::time_point);
  std::optional<std::string> readCS(std::string_view, Clock::time_point);
  std::optional<std::string> writeCS(std::string_view, Clock::time_point);
  std::optional<std::string> readMS(std::string_view, Clock::time_point);
  std::optional<std::string> writeMS(std::string_view, Clock::time_point);
  std::optional<std::string> writeSetPoint(long fineUnits, Clock::time_point now);

  ubra::Options options_;
  const ubra::ModelSpec* spec_ = &ubra::kModels[0];
  LineFramer framer_;
  Clock::time_point powerOn_;

  // what the host set
  long setFine_ = 0;       // the set flow in fine units
  long limitUnits_ = 0;    // the pressure limit in pressure units
  long cs_ = 0, ms_ = 0;

  // the pump
  int state_ = ubra::kIdle;
  int errorCode_ = 0;
  bool input1_ = true;
  bool faultErrorActive_ = false;
  Clock::time_point segmentStart_;  // the hydraulics since the last change
  double segmentPressure_ = 0;      // MPa at segmentStart_
  double actualFlow_ = 0;           // ml/min
  double targetPressure_ = 0;       // MPa the pressure approaches
  double motorSeconds_ = 0, revolutions_ = 0;

  std::vector<ubra::Action> actions_;
  std::map<std::string, unsigned> commandCounts_;
};

}  // namespace kvo::sim
