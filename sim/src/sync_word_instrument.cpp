/*
 * Holds what a family of simulated instruments shares: parsing of settings, the power-on reset,
 * delayed alarm injection, and the answers to common read and write commands. powerOnShared starts
 * the clock that uptime counts from, refills both logs from the settings and arms the injection,
 * so it comes before logEvent and the log readers. injectConfiguredAlarms then has to be called
 * with the current time until the configured delay has passed. The command handlers build their
 * answers from the settings and those logs.
 */
#include "kvo/sim/sync_word_instrument.h"

#include <algorithm>

#include "kvo/sim/option_values.h"

namespace kvo::sim {

// Returns false only for an unknown key, so a caller can tell that apart from a value that was
// taken. "error" and "warning" append, so repeating them configures several codes, while the other
// keys overwrite. Codes stop at 63 because each one becomes a bit of a 64-bit mask.
bool SyncWordSettings::take(std::string_view model, std::string_view key, std::string_view value) {
  auto number = [&](long long lo, long long hi) { return optionNumber(model, key, value, lo, hi); };
  auto count = [&](long long lo, long long hi) { return static_cast<unsigned>(number(lo, hi)); };
  auto text = [&](std::size_t width) { return optionText(model, key, value, width); };
  if (key == "name") identity.name = text(16);
  else if (key == "model") identity.model = text(4);
  else if (key == "serial") identity.serial = text(16);
  else if (key == "aspec") identity.aspec = text(20);
  else if (key == "uspec") identity.uspec = text(20);
  else if (key == "firmware") identity.firmware = static_cast<std::uint16_t>(number(0, 0xFFFF));
  else if (key == "error") errors.push_back(static_cast<int>(number(0, 63)));
  else if (key == "warning") warnings.push_back(static_cast<int>(number(0, 63)));
  else if (key == "error-after-ms") errorDelay = std::chrono::milliseconds(number(0, 86'400'000));
  else if (key == "fault-error") faultError = static_cast<int>(number(0, 63));
  else if (key == "error-log") errorLogEntries = count(0, 60000);
  else if (key == "event-log") eventLogEntries = count(0, 60000);
  else if (key == "error-log-chunk") errorLogChunk = count(1, ulvo::kMaxErrorRecords);
  else if (key == "event-log-chunk") eventLogChunk = count(1, ulvo::kMaxEventRecords);
  else if (key == "boards") boards = static_cast<int>(number(0, 3));
  else if (key == "ethernet") ethernet = number(0, 1) == 1;
  else if (key == "ip") ip = optionIpv4(model, key, value);
  else return false;
  return true;
}

void SyncWordInstrument::powerOnShared(Clock::time_point at, std::uint8_t state, std::uint8_t earlierState,
                                       std::uint32_t flags) {
  powerOn_ = at;
  alarms_.clear(state);
  pendingInjection_ = true;
  // History the instrument brings along, so that the host's log readers page.
  const SyncWordSettings& s = settings();
  errorLog_.clear();
  eventLog_.clear();
  // Synthetic records one hour apart: record 2 has time 7217 s and error bit 2. Every third
  // record, starting with 0, also has a warning bit.
  for (unsigned i = 0; i < s.errorLogEntries; ++i)
    errorLog_.push_back({state, earlierState, 3600 * i + 17, Alarms::bit(static_cast<int>(i % 64)),
                         i % 3 == 0 ? Alarms::bit(static_cast<int>(i % 32)) : 0, flags + i});
  // Codes cycle from 1 to 5 and the text counts from 1, so i = 6 gives code 2, 10809 s and
  // "Earlier event 7".
  for (unsigned i = 0; i < s.eventLogEntries; ++i)
    eventLog_.push_back(
        {static_cast<std::uint16_t>(1 + i % 5), 1800 * i + 9, "Earlier event " + std::to_string(i + 1)});
}

// Runs once per power-on: the flag drops before the alarms are raised, so errors cleared later do
// not come back by themselves.
void SyncWordInstrument::injectConfiguredAlarms(Clock::time_point now) {
  const SyncWordSettings& s = settings();
  if (!pendingInjection_ || now < powerOn_ + s.errorDelay) return;
  pendingInjection_ = false;
  for (int e : s.errors) alarms_.raise(e);
  for (int w : s.warnings) alarms_.setWarning(w, true);
}

// The fault error is added on the fly and never stored in alarms_, so it disappears as soon as
// faultErrorActive_ does.
std::uint64_t SyncWordInstrument::shownErrors() const {
  return alarms_.errors() | (faultErrorActive_ ? Alarms::bit(settings().faultError) : 0);
}

void SyncWordInstrument::logEvent(std::uint16_t code, std::string text, Clock::time_point now) {
  ulvo::appendLogRecord(eventLog_, ulvo::EventLogRecord{code, uptime(now), std::move(text)});
}

// A time before power-on counts as 0, since converting a negative double to an unsigned integer is
// undefined.
std::uint32_t SyncWordInstrument::uptime(Clock::time_point now) const {
  return static_cast<std::uint32_t>(std::max(0.0, ulvo::seconds(now - powerOn_)));
}

SyncWordModel::Answer SyncWordInstrument::readIdentification(ByteView, Clock::time_point) {
  return ok(ulvo::identificationPayload(settings().identity));
}

SyncWordModel::Answer SyncWordInstrument::readSpec(ByteView, Clock::time_point) {
  const ulvo::Identity& id = settings().identity;
  Bytes p(20, 0);
  // One handler serves both texts, so command_ must already hold the command being answered.
  ulvo::putText(p, 0, 20, command_ == ulvo::kReadASpec ? id.aspec : id.uspec);
  return ok(std::move(p));
}

SyncWordModel::Answer SyncWordInstrument::writeUSpec(ByteView p, Clock::time_point now) {
  // Takes the text up to the first zero byte, or all of p if there is none.
  settings().identity.uspec.assign(p.begin(), std::find(p.begin(), p.end(), 0));
  logEvent(1, "User specification changed", now);
  return ok();
}

SyncWordModel::Answer SyncWordInstrument::readBoard(ByteView p, Clock::time_point) {
  const SyncWordSettings& s = settings();
  // Without Ethernet at most two boards exist: boards = 3 then still refuses index 2.
  const int boards = std::min(s.boards, s.ethernet ? 3 : 2);
  if (p[0] >= boards) return refused(ulvo::Refusal::NotAvailable);
  return ok(ulvo::wordBoardPayload(p[0], s.identity));
}

SyncWordModel::Answer SyncWordInstrument::readEthernet(ByteView, Clock::time_point) {
  if (!settings().ethernet) return refused(ulvo::Refusal::NotAvailable);
  ulvo::Options o;
  o.ip = settings().ip;
  return ok(ulvo::ethernetPayload(o));
}

SyncWordModel::Answer SyncWordInstrument::readErrorLog(ByteView p, Clock::time_point) {
  return ok(ulvo::errorLogChunk(errorLog_, p, settings().errorLogChunk));
}

SyncWordModel::Answer SyncWordInstrument::readEventLog(ByteView p, Clock::time_point) {
  return ok(ulvo::eventLogChunk(eventLog_, p, settings().eventLogChunk));
}

}  // namespace kvo::sim
