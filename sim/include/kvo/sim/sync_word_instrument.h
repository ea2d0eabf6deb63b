// What the pump and the thermostat on the sync-word frames (Gantu, Heliq)
// hold and answer alike: their identification texts, board and Ethernet
// records, the error and event logs with their history, the latched alarms
// with the errors configured for power-on and the fault switch's error, and
// the settings of all this (`--set KEY=VALUE`).
//
// A model derives from SyncWordInstrument, names its settings record (which
// derives from SyncWordSettings) in settings(), and puts the shared handlers
// into its command table beside its own. Called on the endpoint's thread
// like the model.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kvo/sim/sync_word_model.h"
#include "kvo/sim/ulvo_model.h"

namespace kvo::sim {

struct SyncWordSettings {
  ulvo::Identity identity;
  std::vector<int> errors, warnings;  // active at power-on (after errorDelay)
  std::chrono::milliseconds errorDelay{0};
  int faultError = 0;                 // shown while the fault plan's error switch is on
  unsigned errorLogEntries = 20, eventLogEntries = 10;  // history at power-on
  unsigned errorLogChunk = 8, eventLogChunk = 4;        // most records one log reply carries
  int boards = 3;        // board records 0 main, 1 display, 2 Ethernet module
  bool ethernet = true;  // Ethernet module fitted: answers 0x022 and board 2
  std::array<std::uint8_t, 4> ip{127, 0, 0, 1};  // in the Ethernet record

  // Takes `value` for `key` when the key names one of these settings (false
  // for any other key); a bad value throws std::invalid_argument naming `model`.
  bool take(std::string_view model, std::string_view key, std::string_view value);
};

class SyncWordInstrument : public SyncWordModel {
 protected:
  virtual SyncWordSettings& settings() = 0;
  virtual const SyncWordSettings& settings() const = 0;

  // The shared part as at power-on at `at`: the logs hold their history (error
  // records that show `state` after `earlierState`, with `flags` numbered on),
  // nothing is active, the configured alarms are still to come.
  void powerOnShared(Clock::time_point at, std::uint8_t state, std::uint8_t earlierState, std::uint32_t flags);
  // The configured errors (gone with the next acknowledge) and warnings appear errorDelay after power-on.
  void injectConfiguredAlarms(Clock::time_point now);
  // The active errors with the fault switch's.
  std::uint64_t shownErrors() const;
  void logEvent(std::uint16_t code, std::string text, Clock::time_point now);
  std::uint32_t uptime(Clock::time_point now) const;

  Answer readIdentification(ByteView, Clock::time_point);
  Answer readSpec(ByteView, Clock::time_point);  // 0x004 the A-spec, 0x006 the U-spec
  Answer writeUSpec(ByteView, Clock::time_point);
  Answer readBoard(ByteView, Clock::time_point);
  Answer readEthernet(ByteView, Clock::time_point);
  Answer readErrorLog(ByteView, Clock::time_point);
  Answer readEventLog(ByteView, Clock::time_point);

  std::uint16_t command_ = 0;  // the request being answered
  Clock::time_point powerOn_;
  Alarms alarms_;
  bool faultErrorActive_ = false;
  bool pendingInjection_ = false;  // the configured errors and warnings are still to come
  std::vector<ulvo::ErrorLogRecord> errorLog_;
  std::vector<ulvo::EventLogRecord> eventLog_;
};

}  // namespace kvo::sim
