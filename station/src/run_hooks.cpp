#include "kvo/station/run_hooks.h"

#include <signal.h>

namespace kvo::station {

namespace {

std::atomic<int> g_stopSignal{0};
struct sigaction g_oldInt {};
struct sigaction g_oldTerm {};

extern "C" void onStopSignal(int signal) { g_stopSignal.store(signal); }

}  // namespace

StopSignals::StopSignals() {
    g_stopSignal.store(0);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, &g_oldInt);
    sigaction(SIGTERM, &action, &g_oldTerm);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &g_oldInt, nullptr);
    sigaction(SIGTERM, &g_oldTerm, nullptr);
}

bool StopSignals::requested() { return g_stopSignal.load() != 0; }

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
