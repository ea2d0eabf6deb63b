#include "kvo/base/assert.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <string_view>

#include "kvo/win/codepage.h"
#include "kvobase.h"

namespace kvo::base {
namespace {

struct Sink {
    explicit Sink(AssertSink f) : fn(std::move(f)) {}
    AssertSink fn;
    int inFlight = 0;  // reports being delivered to it; under SinkState::lock
};

struct SinkState {
    std::mutex lock;
    std::condition_variable idle;
    std::shared_ptr<Sink> sink;  // null: standard error
};

SinkState& sinkState() {
    // Never destroyed: reports may come from static destructors of modules.
    static auto* state = new SinkState;
    return *state;
}

std::atomic<unsigned long> reportCount{0};
// Set while this thread runs a sink, so that a sink replacing the sink does
// not wait for itself.
thread_local int insideSink = 0;

void deliver(const AssertReport& report) {
    reportCount.fetch_add(1, std::memory_order_relaxed);
    auto& s = sinkState();
    std::shared_ptr<Sink> sink;
    {
        std::lock_guard g(s.lock);
        sink = s.sink;
        if (sink) ++sink->inFlight;
    }
    if (!sink) {
        writeAssertReportToStderr(report);
        return;
    }
    struct Done {
        SinkState& s;
        Sink& sink;
        ~Done() {
            --insideSink;
            std::lock_guard g(s.lock);
            if (--sink.inFlight == 0) s.idle.notify_all();
        }
    } done{s, *sink};
    ++insideSink;
    sink->fn(report);
}

std::wstring text(LPCTSTR s) { return s ? std::wstring(s) : std::wstring(); }
std::wstring ansiText(const char* s) { return s ? kvo::win::fromAnsi(s) : std::wstring(); }

}  // namespace

std::string formatAssertReport(const AssertReport& r) {
    std::string line = kvo::win::toUtf8(r.source);
    line += '(';
    line += std::to_string(r.line);
    line += "): assertion failed: ";
    line += kvo::win::toUtf8(r.expression);
    if (r.hasMessage && !r.message.empty()) {
        line += ": ";
        line += kvo::win::toUtf8(r.message);
    }
    // One report is one line, whatever the texts hold.
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

void writeAssertReportToStderr(const AssertReport& report) {
    std::string line = formatAssertReport(report);
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

AssertSink setAssertSink(AssertSink sink) {
    auto& s = sinkState();
    std::shared_ptr<Sink> next;
    if (sink) next = std::make_shared<Sink>(std::move(sink));
    std::unique_lock g(s.lock);
    std::shared_ptr<Sink> previous = std::move(s.sink);
    s.sink = std::move(next);
    // The old sink may belong to an object about to go away (a capture in
    // a test): let the reports it is delivering finish first. New reports
    // already go to the new sink, so this wait ends.
    if (previous && insideSink == 0) s.idle.wait(g, [&] { return previous->inFlight == 0; });
    if (!previous) return AssertSink();
    // A sink that replaces itself is still running: hand back a copy.
    if (previous->inFlight == 0) return std::move(previous->fn);
    return previous->fn;
}

unsigned long assertReportCount() { return reportCount.load(std::memory_order_relaxed); }

void assertFailedAt(const char* file, int line, LPCTSTR expression, LPCTSTR message) {
    std::string_view name = file ? file : "";
    if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    AssertReport r;
    r.source = kvo::win::fromUtf8(name);
    r.line = line;
    r.expression = text(expression);
    r.hasMessage = message != nullptr;
    r.message = text(message);
    deliver(r);
}

}  // namespace kvo::base

void KvoAssertFailed(LPCTSTR source, int line, LPCTSTR expression, LPCTSTR message) {
    kvo::base::AssertReport r;
    r.source = kvo::base::text(source);
    r.line = line;
    r.expression = kvo::base::text(expression);
    r.hasMessage = message != nullptr;
    r.message = kvo::base::text(message);
    kvo::base::deliver(r);
}

void KvoAssertFailed(const char* source, int line, const char* expression, const char* message) {
    kvo::base::AssertReport r;
    r.source = kvo::base::ansiText(source);
    r.line = line;
    r.expression = kvo::base::ansiText(expression);
    r.hasMessage = message != nullptr;
    r.message = kvo::base::ansiText(message);
    kvo::base::deliver(r);
}
