// A link whose instrument is the test itself: a pipe that answers request
// lines after a set delay (or not at all while the test keeps it silent),
// carries the stream lines the test pushes and fails when told; a host whose
// clock the test moves, so that silences of seconds take no seconds.
// Used by the loss, connection-order and run-boundary tests.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Pipe.h"
#include "Protocol.h"
#include "kvo/sdk/device_link.h"

namespace kvo::sdktest {

// Answers each written line "<text>\n" with "re:<text>\n" after
// `replyDelay` while `answering`; lines pushed by the test arrive at once.
// Reads wait at most 5 ms. Thread-safe: the link's threads and the test.
class ScriptedPipe : public CPipe {
public:
    bool Open() override;
    bool IsOpen() override { return m_bOpen.load(); }
    void Close() override;
    bool Write(const BYTE* data, DWORD length, DWORD* written) override;
    bool Read(BYTE* buffer, DWORD capacity, DWORD* read) override;
    CString& GetAddressText(CString& text) override;

    // A stream line ("st:..." by convention) for the host, now.
    void push(const std::string& line);
    // The next read fails as a lost connection does.
    void breakLink() { m_bBreak = true; }
    // Every request line written so far, in order.
    std::vector<std::string> requests() const;
    // Runs at the start of every Open (on the opening thread).
    void setOnOpen(std::function<void()> hook);

    std::atomic<bool> answering{true};
    // The replies to this many of the next request lines are lost.
    std::atomic<int> dropReplies{0};
    // Lines that begin with this are answered "re:<line> ERR" (empty: none).
    void setRefused(const std::string& prefix);
    std::atomic<int> replyDelayMs{0};
    std::atomic<int> opens{0};

private:
    struct Due {
        std::chrono::steady_clock::time_point at;
        std::string bytes;
    };
    mutable std::mutex m_Lock;
    std::condition_variable m_Arrived;
    std::deque<Due> m_Due;
    std::string m_Partial;
    std::vector<std::string> m_Requests;
    std::function<void()> m_OnOpen;
    std::string m_Refused;
    std::atomic<bool> m_bOpen{false};
    std::atomic<bool> m_bBreak{false};
};

// Text lines; "st:" lines are stream frames that never answer a request.
class StreamLineProtocol : public CLinePipeProtocol {
public:
    bool IsStreamFrame(const BYTE* frame, int length) override;
};

// One exchange of `line` over the device's link; the reply text without
// its LF in `reply`.
// An answer that ends in " ERR" is a refusal: the exchange notes it (with
// the reason "refused by the script") and fails. `flags` go to SendAndWait.
bool exchangeLine(CDevice* device, const std::string& line, DWORD timeoutMs, std::string* reply = nullptr,
                  int flags = 0);

// The device's protocol: Connect identifies ("ID") and then reads the
// capabilities ("CAP"), taking a little time between the two as a module
// does that records what it read; stream frames are counted and handed to
// `onFrame` on the receive thread.
class ScriptedDeviceProtocol : public CIndivisibleDeviceProtocol {
public:
    explicit ScriptedDeviceProtocol(CDevice* device) : CIndivisibleDeviceProtocol(device) {}
    bool Connect(CROConfig*) override;
    bool ParseStream(int pipeIndex) override;
    std::atomic<int> frames{0};
    std::function<void()> onFrame;
};

// One scripted pipe, the scripted device protocol, no polled channel, and
// a clock the test moves (ms since the clock's epoch).
class ScriptedHost : public kvo::sdk::LinkHost {
public:
    ScriptedHost();
    CDevice* device() { return reinterpret_cast<CDevice*>(&m_Identity); }
    long devNo() const override { return 1; }
    AFX_MODULE_STATE* moduleState() const override { return nullptr; }
    std::unique_ptr<IPipe> createPipe(int index) override;
    std::unique_ptr<IPipeProtocol> createPipeProtocol(int) override { return std::make_unique<StreamLineProtocol>(); }
    CDeviceProtocol* deviceProtocol() override { return &protocol; }
    int pollPeriodMs() const override { return 20; }
    std::vector<kvo::sdk::PollTarget> pollTargets() override { return {}; }
    void reportDeviceError(int severity, long code, const CString& text) override;
    bool demoMode() const override { return false; }
    std::chrono::steady_clock::time_point now() const override {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clockMs.load()));
    }

    struct Report {
        int severity;
        long code;
        std::wstring text;
    };
    std::vector<Report> reports() const;

    std::atomic<long long> clockMs{1000000};
    // The reply delay of the pipes made from now on.
    std::atomic<int> replyDelayMs{0};
    // The pipe the link made (kept by the link; valid while its pipes live).
    std::atomic<ScriptedPipe*> pipe{nullptr};

private:
    int m_Identity = 0;

public:
    ScriptedDeviceProtocol protocol;

private:
    mutable std::mutex m_Lock;
    std::vector<Report> m_Reports;
};

}  // namespace kvo::sdktest
