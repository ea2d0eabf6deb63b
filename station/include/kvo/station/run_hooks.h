// What `station run` takes over from the process while a run lives: the
// stop signals and the runtime's process-wide message and assertion sinks.
//
// Owned by the run (one at a time per process). The sinks are called on
// module threads and only add to the journal; the signal handler only sets
// a flag that the run's main thread polls.
#pragma once

#include <atomic>

#include "kvo/base/assert.h"
#include "kvo/sdk/messages.h"
#include "kvo/station/event_sinks.h"

namespace kvo::station {

// The first SIGINT, SIGTERM or SIGHUP asks the run to end as a run end does;
// a second one abandons what the run still waits for (the run then writes
// what it has and ends as stopped), a third ends the station at once. A
// signal within half a second of the one before is the same request (one
// request delivered to the process and to its group). A signal whose
// disposition was "ignore" when the object came (`nohup`, a non-interactive
// shell's `&`) is left ignored. The previous handlers come back when the
// object goes.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    static bool requested();
    static bool abandoned();
    // The signal of the first request and of the second; 0 before it came.
    static int first();
    static int second();
};

// A stop signal in the user's words: `one` ("Ctrl-C", "SIGTERM",
// "hang-up"), `by` as in "stopped by a hang-up", `more` as in "two more
// hang-ups"; "the user" for no signal.
struct StopSignalWords {
    const char* one;
    const char* by;
    const char* more;
};
StopSignalWords stopSignalWords(int signal);

// The runtime's messages (exception information with its codes) and
// assertion reports go into the run's journal instead of standard error;
// the run logs them in events.log and prints them only with --verbose. A
// link failure's system error is kept, to be told in words.
class RuntimeSinks {
public:
    explicit RuntimeSinks(EventJournal& journal);
    ~RuntimeSinks();
    RuntimeSinks(const RuntimeSinks&) = delete;
    RuntimeSinks& operator=(const RuntimeSinks&) = delete;

    // The system error of the last link failure the runtime reported; 0 for none.
    unsigned long lastLinkSystemError() const { return m_linkSystemError.load(); }

private:
    void onMessage(const kvo::sdk::RuntimeMessage& message);

    EventJournal& m_journal;
    kvo::sdk::MessageSink m_oldMessages;
    kvo::base::AssertSink m_oldAsserts;
    std::atomic<unsigned long> m_linkSystemError{0};
};

// Error codes the runtime gives a link failing (connect, send, receive, closed).
constexpr long kLinkErrorFirst = 1040;
constexpr long kLinkErrorLast = 1049;
// The one of them that says an exchange got no reply in time.
constexpr long kLinkNoReplyCode = 1044;

}  // namespace kvo::station
