// The communication of one device: its pipes and their frame layers, the
// transaction guard that lets one request/reply exchange run at a time
// across every protocol object of the device, the receive thread that reads
// the pipes and routes frames, the polling thread with its reconnects, and
// the switch to the demo pipe.
//
// Threads:
//  - The polling thread exists while communication runs. It opens the pipes,
//    connects (device protocol Connect, OpenStream, each subdevice protocol's
//    RefreshIdentification), starts the receive thread, then calls every
//    subdevice protocol's PollStatus once per period on an absolute schedule.
//    A lost link (a pipe failure on any thread), or a master subdevice whose
//    poll fails for 10 s while it is active, makes it stop the receive
//    thread, close the pipes and reconnect every 2 s until stopped.
//  - The receive thread exists while the pipes are open under running
//    communication. It reads every open pipe (bounded waits), finds frames,
//    hands a reply to the waiting transaction and every other frame to the
//    device protocol's OnUnsolicitedFrame. Over one pipe that can wait
//    without a bound (IPipe::WaitReadable), it waits for the next bytes or
//    a stop request while no exchange ran lately: frames and replies wake
//    it, a timer never does, and stopping wakes it at once.
//  - Without a receive thread (communication stopped, or a call on the
//    receive thread itself) a transaction reads the pipe on its own thread;
//    frames that answer nothing are traced and dropped then.
//  - Until a connection sequence (open, Connect, OpenStream,
//    RefreshIdentification) is over, transactions of other threads wait for
//    it: a slow instrument starts later, never with a different command
//    order.
//  - A reconnection is not a first connection: the instrument may have been
//    powered off and on, and runs on its power-on settings. Within the
//    sequence, after the identification, each channel that sent its method
//    (for a run to come or going) sends it again and a channel in a run
//    resumes it (CSubDevice::RestoreStateOnInstrument); the station is told
//    what went. Until then the instrument's unsolicited frames are dropped:
//    they were measured with other settings. What an instrument refused
//    there is sent again at the reconnection period from the poll, until it
//    takes it (CSubDevice::IsRestoreOwed meanwhile).
//
// Losses the user must see go to the host's reportDeviceError in plain
// words, one report when a loss begins and one when it ends: a lost link, a
// reply that did not come within its time-out, unsolicited frames that
// stopped coming while the module expects them (expectFramesEvery).
// Both threads enter the module's framework state before they call module
// code, and catch what module code and pipes throw.
//
// Pipes are opened and closed only while no receive thread runs and under
// the transaction guard, so a pipe sees at most one reader and one writer at
// a time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Pipe.h"
#include "Protocol.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

struct AFX_MODULE_STATE;
class CDevice;
class CException;
class IState;
class CSubDevice;

namespace kvo::sdk {

// A subdevice protocol the polling thread calls, in channel order.
// Its state's value tells whether the instrument talks: 1 from each
// connection on (an identification that fails sets 0 again), 0 once the link
// is lost or cannot be made.
struct PollTarget {
    ISubDeviceProtocol* protocol = nullptr;
    bool master = false;
    bool active = true;
    IState* state = nullptr;
    CSubDevice* subDevice = nullptr;  // the protocol's subdevice (may be null in tests)
};

// What a link needs of its device. The runtime's device provides it; tests
// may provide their own.
class KVO_API LinkHost {
public:
    virtual ~LinkHost() = default;
    virtual long devNo() const = 0;
    // The module state runtime threads enter before module code (may be
    // null: no switch).
    virtual AFX_MODULE_STATE* moduleState() const = 0;
    // The configured pipe `index`, created by the module's factory; null
    // past the last configured pipe.
    virtual std::unique_ptr<IPipe> createPipe(int index) = 0;
    // The frame layer for pipe `index`; null gives the runtime's line layer.
    virtual std::unique_ptr<IPipeProtocol> createPipeProtocol(int index) = 0;
    // The device's own protocol (Connect, OpenStream, CloseStream,
    // OnUnsolicitedFrame); may be null.
    virtual CDeviceProtocol* deviceProtocol() = 0;
    // Milliseconds between two status polls.
    virtual int pollPeriodMs() const = 0;
    virtual std::vector<PollTarget> pollTargets() = 0;
    // After every polling round: tells the windows bound to the device's
    // channels (property and monitor controls) to refresh. Posting only,
    // so the polling thread never waits for a window thread.
    virtual void notifyControls() {}
    // After a poll of `target` that read the instrument's status (result 2):
    // what the subdevice records of each status read is taken here, on the
    // polling thread, so that it carries the time of that read.
    virtual void statusPolled(const PollTarget& /*target*/) {}
    // An error of the link (lost connection, failed open) for the station.
    virtual void reportDeviceError(int severity, long code, const CString& text) = 0;
    // Whether the module runs in demo mode (asked in the module's state).
    virtual bool demoMode() const = 0;
    // The clock that measures how long the master's polls have failed
    // (kMasterFailureMs), how long expected frames are missing and how long
    // a loss lasted; tests advance it instead of waiting.
    virtual std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }
};

// The last exchange of a device that did not complete, for the station's
// one-line failure ("no reply to #SFw050", "#SFw050 refused: <text>").
struct FailedExchange {
    enum class Kind { None, NoReply, Refused, Unreadable, LinkLost };
    Kind kind = Kind::None;
    // The request as the module composed it: text as sent without its line
    // end, other bytes in hex, cut at kShownCommandLength; or the name the
    // layer gave it.
    std::string command;
    // The reason the instrument or the module gave (UTF-8), when there is one.
    std::string reason;
    // Grows with every failure recorded in the process; 0 for none.
    std::uint64_t serial = 0;
};

// The last failed exchange of device `devNo` (Kind::None when it has none).
KVO_API FailedExchange lastFailedExchange(long devNo);
// "no reply to <command>", "<command> refused: <reason>", ...; empty for none.
KVO_API std::string describeFailedExchange(const FailedExchange& failure);
// Device `devNo` communicates, but its last connection attempt failed and the
// next has not begun (a link that is up, or connecting, answers false).
KVO_API bool connectionAttemptFailed(long devNo);

// The number (from 1, per link) of the connection sequence that the link of
// `device` runs now, when asked on that link's polling thread inside it; 0
// otherwise. What a module read of its instrument in one sequence (its
// identification in Connect) is fresh for the rest of that sequence, so a
// channel's refresh need not read it again.
KVO_API std::uint64_t runningConnectionSequence(const CDevice* device);

class KVO_API DeviceLink {
public:
    static constexpr std::size_t kMaxPipes = 8;
    static constexpr std::size_t kReceiveCapacity = 65536;
    static constexpr int kReconnectIntervalMs = 2000;
    static constexpr int kMasterFailureMs = 10000;
    static constexpr int kDefaultPeriodMs = 200;
    // Frames expected every P ms are missing after max(3 P, this).
    static constexpr int kMinSilenceMs = 2000;
    // The longest a transaction waits for a connection sequence to end.
    static constexpr int kSequenceWaitMs = 20000;
    // A request whose reply did not come is sent this many times more
    // where the caller asks for repeats (CRepeatLostReplies), unless it is
    // marked SAW_SEND_ONCE or it is a status poll, which the next period
    // repeats anyway and which must find a dead instrument within its own
    // time-out.
    static constexpr int kReplyRepeats = 2;
    static constexpr std::size_t kShownCommandLength = 48;
    // Severities of the loss reports: the station counts 3 and 5 as
    // warnings (a run survives the loss), others as errors.
    static constexpr int kWarningSeverity = 5;
    static constexpr int kErrorSeverity = 12;
    // Codes of the loss reports that carry no pipe code.
    static constexpr long kCodeNoReply = 1044;
    static constexpr long kCodeNoFrames = 1045;
    static constexpr long kCodeRestored = 1046;
    // An instrument connected again was given its method and run again;
    // or some of that failed (the text names what).
    static constexpr long kCodeStateSentAgain = 1047;
    static constexpr long kCodeStateNotSentAgain = 1048;
    // A connection whose master channel could not refresh its
    // identification: a warning, outside the link's codes 1040-1049, for
    // the link is made and stays (an older instrument that refuses a query
    // of the refresh is driven as before).
    static constexpr long kCodeRefreshFailed = 1050;

    // A link over `host` (the device's, see device_link_forwarding.cpp, or a
    // test's), registered under `key` for DeviceLink::of.
    DeviceLink(CDevice* key, LinkHost& host);
    // Stops communication and joins both threads.
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // The link registered for a device, null when it has none.
    static DeviceLink* of(const CDevice* device);

    // ---- communication control ------------------------------------------------
    // Creates the pipes from the configuration (or the demo pipes), and
    // starts the polling thread, which opens and connects. No effect while
    // communication runs.
    void start(int reserved = 0);
    // Stops and joins the polling thread, runs CloseStream on the caller's
    // thread while the pipes are still open, then stops the receive thread.
    // The pipes stay open.
    void stop();
    // stop(), then closes the pipes.
    void disconnect();
    // Opens the pipes (creating them when there are none) on the caller's
    // thread; false when one did not open (the failure is reported to the
    // station and the message log). No receive thread is started.
    bool openPipe();
    void closePipe();
    int pipeCount() const;
    CPipeProxy* pipeProxy(int index);
    IPipeProtocol* pipeProtocol(int index);
    // Communication runs and its pipes are open and connected.
    bool isConnected() const;
    // Communication runs (the polling thread exists).
    bool isRunning() const;
    // Communication runs, no connection is up and none is being made: the
    // last attempt failed and the next waits for its time.
    bool betweenAttempts();
    // The demo setting changed: running communication restarts over the
    // demo pipes or the configured ones.
    void demoChanged();

    // ---- transactions -----------------------------------------------------------
    // Holds the transaction guard across several exchanges of one thread.
    void beginExchange();
    void endExchange();
    // One request/reply exchange for `protocol` (see CDeviceProtocol::SendAndWait),
    // sent again when its reply is lost (kReplyRepeats). On failure the
    // serial of its record goes to `failure` (when given).
    bool sendAndWait(CProtocolCommand& protocol, int pipeIndex, DWORD timeoutMs, int flags,
                     std::uint64_t* failure = nullptr, const std::string& commandName = std::string());
    // Records a failed exchange of `request` (as composed); answers its serial.
    std::uint64_t recordFailure(FailedExchange::Kind kind, const std::vector<BYTE>& request,
                                const std::string& commandName, const std::string& reason = std::string());
    // Adds the module's reason to failure `serial` when it is still the
    // last one and has none.
    void addFailureReason(std::uint64_t serial, const std::string& reason);
    FailedExchange lastFailure() const;
    // See runningConnectionSequence.
    std::uint64_t runningSequence() const;

    // ---- what the module expects, and run boundaries ----------------------------
    // The module streams unsolicited frames at least every `periodMs` (0:
    // it expects none, the default). While connected, frames missing for
    // max(3 periods, kMinSilenceMs) are reported and the link reconnects as
    // for a lost link. The setting stays across reconnections; the silence
    // is measured from the setting or the last connection on.
    void expectFramesEvery(int periodMs);
    int expectedFramePeriodMs() const { return expectedPeriodMs_.load(); }
    // Held by the receive thread while it hands a frame to the module:
    // holding it, a thread sees no frame half delivered to the channels.
    std::recursive_mutex& deliveryLock() { return deliveryLock_; }

    LinkHost& host() { return *host_; }

    // Statistics for tests and diagnostics.
    struct Counters {
        std::uint64_t transactions = 0;
        std::uint64_t replies = 0;
        std::uint64_t timeouts = 0;
        std::uint64_t unsolicited = 0;
        std::uint64_t dropped = 0;  // frames nobody took (no receive thread), or measured before a restore
        std::uint64_t connects = 0;
        std::uint64_t linkLosses = 0;
        std::uint64_t polls = 0;
    };
    Counters counters() const;

private:
    struct Slot;

    void createPipesLocked();
    bool openPipesLocked(bool reportToStation);
    void closePipesLocked();
    void pollThreadMain();
    bool connectOnce();
    // Every polled channel's state goes to 0 (no communication).
    void markDisconnected();
    // Whether a polled channel gave the instrument a method or a run that
    // a restarted instrument has lost.
    bool instrumentHasRunState();
    // After a reconnection: each such channel's method and run go to the
    // instrument again, and the station is told what went.
    void restoreRunState();
    // Tells the station that the master channel's identification refresh
    // failed, with the exchange that failed since `failuresBefore`.
    void tellFailedRefresh(std::uint64_t failuresBefore);
    // While a channel's restore is owed (its instrument refused what was
    // sent again), at the reconnection period: each such channel's method
    // and run again; the station is told once they went.
    void retryRunState();
    void restoreOrRetry(bool retry);
    bool restoreOwed();
    void receiveThreadMain();
    void startReceiver();
    void stopReceiver();
    // Reads once from each open pipe and routes the frames; false when a
    // pipe failed.
    bool readOnce(bool inlineRead);
    // Splits the slot's received bytes into frames and routes each.
    void routeFrames(int index, Slot& slot, bool inlineRead);
    void deliverFrame(int index, Slot& slot, std::vector<BYTE>& frame, bool inlineRead);
    // One attempt of a transaction: writes `request` and waits for its
    // reply (in reply_) until `timeoutMs`; false on time-out or a failure.
    bool exchangeOnce(Slot& slot, int pipeIndex, const std::vector<BYTE>& request, DWORD timeoutMs, bool inlineRead);
    void linkFailed(CException* failure, int pipeIndex);
    // What was lost: the link itself, a reply, or the expected frames.
    enum class LossKind { Link, NoReply, NoFrames };
    // Reports a loss unless one is already open; true when this one opened.
    bool beginLoss(LossKind kind, int severity, long code, const CString& text);
    // Ends the open loss (of `kind` only, when given) and reports how long
    // it lasted: the link was made again, or the traffic came back by itself.
    void endLoss(bool reconnected, const LossKind* kind);
    // A fresh start: whatever loss was open is no longer reported.
    void forgetLoss();
    // The address of pipe `index` for the user ("127.0.0.1:10001", "COM3").
    CString pipeAddress(int index);
    // Transactions of threads other than the polling and the receive thread
    // wait here while a connection sequence runs; false for a thread that
    // does not wait (CNoWaitForConnection) when a sequence runs.
    bool awaitConnectionSequence();
    void setSequenceRunning(bool running);
    // True (and the loss reported) when expected frames are missing.
    bool framesMissing();
    void callModule(const char* what, const std::function<void()>& fn);
    // Waits until `until` or a stop request (or, when asked, a lost link);
    // true when stopping.
    bool waitStop(std::chrono::steady_clock::time_point until, bool wakeOnLinkLoss);

    LinkHost* host_;
    CDevice* key_ = nullptr;

    // Transaction guard (recursive: a module may nest, beginExchange spans).
    std::recursive_mutex guard_;

    // Pipes. The slot vector changes only under guard_ with no receive
    // thread running; the proxies live as long as the link.
    std::vector<std::unique_ptr<Slot>> slots_;
    std::mutex slotsLock_;  // lookups of slots_ and proxies_ from any thread
    std::vector<std::unique_ptr<CPipeProxy>> proxies_;
    std::atomic<int> slotCount_{0};
    std::atomic<bool> demo_{false};

    // The pending request and its reply.
    std::mutex pendingLock_;
    std::condition_variable replyReady_;
    bool pending_ = false;
    int pendingPipe_ = 0;
    std::vector<BYTE> pendingRequest_;
    std::vector<BYTE> reply_;
    // Written under pendingLock_; the waiter may watch them without it.
    std::atomic<bool> replied_{false};
    std::atomic<bool> failed_{false};

    // Threads.
    std::mutex controlLock_;  // start/stop/disconnect/demoChanged
    std::mutex stopLock_;
    std::condition_variable stopSignal_;
    bool stopRequested_ = false;
    std::thread pollThread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> linkLost_{false};
    // A connection was made since communication started (polling thread).
    bool connectedBefore_ = false;
    // A reconnection sequence that gives the instrument its run state
    // again runs: unsolicited frames are no data until it ends.
    std::atomic<bool> restoring_{false};

    // The loss being reported (at most one at a time).
    std::mutex lossLock_;
    std::atomic<bool> lossOpen_{false};  // written under lossLock_
    LossKind lossKind_ = LossKind::Link;
    std::chrono::steady_clock::time_point lossSince_{};

    // Expected unsolicited frames (host clock, nanoseconds since its epoch).
    std::atomic<int> expectedPeriodMs_{0};
    std::atomic<std::int64_t> lastFrameNs_{0};
    // When the last restore or its retry ran (host clock, ns); polling thread.
    std::int64_t lastRestoreNs_ = 0;
    std::recursive_mutex deliveryLock_;

    // The connection sequence and the transactions that wait for it.
    mutable std::mutex sequenceLock_;
    std::condition_variable sequenceDone_;
    bool sequenceRunning_ = false;
    std::uint64_t sequenceNumber_ = 0;  // under sequenceLock_
    std::atomic<std::thread::id> pollThreadId_{};

    std::thread receiveThread_;
    std::atomic<bool> receiverRunning_{false};
    // When the latest exchange that waits for its reply began or ended
    // (steady clock, nanoseconds since its epoch).
    std::atomic<std::int64_t> lastExchangeNs_{0};
    std::atomic<bool> receiverStop_{false};
    std::atomic<std::thread::id> receiverId_{};

    mutable std::mutex countersLock_;
    Counters counters_;

    mutable std::mutex failureLock_;
    FailedExchange lastFailure_;
};

}  // namespace kvo::sdk
