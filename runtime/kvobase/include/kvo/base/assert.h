// Where assertion reports go. Standard error by default (one line per
// report); the station and tests install their own sink.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kvo/win/types.h"

namespace kvo::base {

struct AssertReport {
    std::wstring source;
    int line = 0;
    std::wstring expression;
    std::wstring message;     // empty when none was given
    bool hasMessage = false;  // a message was passed (possibly empty)
};

// "<source>(<line>): assertion failed: <expression>[: <message>]" in UTF-8,
// without a line end.
KVO_API std::string formatAssertReport(const AssertReport& report);

using AssertSink = std::function<void(const AssertReport&)>;
// Installs `sink` (an empty function restores standard error) and answers
// the sink it replaces (empty when that was the default). Thread-safe; a
// sink may be called on any thread and on several at once, and a report
// that races with a replacement goes to either the old or the new sink.
// Before it answers, it waits until reports already being delivered to the
// old sink are done (so the old sink's owner may go away afterwards); a
// sink therefore must not wait for a thread that replaces the sink.
KVO_API AssertSink setAssertSink(AssertSink sink);
// The default sink: the formatted report and a line end on standard error,
// written in one piece so that reports of several threads do not mix.
KVO_API void writeAssertReportToStderr(const AssertReport& report);
// Reports made since the process started, whatever the sink.
KVO_API unsigned long assertReportCount();

// Collects the reports made while it lives (on any thread) and puts the
// previous sink back when it goes.
class AssertCapture {
public:
    AssertCapture()
        : previous_(setAssertSink([this](const AssertReport& r) {
              std::lock_guard g(lock_);
              reports_.push_back(r);
          })) {}
    ~AssertCapture() { stop(); }
    AssertCapture(const AssertCapture&) = delete;
    AssertCapture& operator=(const AssertCapture&) = delete;

    std::vector<AssertReport> reports() const {
        std::lock_guard g(lock_);
        return reports_;
    }
    std::size_t count() const {
        std::lock_guard g(lock_);
        return reports_.size();
    }
    // Puts the previous sink back now; what was captured stays readable and
    // nothing more arrives.
    void stop() {
        if (active_) {
            active_ = false;
            setAssertSink(std::move(previous_));
        }
    }
    void clear() {
        std::lock_guard g(lock_);
        reports_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<AssertReport> reports_;
    AssertSink previous_;
    bool active_ = true;
};

}  // namespace kvo::base
