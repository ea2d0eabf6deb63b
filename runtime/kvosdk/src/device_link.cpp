#include "kvo/sdk/device_link.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <unordered_map>

#include "SDKException.h"
#include "State.h"
#include "SubDevice.h"
#include "kvo/mfc/module_state.h"
#include "kvo/sdk/messages.h"
#include "kvo/win/codepage.h"
#include "kvo/win/exception.h"
#include "kvo/win/format_characters.h"

namespace kvo::sdk {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}
std::unordered_map<const CDevice*, DeviceLink*>& registry() {
    static std::unordered_map<const CDevice*, DeviceLink*> links;
    return links;
}

// Enters a module state for a scope, or nothing for a null state.
class StateScope {
public:
    explicit StateScope(AFX_MODULE_STATE* state) {
        if (state) scope_.emplace(state);
    }

private:
    std::optional<AFX_MAINTAIN_STATE2> scope_;
};

// A reply on loopback or a fast serial line comes within tens of
// microseconds: the waiter watches for it this long before it sleeps, so
// the receive thread hands it over without waking anyone.
constexpr auto kReplySpin = std::chrono::microseconds(100);

// The longest one Read of the runtime's pipes waits for bytes.
constexpr auto kReadBound = milliseconds(CSocketPipe::kReadWait);

void logFailure(const char* what, const std::string& detail) {
    RuntimeMessage m;
    m.kind = MessageKind::ExceptionInfo;
    m.text = kvo::win::fromUtf8(std::string(what) + ": " + detail);
    logRuntimeMessage(m);
}

}  // namespace

struct DeviceLink::Slot {
    std::unique_ptr<IPipe> pipe;          // the configured pipe
    std::unique_ptr<CDemoPipe> demoPipe;  // its stand-in in demo mode
    std::unique_ptr<IPipeProtocol> protocol;
    IPipe* current = nullptr;
    std::vector<BYTE> rx;  // received bytes not yet framed
};

// ---- construction and registry -------------------------------------------------

DeviceLink::DeviceLink(CDevice* key, LinkHost& host) : host_(&host), key_(key) {
    if (!key_) return;
    std::lock_guard g(registryLock());
    registry()[key_] = this;
}

DeviceLink::~DeviceLink() {
    disconnect();
    if (pollThread_.joinable()) pollThread_.join();
    if (key_) {
        std::lock_guard g(registryLock());
        auto it = registry().find(key_);
        if (it != registry().end() && it->second == this) registry().erase(it);
    }
}

DeviceLink* DeviceLink::of(const CDevice* device) {
    if (!device) return nullptr;
    std::lock_guard g(registryLock());
    auto it = registry().find(device);
    return it == registry().end() ? nullptr : it->second;
}

DeviceLink::Counters DeviceLink::counters() const {
    std::lock_guard g(countersLock_);
    return counters_;
}

void DeviceLink::callModule(const char* what, const std::function<void()>& fn) {
    StateScope state(host_->moduleState());
    try {
        fn();
    } catch (CSDKException* e) {
        e->ReportInfo();
        e->Delete();
    } catch (CException* e) {
        TCHAR text[512];
        if (!e->GetErrorMessage(text, 512)) text[0] = 0;
        logFailure(what, kvo::win::toUtf8(text));
        e->Delete();
    } catch (const std::exception& e) {
        logFailure(what, e.what());
    }
}

// ---- pipes ------------------------------------------------------------------------

void DeviceLink::createPipesLocked() {
    closePipesLocked();
    std::vector<std::unique_ptr<Slot>> slots;
    for (std::size_t i = 0; i < kMaxPipes; ++i) {
        std::unique_ptr<IPipe> pipe;
        std::unique_ptr<IPipeProtocol> protocol;
        callModule("CreatePipe", [&] {
            pipe = host_->createPipe(static_cast<int>(i));
            if (pipe) protocol = host_->createPipeProtocol(static_cast<int>(i));
        });
        if (!pipe) break;
        auto slot = std::make_unique<Slot>();
        slot->pipe = std::move(pipe);
        slot->protocol = protocol ? std::move(protocol) : std::make_unique<CLinePipeProtocol>();
        slot->demoPipe = std::make_unique<CDemoPipe>();
        slots.push_back(std::move(slot));
    }
    const bool demo = demo_.load();
    std::lock_guard lookup(slotsLock_);
    while (proxies_.size() < slots.size()) proxies_.push_back(std::make_unique<CPipeProxy>());
    for (std::size_t i = 0; i < proxies_.size(); ++i) {
        IPipe* current = nullptr;
        if (i < slots.size()) {
            current = demo ? static_cast<IPipe*>(slots[i]->demoPipe.get()) : slots[i]->pipe.get();
            slots[i]->current = current;
            slots[i]->protocol->SetPipe(current);
        }
        proxies_[i]->SetPipe(current);
    }
    slots_ = std::move(slots);
    slotCount_ = static_cast<int>(slots_.size());
}

bool DeviceLink::openPipesLocked(bool reportToStation) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = *slots_[i];
        slot.rx.clear();
        bool opened = false;
        StateScope state(host_->moduleState());
        try {
            opened = slot.current->IsOpen() || slot.current->Open();
        } catch (CSDKException* e) {
            e->ReportInfo();
            // The pipe's own text names the address and what failed.
            if (reportToStation) beginLoss(LossKind::Link, kErrorSeverity, e->GetCode(), e->m_Info.m_strText);
            e->Delete();
        } catch (CException* e) {
            e->Delete();
        }
        if (!opened) return false;
        callModule("OnPipeOpened", [&] {
            if (CDeviceProtocol* protocol = host_->deviceProtocol()) protocol->OnPipeOpened(static_cast<int>(i));
        });
    }
    return true;
}

void DeviceLink::closePipesLocked() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = *slots_[i];
        slot.rx.clear();
        if (!slot.current || !slot.current->IsOpen()) continue;
        callModule("Close", [&] { slot.current->Close(); });
        callModule("OnPipeClosed", [&] {
            if (CDeviceProtocol* protocol = host_->deviceProtocol()) protocol->OnPipeClosed(static_cast<int>(i));
        });
    }
}

int DeviceLink::pipeCount() const { return slotCount_.load(); }

CPipeProxy* DeviceLink::pipeProxy(int index) {
    // Not under the transaction guard: handlers on the receive thread ask
    // for the proxy while another thread waits in a transaction.
    std::lock_guard g(slotsLock_);
    if (index < 0 || static_cast<std::size_t>(index) >= proxies_.size()) return nullptr;
    return proxies_[static_cast<std::size_t>(index)].get();
}

IPipeProtocol* DeviceLink::pipeProtocol(int index) {
    std::lock_guard g(slotsLock_);
    if (index < 0 || static_cast<std::size_t>(index) >= slots_.size()) return nullptr;
    return slots_[static_cast<std::size_t>(index)]->protocol.get();
}

bool DeviceLink::openPipe() {
    // While communication runs the polling thread owns the pipes.
    if (running_) return connected_;
    std::lock_guard g(guard_);
    // Built afresh from the configuration as it is now: a setup dialog
    // opens the pipe to test the connection the user has just edited.
    demo_ = host_->demoMode();
    createPipesLocked();
    linkLost_ = false;
    forgetLoss();
    return !slots_.empty() && openPipesLocked(true);
}

void DeviceLink::closePipe() {
    if (running_) {
        // Under running communication a closed pipe can only mean a new
        // connection: the polling thread closes and reopens it.
        linkLost_ = true;
        {
            std::lock_guard g(stopLock_);
        }
        stopSignal_.notify_all();
        return;
    }
    // The receive thread must not read a pipe being closed.
    stopReceiver();
    std::lock_guard g(guard_);
    closePipesLocked();
    connected_ = false;
}

bool DeviceLink::isConnected() const { return running_.load() && connected_.load(); }
bool DeviceLink::isRunning() const { return running_.load(); }

bool DeviceLink::betweenAttempts() {
    if (!running_ || connected_ || demo_) return false;
    std::lock_guard g(sequenceLock_);
    return !sequenceRunning_;
}

// ---- communication control ----------------------------------------------------------

void DeviceLink::start(int) {
    std::lock_guard control(controlLock_);
    if (running_) return;
    if (pollThread_.joinable()) pollThread_.join();  // a thread that ended by itself
    stopReceiver();
    {
        std::lock_guard g(guard_);
        demo_ = host_->demoMode();
        createPipesLocked();
    }
    {
        std::lock_guard g(stopLock_);
        stopRequested_ = false;
    }
    linkLost_ = false;
    forgetLoss();
    connected_ = false;
    connectedBefore_ = false;
    running_ = true;
    // Transactions of other threads wait from now on, not only once the
    // polling thread has begun to connect.
    setSequenceRunning(true);
    pollThread_ = std::thread([this] { pollThreadMain(); });
}

void DeviceLink::stop() {
    std::lock_guard control(controlLock_);
    if (!running_) return;
    {
        std::lock_guard g(stopLock_);
        stopRequested_ = true;
    }
    stopSignal_.notify_all();
    setSequenceRunning(false);
    if (pollThread_.joinable() && pollThread_.get_id() != std::this_thread::get_id()) pollThread_.join();
    // The instrument stops its own data while the pipe still carries the
    // acknowledgement.
    if (connected_ && !linkLost_) {
        callModule("CloseStream", [&] {
            if (CDeviceProtocol* protocol = host_->deviceProtocol()) protocol->CloseStream(0);
        });
    }
    stopReceiver();
    connected_ = false;
    running_ = false;
}

void DeviceLink::disconnect() {
    stop();
    closePipe();
}

void DeviceLink::demoChanged() {
    bool wasRunning;
    {
        std::lock_guard control(controlLock_);
        wasRunning = running_.load();
    }
    if (!wasRunning) {
        std::lock_guard g(guard_);
        demo_ = host_->demoMode();
        return;
    }
    disconnect();
    start(0);
}

bool DeviceLink::waitStop(Clock::time_point until, bool wakeOnLinkLoss) {
    std::unique_lock lock(stopLock_);
    stopSignal_.wait_until(lock, until, [&] { return stopRequested_ || (wakeOnLinkLoss && linkLost_.load()); });
    return stopRequested_;
}

void DeviceLink::startReceiver() {
    if (demo_) return;
    stopReceiver();  // one that ended by itself after a failure
    receiverStop_ = false;
    receiverRunning_ = true;
    receiveThread_ = std::thread([this] { receiveThreadMain(); });
}

void DeviceLink::stopReceiver() {
    if (!receiveThread_.joinable()) return;
    if (receiveThread_.get_id() == std::this_thread::get_id()) {
        // Asked from a handler on the receive thread: it ends after the
        // handler returns; the next start or stop joins it.
        receiverStop_ = true;
        return;
    }
    receiverStop_ = true;
    // One that waits without a bound is woken; the slots do not change
    // while it runs.
    for (const auto& slot : slots_)
        if (slot->current) slot->current->CancelWait();
    receiveThread_.join();
    receiverRunning_ = false;
}

// ---- the polling thread -------------------------------------------------------------

bool DeviceLink::connectOnce() {
    {
        std::lock_guard g(sequenceLock_);
        ++sequenceNumber_;
    }
    setSequenceRunning(true);
    struct SequenceEnd {
        DeviceLink* link;
        ~SequenceEnd() {
            link->restoring_ = false;
            link->setSequenceRunning(false);
        }
    } sequenceEnd{this};
    const bool reconnection = connectedBefore_;
    restoring_ = reconnection && instrumentHasRunState();
    {
        std::lock_guard g(guard_);
        if (slots_.empty()) return false;
        linkLost_ = false;
        if (!openPipesLocked(true)) {
            closePipesLocked();
            return false;
        }
    }
    startReceiver();
    bool ok = true;
    callModule("Connect", [&] {
        CDeviceProtocol* protocol = host_->deviceProtocol();
        if (protocol && !protocol->Connect(nullptr)) ok = false;
    });
    if (ok && !linkLost_) {
        callModule("OpenStream", [&] {
            if (CDeviceProtocol* protocol = host_->deviceProtocol()) protocol->OpenStream(0);
        });
        const std::uint64_t failuresBefore = lastFailure().serial;
        bool refreshFailed = false;
        callModule("RefreshIdentification", [&] {
            for (const PollTarget& target : host_->pollTargets()) {
                if (target.state) target.state->SetState(1);
                // Not under the subdevice's protocol use: a station thread
                // that holds it waits for this sequence before its next
                // exchange, so taking it here would stall both.
                if (!target.protocol) continue;
                const bool refreshed = target.protocol->RefreshIdentification(target.master);
                // Other channels answer false where the master reads for
                // them; an inactive one reads nothing.
                if (!refreshed && target.master && target.active) refreshFailed = true;
            }
        });
        // Told, not failed: the link is made, and an older instrument that
        // refuses a query of the refresh is driven as before.
        if (refreshFailed && !demo_ && !linkLost_) tellFailedRefresh(failuresBefore);
        if (reconnection && !linkLost_) {
            restoreRunState();
            lastRestoreNs_ = host_->now().time_since_epoch().count();
        }
        // From here on the instrument measures on the run's settings.
        restoring_ = false;
    }
    if (!ok || linkLost_) {
        markDisconnected();
        stopReceiver();
        std::lock_guard g(guard_);
        closePipesLocked();
        return false;
    }
    lastFrameNs_ = host_->now().time_since_epoch().count();
    // The loss is over before the link counts as connected, so that whoever
    // sees it connected sees the loss told as over.
    endLoss(true, nullptr);
    {
        std::lock_guard c(countersLock_);
        ++counters_.connects;
    }
    connectedBefore_ = true;
    connected_ = true;
    return true;
}

bool DeviceLink::restoreOwed() {
    bool any = false;
    callModule("IsRestoreOwed", [&] {
        for (const PollTarget& target : host_->pollTargets())
            if (target.subDevice && target.subDevice->IsRestoreOwed()) any = true;
    });
    return any;
}

bool DeviceLink::instrumentHasRunState() {
    bool any = false;
    callModule("HasStateOnInstrument", [&] {
        for (const PollTarget& target : host_->pollTargets())
            if (target.subDevice && target.subDevice->HasStateOnInstrument()) any = true;
    });
    return any;
}

namespace {

void appendName(CString& list, const CString& name) {
    if (!list.IsEmpty()) list += L", ";
    list += name;
}

}  // namespace

void DeviceLink::restoreRunState() { restoreOrRetry(false); }

void DeviceLink::retryRunState() { restoreOrRetry(true); }

void DeviceLink::restoreOrRetry(bool retry) {
    CString sent, notSent, resumed, notResumed;
    bool inRun = false, leftOut = false;
    std::vector<PollTarget> targets;
    callModule("pollTargets", [&] { targets = host_->pollTargets(); });
    // Subdevices of one name (a box's input signals) are told apart by channel.
    std::vector<CString> names;
    for (const PollTarget& target : targets)
        if (target.subDevice) names.push_back(target.subDevice->GetName());
    // The master channel of an indivisible instrument first: the other
    // channels' methods go with its own, and they take its result.
    std::stable_partition(targets.begin(), targets.end(), [](const PollTarget& t) { return t.master; });
    std::optional<CSubDevice::Restored> masterDone;
    for (const PollTarget& target : targets) {
        CSubDevice* sub = target.subDevice;
        if (!sub) continue;
        if (retry && !sub->IsRestoreOwed()) continue;
        CSubDevice::Restored done;
        bool threw = true;
        const CSubDevice::Restored* master = target.master || !masterDone ? nullptr : &*masterDone;
        callModule(retry ? "RetryStateOnInstrument" : "RestoreStateOnInstrument", [&] {
            if (retry) {
                // The channel's protocol is the poll's: no station thread is
                // in a transfer meanwhile, nor between a run's end on the
                // instrument and the end of what the channel owes it.
                const auto use = sub->UseProtocol();
                done = sub->RetryStateOnInstrument(master);
            } else {
                done = sub->RestoreStateOnInstrument(master);
            }
            threw = false;
        });
        if (threw) done.methodOk = done.runOk = false;
        if (target.master) masterDone = done;
        // A retry that failed again was told with the first failure.
        if (retry && !(done.methodOk && done.runOk)) continue;
        CString name = sub->GetName();
        if (name.IsEmpty())
            name.Format(L"channel %ld", sub->GetChannelNo());
        else if (std::count(names.begin(), names.end(), name) > 1)
            name.Format(L"%s (channel %ld)", CString(name).GetString(), sub->GetChannelNo());
        if (done.methodSent || threw) appendName(done.methodOk ? sent : notSent, name);
        if (done.runResumed) {
            // A resumption without a step of the run's start leaves the run
            // short of it: told with the names, and counted as not all sent.
            CString resumedName = name;
            if (done.runOk && done.leftOut) {
                resumedName += L" without the run start's ";
                resumedName += done.leftOut;
                leftOut = true;
            }
            appendName(done.runOk ? resumed : notResumed, resumedName);
        }
        inRun = inRun || done.runResumed;
    }
    if (sent.IsEmpty() && notSent.IsEmpty() && resumed.IsEmpty() && notResumed.IsEmpty()) return;
    CString text;
    if (retry)
        text.Format(L"The instrument at %s took its method again%s", pipeAddress(0).GetString(),
                    inRun ? L" during the run" : L"");
    else
        text.Format(L"The instrument at %s was connected again%s", pipeAddress(0).GetString(),
                    inRun ? L" during the run" : L"");
    const wchar_t* joint = L": ";
    auto add = [&](const wchar_t* words, const CString& names) {
        if (names.IsEmpty()) return;
        text += joint;
        text += words;
        text += names;
        joint = L"; ";
    };
    add(L"its method was sent again to ", sent);
    add(L"the run was resumed on ", resumed);
    add(L"its method could not be sent again to ", notSent);
    add(L"the run could not be resumed on ", notResumed);
    const bool failed = !notSent.IsEmpty() || !notResumed.IsEmpty() || leftOut;
    // Before the loss ends: what was sent again belongs to the outage.
    StateScope state(host_->moduleState());
    host_->reportDeviceError(kWarningSeverity, failed ? kCodeStateNotSentAgain : kCodeStateSentAgain, text);
}

void DeviceLink::tellFailedRefresh(std::uint64_t failuresBefore) {
    const FailedExchange failure = lastFailure();
    const std::string reason = failure.serial > failuresBefore ? describeFailedExchange(failure) : std::string();
    CString text;
    text.Format(L"The instrument at %s is connected, but its identification could not be read again",
                pipeAddress(0).GetString());
    if (!reason.empty()) text += (L": " + kvo::win::fromUtf8(reason)).c_str();
    StateScope state(host_->moduleState());
    host_->reportDeviceError(kWarningSeverity, kCodeRefreshFailed, text);
}

void DeviceLink::markDisconnected() {
    callModule("Disconnected", [&] {
        for (const PollTarget& target : host_->pollTargets())
            if (target.state) target.state->SetState(0);
    });
}

void DeviceLink::pollThreadMain() {
    pollThreadId_ = std::this_thread::get_id();
    StateScope state(host_->moduleState());
    for (;;) {
        if (waitStop(Clock::now(), false)) break;
        if (!connectOnce()) {
            if (waitStop(Clock::now() + milliseconds(kReconnectIntervalMs), false)) break;
            continue;
        }
        int period = DeviceLink::kDefaultPeriodMs;
        callModule("pollPeriod", [&] { period = host_->pollPeriodMs(); });
        if (period <= 0) period = kDefaultPeriodMs;
        Clock::time_point next = Clock::now();
        std::optional<Clock::time_point> masterFailingSince;
        bool masterFailed = false;
        while (!linkLost_) {
            callModule("PollStatus", [&] {
                for (const PollTarget& target : host_->pollTargets()) {
                    if (!target.protocol) continue;
                    std::unique_lock<std::recursive_mutex> use;
                    if (target.subDevice) use = target.subDevice->UseProtocol();
                    const long result = target.protocol->PollStatus(target.master, 0);
                    use = {};
                    if (result == 2) host_->statusPolled(target);
                    if (!target.master) continue;
                    if (result == 1 && target.active && !demo_) {
                        if (!masterFailingSince) masterFailingSince = host_->now();
                    } else {
                        masterFailingSince.reset();
                    }
                }
            });
            // An instrument that refused what a reconnection sent it again is
            // asked again at the reconnection period.
            if (!linkLost_ && host_->now().time_since_epoch().count() - lastRestoreNs_ >=
                                  std::chrono::nanoseconds(milliseconds(kReconnectIntervalMs)).count() &&
                restoreOwed()) {
                lastRestoreNs_ = host_->now().time_since_epoch().count();
                retryRunState();
            }
            callModule("NotifyControls", [&] { host_->notifyControls(); });
            {
                std::lock_guard c(countersLock_);
                ++counters_.polls;
            }
            if (masterFailingSince && host_->now() - *masterFailingSince >= milliseconds(kMasterFailureMs)) {
                // Told at the first exchange that timed out; a module whose
                // polls failed for another reason is told now.
                CString text;
                text.Format(L"The instrument at %s did not answer its status polls for %d s",
                            pipeAddress(0).GetString(), kMasterFailureMs / 1000);
                beginLoss(LossKind::NoReply, kWarningSeverity, kCodeNoReply, text);
                masterFailed = true;
                break;
            }
            if (framesMissing()) break;
            // Absolute schedule; after a stall the next poll comes one
            // period from now instead of a burst of missed ones.
            next += milliseconds(period);
            const Clock::time_point now = Clock::now();
            if (now > next + milliseconds(period)) next = now + milliseconds(period);
            if (waitStop(next, true)) break;
        }
        {
            std::lock_guard g(stopLock_);
            if (stopRequested_) break;
        }
        // Reconnect: the link was lost or the instrument stopped answering.
        if (masterFailed && !linkLost_) {
            callModule("CloseStream", [&] {
                if (CDeviceProtocol* protocol = host_->deviceProtocol()) protocol->CloseStream(0);
            });
        }
        connected_ = false;
        markDisconnected();
        stopReceiver();
        {
            std::lock_guard g(guard_);
            closePipesLocked();
        }
        if (waitStop(Clock::now() + milliseconds(period), false)) break;
    }
    // A later thread may get this id: it must not pass the sequence wait.
    pollThreadId_ = std::thread::id();
}

// ---- receiving ----------------------------------------------------------------------

void DeviceLink::receiveThreadMain() {
    receiverId_ = std::this_thread::get_id();
    StateScope state(host_->moduleState());
    // Right after an exchange each read is one bounded receive, the
    // shortest way to the next reply of a burst of exchanges. Otherwise one
    // pipe that can wait without a bound is waited on until bytes come or a
    // stop request wakes the thread, so that nothing wakes it on a timer;
    // the first reply after a quiet spell costs one system call more.
    // Several pipes are read in turn with their bounded waits.
    IPipe* only = slots_.size() == 1 ? slots_.front()->current : nullptr;
    constexpr std::int64_t kBurstNs = std::chrono::nanoseconds(kReadBound).count();
    while (!receiverStop_) {
        if (only && Clock::now().time_since_epoch().count() - lastExchangeNs_.load() >= kBurstNs) {
            const int ready = only->WaitReadable(INFINITE);
            if (ready == 0) continue;       // woken: look at the stop request
            if (ready < 0) only = nullptr;  // this pipe cannot wait so
        }
        if (!readOnce(false)) break;
    }
    receiverId_ = std::thread::id();
}

bool DeviceLink::readOnce(bool inlineRead) {
    BYTE buffer[4096];
    bool anyOpen = false;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = *slots_[i];
        if (!slot.current || !slot.current->IsOpen()) continue;
        anyOpen = true;
        DWORD n = 0;
        try {
            slot.current->Read(buffer, sizeof buffer, &n);
        } catch (CException* e) {
            linkFailed(e, static_cast<int>(i));
            return false;
        }
        if (n == 0) continue;
        if (slot.rx.size() + n > kReceiveCapacity) {
            // Nothing in a full buffer made a frame: it is noise.
            slot.current->Trace(L"Receive buffer overflow: received bytes discarded");
            slot.rx.clear();
        }
        slot.rx.insert(slot.rx.end(), buffer, buffer + n);
        routeFrames(static_cast<int>(i), slot, inlineRead);
    }
    if (!anyOpen) std::this_thread::sleep_for(milliseconds(50));
    return true;
}

void DeviceLink::routeFrames(int index, Slot& slot, bool inlineRead) {
    std::vector<BYTE>& rx = slot.rx;
    while (!rx.empty()) {
        BYTE* start = rx.data();
        BYTE* cursor = start;
        const int length = static_cast<int>(rx.size());
        int frameLength = 0;
        int requestPending;
        {
            std::lock_guard g(pendingLock_);
            requestPending = pending_ && pendingPipe_ == index ? 1 : 0;
        }
        bool found = false;
        bool threw = false;
        callModule("FindFrame", [&] {
            threw = true;
            found = slot.protocol->FindFrame(index, requestPending, &cursor, length, &frameLength);
            threw = false;
        });
        if (threw || !cursor || cursor < start || cursor > start + length) {
            // Null: the layer sees nothing that could start a frame. A cursor
            // outside the buffer is a broken layer; either way the bytes go.
            rx.clear();
            break;
        }
        const auto skip = static_cast<std::size_t>(cursor - start);
        if (found) {
            if (frameLength <= 0 || static_cast<std::size_t>(frameLength) > rx.size() - skip) {
                // A frame that does not fit what was received: step past its
                // first byte so that the search makes progress.
                rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(std::min(skip + 1, rx.size())));
                continue;
            }
            std::vector<BYTE> frame(cursor, cursor + frameLength);
            rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(skip + frame.size()));
            deliverFrame(index, slot, frame, inlineRead);
            continue;
        }
        if (skip == 0) break;  // an incomplete frame: wait for more bytes
        rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(skip));
    }
}

void DeviceLink::deliverFrame(int index, Slot& slot, std::vector<BYTE>& frame, bool inlineRead) {
    int outLength = static_cast<int>(frame.size());
    bool stream = false;
    callModule("StripChecksum", [&] {
        slot.protocol->StripChecksum(frame.data(), static_cast<int>(frame.size()), &outLength);
        if (outLength < 0 || outLength > static_cast<int>(frame.size())) outLength = static_cast<int>(frame.size());
        stream = slot.protocol->IsStreamFrame(frame.data(), outLength);
    });
    frame.resize(static_cast<std::size_t>(outLength));
    {
        std::unique_lock g(pendingLock_);
        if (pending_ && pendingPipe_ == index && !replied_ && !failed_ && !stream) {
            bool match = false;
            callModule("IsReplyTo", [&] {
                match = slot.protocol->IsReplyTo(pendingRequest_.data(), static_cast<int>(pendingRequest_.size()),
                                                 frame.data(), outLength);
            });
            if (match) {
                reply_ = std::move(frame);
                replied_.store(true, std::memory_order_release);
                // Woken after the lock is given back, so that a sleeping
                // waiter does not wake only to wait for the lock; a
                // spinning one has seen the flag already.
                g.unlock();
                replyReady_.notify_all();
                return;
            }
        }
    }
    if (inlineRead) {
        // Nobody handles unsolicited frames while communication is stopped.
        slot.current->Trace(L"Frame answering no request dropped");
        std::lock_guard c(countersLock_);
        ++counters_.dropped;
        return;
    }
    if (restoring_) {
        // Measured on the instrument's power-on settings, not the run's.
        std::lock_guard c(countersLock_);
        ++counters_.dropped;
        return;
    }
    {
        std::lock_guard c(countersLock_);
        ++counters_.unsolicited;
    }
    lastFrameNs_ = host_->now().time_since_epoch().count();
    if (lossOpen_) {
        const LossKind frames = LossKind::NoFrames;
        endLoss(false, &frames);
    }
    std::lock_guard delivery(deliveryLock_);
    callModule("OnUnsolicitedFrame", [&] {
        CDeviceProtocol* protocol = host_->deviceProtocol();
        if (!protocol) return;
        protocol->SetReceived(frame.data(), outLength);
        protocol->OnUnsolicitedFrame(index);
    });
}

void DeviceLink::linkFailed(CException* failure, int pipeIndex) {
    LONG code = PIPE_ERROR_READ;
    CString text;
    if (auto* sdk = dynamic_cast<CSDKException*>(failure)) {
        sdk->ReportInfo();
        code = sdk->GetCode();
        text = sdk->m_Info.m_strText;
    } else {
        TCHAR buffer[512];
        if (failure->GetErrorMessage(buffer, 512)) text = buffer;
    }
    failure->Delete();
    if (!linkLost_.exchange(true)) {
        std::lock_guard c(countersLock_);
        ++counters_.linkLosses;
    }
    CString words;
    words.Format(L"Connection to %s lost: %s", pipeAddress(pipeIndex).GetString(), text.GetString());
    beginLoss(LossKind::Link, kWarningSeverity, code, words);
    {
        std::lock_guard g(pendingLock_);
        if (pending_ && pendingPipe_ == pipeIndex) {
            failed_ = true;
            replyReady_.notify_all();
        }
    }
    {
        std::lock_guard g(stopLock_);
    }
    stopSignal_.notify_all();
}

// ---- losses and what the module expects -------------------------------------------

CString DeviceLink::pipeAddress(int index) {
    CString text;
    std::lock_guard g(slotsLock_);
    if (index >= 0 && static_cast<std::size_t>(index) < proxies_.size())
        if (IPipe* pipe = proxies_[static_cast<std::size_t>(index)]->GetPipe()) pipe->GetAddressText(text);
    if (text.IsEmpty()) text = L"(no address)";
    return text;
}

bool DeviceLink::beginLoss(LossKind kind, int severity, long code, const CString& text) {
    {
        std::lock_guard g(lossLock_);
        if (lossOpen_) return false;
        lossOpen_ = true;
        lossKind_ = kind;
        lossSince_ = host_->now();
    }
    StateScope state(host_->moduleState());
    host_->reportDeviceError(severity, code, text);
    return true;
}

void DeviceLink::endLoss(bool reconnected, const LossKind* kind) {
    double seconds;
    {
        std::lock_guard g(lossLock_);
        if (!lossOpen_ || (kind && *kind != lossKind_)) return;
        lossOpen_ = false;
        seconds = std::chrono::duration<double>(host_->now() - lossSince_).count();
    }
    CString text;
    if (reconnected)
        text.Format(L"Connection to %s restored after %.1f s", pipeAddress(0).GetString(), seconds);
    else
        text.Format(L"The instrument at %s answers again after %.1f s", pipeAddress(0).GetString(), seconds);
    StateScope state(host_->moduleState());
    host_->reportDeviceError(kWarningSeverity, kCodeRestored, text);
}

void DeviceLink::forgetLoss() {
    std::lock_guard g(lossLock_);
    lossOpen_ = false;
}

void DeviceLink::expectFramesEvery(int periodMs) {
    lastFrameNs_ = host_->now().time_since_epoch().count();
    expectedPeriodMs_ = std::max(periodMs, 0);
}

bool DeviceLink::framesMissing() {
    const int period = expectedPeriodMs_.load();
    if (period <= 0 || !connected_ || demo_) return false;
    const auto limit = milliseconds(std::max(3 * period, kMinSilenceMs));
    const Clock::time_point last{Clock::duration(lastFrameNs_.load())};
    const auto silent = host_->now() - last;
    if (silent < limit) return false;
    CString text;
    text.Format(L"No data from the instrument at %s for %.1f s (expected every %d ms)", pipeAddress(0).GetString(),
                std::chrono::duration<double>(silent).count(), period);
    beginLoss(LossKind::NoFrames, kWarningSeverity, kCodeNoFrames, text);
    // As for a lost link: the polling loop reconnects.
    if (!linkLost_.exchange(true)) {
        std::lock_guard c(countersLock_);
        ++counters_.linkLosses;
    }
    return true;
}

void DeviceLink::setSequenceRunning(bool running) {
    {
        std::lock_guard g(sequenceLock_);
        sequenceRunning_ = running;
    }
    if (!running) sequenceDone_.notify_all();
}

bool DeviceLink::awaitConnectionSequence() {
    const std::thread::id self = std::this_thread::get_id();
    if (self == pollThreadId_.load() || self == receiverId_.load()) return true;
    std::unique_lock lock(sequenceLock_);
    if (CNoWaitForConnection::Active()) return !sequenceRunning_;
    // Bounded: a caller that holds a lock the sequence needs (the device
    // lock, taken by a module's Connect) goes on after the bound instead
    // of deadlocking; no healthy sequence takes that long.
    sequenceDone_.wait_for(lock, milliseconds(kSequenceWaitMs), [this] { return !sequenceRunning_; });
    return true;
}

// ---- transactions -----------------------------------------------------------------

void DeviceLink::beginExchange() {
    awaitConnectionSequence();
    guard_.lock();
}
void DeviceLink::endExchange() { guard_.unlock(); }

bool DeviceLink::sendAndWait(CProtocolCommand& protocol, int pipeIndex, DWORD timeoutMs, int flags,
                             std::uint64_t* failure, const std::string& commandName) {
    const std::vector<BYTE> composed(protocol.GetRequest(), protocol.GetRequest() + protocol.GetRequestLength());
    protocol.ResetRequest();
    protocol.ClearReply();
    if (failure) *failure = 0;

    // A worker that does not wait sends nothing until the link is made
    // again; what it could not send is its own to send later, no failure of
    // an exchange the station asked for.
    if (!awaitConnectionSequence()) return false;
    std::lock_guard guard(guard_);
    {
        std::lock_guard c(countersLock_);
        ++counters_.transactions;
    }
    if (pipeIndex < 0 || static_cast<std::size_t>(pipeIndex) >= slots_.size()) return false;
    Slot& slot = *slots_[static_cast<std::size_t>(pipeIndex)];

    // Each attempt is completed afresh: a frame layer that numbers its
    // requests gives the repeat a number of its own, so a late reply to the
    // first one is not taken for the repeat's.
    std::vector<BYTE> request;
    auto complete = [&] {
        const int length = static_cast<int>(composed.size());
        // Room behind the request for what the frame layer appends.
        const int capacity = std::min(length + 256, CParseBuffer::kMaxFrameLength + 256);
        request.assign(composed.begin(), composed.end());
        request.resize(static_cast<std::size_t>(capacity));
        int completed = length;
        callModule("CompleteFrame", [&] {
            slot.protocol->CompleteFrame(request.data(), length, capacity, &completed);
        });
        if (completed < 0 || completed > capacity) completed = length;
        request.resize(static_cast<std::size_t>(completed));
    };
    complete();

    if (demo_) {
        // No instrument: the demo pipe takes the request and nothing answers,
        // so a wait would only cost its time-out.
        DWORD written = 0;
        slot.current->Write(request.data(), static_cast<DWORD>(request.size()), &written);
        return timeoutMs == 0;
    }
    // A status poll (the polling thread outside its connection sequence) and
    // a request of the receive thread go once: the next poll asks again, and
    // a dead instrument must be found within one time-out. A failed poll is
    // told as a loss of the link, not as the failure of a transfer.
    bool poll = std::this_thread::get_id() == pollThreadId_.load();
    if (poll) {
        std::lock_guard g(sequenceLock_);
        poll = !sequenceRunning_;
    }
    auto fail = [&](FailedExchange::Kind kind) {
        if (poll) return false;
        const std::uint64_t serial = recordFailure(kind, composed, commandName);
        if (failure) *failure = serial;
        return false;
    };
    // A lost link fails at once until the polling thread (or openPipe)
    // has the pipes back.
    if (!slot.current || !slot.current->IsOpen() || linkLost_) return fail(FailedExchange::Kind::LinkLost);
    const bool inlineRead = !receiverRunning_ || receiverId_.load() == std::this_thread::get_id();
    if (timeoutMs == 0) {
        // Sent without waiting: nothing pends, so whatever answers it goes
        // to the unsolicited handler like any other frame.
        try {
            DWORD written = 0;
            StateScope state(host_->moduleState());
            if (!request.empty()) slot.current->Write(request.data(), static_cast<DWORD>(request.size()), &written);
        } catch (CException* e) {
            linkFailed(e, pipeIndex);
            return fail(FailedExchange::Kind::LinkLost);
        }
        return true;
    }

    const bool repeatable = CRepeatLostReplies::Active() && (flags & SAW_SEND_ONCE) == 0 && !poll &&
                            receiverId_.load() != std::this_thread::get_id();
    const int attempts = repeatable ? 1 + kReplyRepeats : 1;

    bool ok = false;
    for (int attempt = 0; attempt < attempts && !ok; ++attempt) {
        if (attempt > 0) {
            // Only a lost reply is repeated: a broken link fails at once.
            if (failed_ || linkLost_ || !slot.current->IsOpen()) break;
            slot.current->Trace(L"No reply: the request is sent again");
            complete();
        }
        ok = exchangeOnce(slot, pipeIndex, request, timeoutMs, inlineRead);
    }

    lastExchangeNs_ = Clock::now().time_since_epoch().count();
    bool broken;
    {
        std::lock_guard g(pendingLock_);
        pending_ = false;
        pendingRequest_.clear();
        if (ok) protocol.SetReply(reply_.data(), static_cast<int>(reply_.size()));
        reply_.clear();
        broken = failed_;
        std::lock_guard c(countersLock_);
        if (ok)
            ++counters_.replies;
        else if (!broken)
            ++counters_.timeouts;
    }
    if (ok) {
        if (lossOpen_) {
            const LossKind noReply = LossKind::NoReply;
            endLoss(false, &noReply);
        }
        return true;
    }
    if (broken || linkLost_) return fail(FailedExchange::Kind::LinkLost);
    if (running_) {
        CString text;
        text.Format(L"No reply from the instrument at %s within %u ms", pipeAddress(pipeIndex).GetString(),
                    static_cast<unsigned>(timeoutMs));
        beginLoss(LossKind::NoReply, kWarningSeverity, kCodeNoReply, text);
    }
    return fail(FailedExchange::Kind::NoReply);
}

bool DeviceLink::exchangeOnce(Slot& slot, int pipeIndex, const std::vector<BYTE>& request, DWORD timeoutMs,
                              bool inlineRead) {
    lastExchangeNs_ = Clock::now().time_since_epoch().count();
    {
        std::lock_guard g(pendingLock_);
        pending_ = true;
        pendingPipe_ = pipeIndex;
        pendingRequest_ = request;
        reply_.clear();
        replied_ = false;
        failed_ = false;
    }
    if (!request.empty()) {
        try {
            DWORD written = 0;
            StateScope state(host_->moduleState());
            slot.current->Write(request.data(), static_cast<DWORD>(request.size()), &written);
        } catch (CException* e) {
            linkFailed(e, pipeIndex);
            return false;
        }
    }

    const Clock::time_point deadline = Clock::now() + milliseconds(timeoutMs);
    if (inlineRead) {
        StateScope state(host_->moduleState());
        for (;;) {
            {
                std::lock_guard g(pendingLock_);
                if (replied_ || failed_) break;
            }
            if (Clock::now() >= deadline || !slot.current->IsOpen()) break;
            BYTE buffer[4096];
            DWORD n = 0;
            try {
                slot.current->Read(buffer, sizeof buffer, &n);
            } catch (CException* e) {
                linkFailed(e, pipeIndex);
                break;
            }
            if (n == 0) continue;
            if (slot.rx.size() + n > kReceiveCapacity) slot.rx.clear();
            slot.rx.insert(slot.rx.end(), buffer, buffer + n);
            routeFrames(pipeIndex, slot, true);
        }
    } else {
        const Clock::time_point spinEnd = std::min(deadline, Clock::now() + kReplySpin);
        // Yielding, not pausing: on a busy machine the receive thread may
        // be waiting for this very core.
        while (!replied_.load(std::memory_order_acquire) && !failed_.load(std::memory_order_acquire) &&
               Clock::now() < spinEnd)
            std::this_thread::yield();
        if (!replied_.load(std::memory_order_acquire) && !failed_.load(std::memory_order_acquire)) {
            std::unique_lock lock(pendingLock_);
            replyReady_.wait_until(lock, deadline, [this] { return replied_ || failed_; });
        }
    }
    return replied_.load(std::memory_order_acquire);
}

// ---- failed exchanges ---------------------------------------------------------------

namespace {

std::atomic<std::uint64_t> g_failureSerial{0};

// The request as the user reads it: a text line as sent, without its line
// end; anything else as hex bytes. Cut at the bound either way.
std::string shownCommand(const std::vector<BYTE>& request) {
    std::size_t end = request.size();
    while (end > 0 && (request[end - 1] == '\n' || request[end - 1] == '\r')) --end;
    const bool text = end > 0 && std::all_of(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(end),
                                             [](BYTE b) { return b >= 0x20 && b < 0x7F; });
    std::string shown;
    if (text) {
        shown.assign(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(end));
    } else {
        static const char kHex[] = "0123456789ABCDEF";
        for (std::size_t i = 0; i < request.size(); ++i) {
            if (i) shown += ' ';
            shown += kHex[request[i] >> 4];
            shown += kHex[request[i] & 15];
        }
    }
    if (shown.empty()) shown = "(empty request)";
    if (shown.size() > DeviceLink::kShownCommandLength)
        shown = shown.substr(0, DeviceLink::kShownCommandLength) + "...";
    return shown;
}

// A reason from the instrument or the module: printable, one line, bounded.
// Line breaks and tabs become spaces; every other control character (C0,
// DEL, C1) is written as a visible escape ("\x1B", "\u009B"), a byte that
// is no UTF-8 as "\xFF", so nothing of it can drive the terminal it is
// printed on; an invisible format character or separator as "\u202E", so
// the text shows what it holds. Cut after kLimit characters, never within one.
std::string shownReason(const std::string& reason) {
    constexpr std::size_t kLimit = 200;
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto escaped = [](const char* prefix, unsigned code) {
        return std::string(prefix) + kHex[(code >> 4) & 15] + kHex[code & 15];
    };
    std::string shown;
    std::size_t characters = 0;
    std::size_t i = 0;
    while (i < reason.size() && characters < kLimit) {
        const auto byte = static_cast<unsigned char>(reason[i]);
        // The length of a well-formed UTF-8 sequence starting here; 0 for none.
        std::size_t length = byte < 0x80 ? 1 : byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3
                                                          : byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
        unsigned code = length == 1 ? byte : length == 2 ? byte & 0x1Fu : length == 3 ? byte & 0x0Fu : byte & 0x07u;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = i + k < reason.size() ? static_cast<unsigned char>(reason[i + k]) : 0u;
            if ((next & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and code points beyond Unicode are no text either.
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            length = 0;
        if (length == 0) {
            shown += escaped("\\x", byte);
            ++i;
        } else {
            if (code == '\r' || code == '\n' || code == '\t') shown += ' ';
            else if (code < 0x20 || code == 0x7F) shown += escaped("\\x", code);
            else if (code >= 0x80 && code <= 0x9F) shown += escaped("\\u00", code);
            else if (kvo::win::isInvisibleFormatCharacter(code)) {
                const bool wide = code > 0xFFFF;
                shown += wide ? "\\U" : "\\u";
                for (int shift = wide ? 28 : 12; shift >= 0; shift -= 4) shown += kHex[(code >> shift) & 15];
            }
            else shown.append(reason, i, length);
            i += length;
        }
        ++characters;
    }
    const bool cut = i < reason.size();
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    if (cut) shown += "...";
    return shown;
}

}  // namespace

std::uint64_t DeviceLink::recordFailure(FailedExchange::Kind kind, const std::vector<BYTE>& request,
                                        const std::string& commandName, const std::string& reason) {
    FailedExchange record;
    record.kind = kind;
    record.command = commandName.empty() ? shownCommand(request) : shownReason(commandName);
    record.reason = shownReason(reason);
    record.serial = ++g_failureSerial;
    std::lock_guard g(failureLock_);
    lastFailure_ = record;
    return record.serial;
}

void DeviceLink::addFailureReason(std::uint64_t serial, const std::string& reason) {
    std::lock_guard g(failureLock_);
    if (serial == 0 || lastFailure_.serial != serial || !lastFailure_.reason.empty()) return;
    lastFailure_.reason = shownReason(reason);
}

FailedExchange DeviceLink::lastFailure() const {
    std::lock_guard g(failureLock_);
    return lastFailure_;
}

FailedExchange lastFailedExchange(long devNo) {
    FailedExchange latest;
    std::lock_guard g(registryLock());
    for (const auto& [device, link] : registry()) {
        if (link->host().devNo() != devNo) continue;
        FailedExchange failure = link->lastFailure();
        if (failure.serial > latest.serial) latest = failure;
    }
    return latest;
}

std::uint64_t DeviceLink::runningSequence() const {
    if (std::this_thread::get_id() != pollThreadId_.load()) return 0;
    std::lock_guard g(sequenceLock_);
    return sequenceRunning_ ? sequenceNumber_ : 0;
}

std::uint64_t runningConnectionSequence(const CDevice* device) {
    const DeviceLink* link = DeviceLink::of(device);
    return link ? link->runningSequence() : 0;
}

bool connectionAttemptFailed(long devNo) {
    std::lock_guard g(registryLock());
    for (const auto& [device, link] : registry())
        if (link->host().devNo() == devNo && link->betweenAttempts()) return true;
    return false;
}

std::string describeFailedExchange(const FailedExchange& failure) {
    const std::string because = failure.reason.empty() ? std::string() : ": " + failure.reason;
    switch (failure.kind) {
        case FailedExchange::Kind::None:
            return std::string();
        case FailedExchange::Kind::NoReply:
            return "no reply to " + failure.command;
        case FailedExchange::Kind::Refused:
            return failure.command + " refused" + because;
        case FailedExchange::Kind::Unreadable:
            return "unreadable reply to " + failure.command + because;
        case FailedExchange::Kind::LinkLost:
            return "the connection was lost at " + failure.command + because;
    }
    return std::string();
}

}  // namespace kvo::sdk
