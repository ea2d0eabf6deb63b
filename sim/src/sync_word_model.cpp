/*
 * Keeps alarms as bit masks in which an error stays set after its cause has gone, and logs a
 * record only when the masks differ from those last logged.
 */
#include "kvo/sim/sync_word_model.h"

namespace kvo::sim {

void Alarms::setError(int code, bool active) {
  causes_ = active ? causes_ | bit(code) : causes_ & ~bit(code);
  if (active) errors_ |= bit(code);
}

void Alarms::setWarning(int code, bool active) {
  warnings_ = active ? warnings_ | bit(code) : warnings_ & ~bit(code);
}

void Alarms::clear(std::uint8_t state) {
  *this = Alarms{};
  loggedState_ = state;
}

void Alarms::logChange(std::vector<ulvo::ErrorLogRecord>& log, std::uint64_t errors, std::uint64_t warnings,
                       std::uint8_t state, std::uint32_t seconds) {
  // A change of state alone writes no record, so loggedState_ stays that of the last one.
  if (errors == loggedErrors_ && warnings == loggedWarnings_) return;
  ulvo::appendLogRecord(log, ulvo::ErrorLogRecord{state, loggedState_, seconds, errors, warnings, 0});
  loggedErrors_ = errors;
  loggedWarnings_ = warnings;
  loggedState_ = state;
}

}  // namespace kvo::sim
