#include "kvo/station/run_hooks.h"

#include <signal.h>
#include <time.h>

namespace kvo::station {

namespace {

// Two deliveries closer than this are one request: `timeout -s INT`, like a
// terminal's Ctrl-C, signals the process and then its group.
constexpr long long kSameRequestNs = 500'000'000;

std::atomic<int> g_stopSignal{0};
std::atomic<long long> g_firstAtNs{0};
std::atomic<int> g_abandonSignal{0};

// The signals a run takes over, what they did before and whether the run
// took each: one ignored at start stays ignored.
struct Taken {
    int signal;
    struct sigaction old;
    bool installed;
};
Taken g_taken[] = {{SIGINT, {}, false}, {SIGTERM, {}, false}, {SIGHUP, {}, false}};

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

extern "C" void onStopSignal(int signal) {
    const long long now = monotonicNs();
    if (g_stopSignal.load() == 0) {
        g_firstAtNs.store(now);
        g_stopSignal.store(signal);
        return;
    }
    if (now - g_firstAtNs.load() < kSameRequestNs) return;
    int none = 0;
    if (g_abandonSignal.compare_exchange_strong(none, signal)) {
        // A second request: the run gives up what it still waits for and
        // writes what it has. The next one is the default action, as if
        // the station had no handler, for a station that no longer gets on.
        g_firstAtNs.store(now);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

}  // namespace

StopSignals::StopSignals() {
    g_stopSignal.store(0);
    g_abandonSignal.store(0);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A closed terminal or a dropped session ends the run as SIGTERM does:
    // the pump stopped, the files and the plot written. A signal ignored
    // when the station started (`nohup`, a non-interactive shell's `&`) is
    // left ignored: the user set the run up to outlive the terminal.
    for (Taken& taken : g_taken) {
        struct sigaction current {};
        taken.installed = false;
        if (sigaction(taken.signal, nullptr, &current) != 0) continue;
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
        taken.installed = sigaction(taken.signal, &action, &taken.old) == 0;
    }
}

StopSignals::~StopSignals() {
    for (Taken& taken : g_taken)
        if (taken.installed) sigaction(taken.signal, &taken.old, nullptr);
}

bool StopSignals::requested() { return g_stopSignal.load() != 0; }

bool StopSignals::abandoned() { return g_abandonSignal.load() != 0; }

int StopSignals::first() { return g_stopSignal.load(); }

int StopSignals::second() { return g_abandonSignal.load(); }

StopSignalWords stopSignalWords(int signal) {
    switch (signal) {
    case SIGINT: return {"Ctrl-C", "Ctrl-C", "Ctrl-C"};
    case SIGTERM: return {"SIGTERM", "SIGTERM", "SIGTERM"};
    case SIGHUP: return {"hang-up", "a hang-up", "hang-ups"};
    default: return {"stop request", "the user", "stop requests"};
    }
}

RuntimeSinks::RuntimeSinks(EventJournal& journal) : m_journal(journal) {
    m_oldMessages = kvo::sdk::setMessageSink([this](const kvo::sdk::RuntimeMessage& m) { onMessage(m); });
    m_oldAsserts = kvo::base::setAssertSink([this](const kvo::base::AssertReport& r) {
        EventRecord record;
        record.source = "runtime";
        record.kind = EventKind::Assertion;
        record.text = kvo::base::formatAssertReport(r);
        m_journal.add(std::move(record));
    });
}

RuntimeSinks::~RuntimeSinks() {
    kvo::sdk::setMessageSink(std::move(m_oldMessages));
    kvo::base::setAssertSink(std::move(m_oldAsserts));
}

void RuntimeSinks::onMessage(const kvo::sdk::RuntimeMessage& m) {
    if (m.code >= kLinkErrorFirst && m.code <= kLinkErrorLast && m.systemError != 0)
        m_linkSystemError.store(m.systemError);
    EventRecord record;
    record.source = "runtime";
    record.kind = EventKind::RuntimeMessage;
    record.devNo = m.devNo;
    record.severity = m.severity;
    record.code = m.code;
    record.text = kvo::sdk::formatRuntimeMessage(m);
    m_journal.add(std::move(record));
}

}  // namespace kvo::station
