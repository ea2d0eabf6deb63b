// An instrument that is powered off and on comes back on its power-on
// settings. When the link is made again, a channel that sent its method gets
// it to the instrument again, and a channel in a run resumes the run there,
// before any other thread's request and before its stream counts as data;
// the station is told what went. A first connection, and one after the run,
// send nothing. Neither does a reconnection to an instrument that kept its
// state, nor one outside a run to an instrument that cannot tell a restart
// from a lost link.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ControlCodes.h"
#include "kvo/sdk/device_link.h"
#include "kvosdk.h"
#include "support/link_support.h"
#include "support/scripted_link.h"

namespace {

using kvo::sdk::DeviceLink;
using kvo::sdktest::exchangeLine;
using kvo::sdktest::ScriptedHost;
using kvo::sdktest::ScriptedPipe;
using kvo::sdktest::waitFor;

KVO_DEFINE_GUID(CLSID_RestoreChannel, 0x5d1c0a02, 0x3333, 0x4b4b, 0x80, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);

class Pool : public CBasePoolMethod {
public:
    Pool() : CBasePoolMethod(TRUE) {}
    LPCTSTR GetClassName() const override { return L"Pool"; }
    bool AttachToDevice(int, CSubDevice*) override { return true; }
    CCommonMethod* GetCommon() const override { return nullptr; }
    CSpecificMethod* GetSpecific() const override { return nullptr; }
};

// Sends "METHOD" for a method transfer; the instrument refuses it while
// `refuse` is set.
class MethodProtocol : public ISubDeviceProtocol {
public:
    explicit MethodProtocol(CDevice* device) : device_(device) {}
    bool RefreshIdentification(bool) override { return true; }
    bool PrepareRun(bool, CBasePoolMethod*) override { return true; }
    bool QueryReady(bool) override { return true; }
    bool ReadMethodFromInstrument(bool, CBasePoolMethod*) override { return true; }
    bool WriteMethodToInstrument(bool master, CBasePoolMethod*) override {
        // A channel whose method goes whole with the master's sends nothing.
        if (withMaster && !master) return true;
        std::lock_guard commands(commandLock);
        return exchangeLine(device_, "METHOD", 1000) && !refuse.load();
    }
    bool SpareRequest1(int) override { return true; }
    bool SpareRequest2(int) override { return true; }
    long PollStatus(bool, int) override { return 0; }

    std::atomic<bool> refuse{false};
    bool withMaster = false;
    // What the instrument shows, once identified again, of a restart.
    std::atomic<long> restart{CSubDevice::INSTRUMENT_RESTART_UNKNOWN};
    // The module's own lock over a series of its commands.
    std::mutex commandLock;

private:
    CDevice* device_;
};

// A channel whose run resumes with "RESUME"; `duringResume` runs after it,
// inside the connection sequence.
class Channel : public CSubDevice {
public:
    Channel(CDevice* device) {
        SetName(L"Detector");
        m_pMethod = new Pool;
        m_pProtocol = protocol = new MethodProtocol(device);
        device_ = device;
    }
    const GUID* GetCLSID() const override { return &CLSID_RestoreChannel; }
    MethodProtocol* protocol;
    std::function<void()> duringResume;
    std::function<void()> duringAbort;
    // The restart check reads the instrument's settings back ("READBACK").
    bool readsBack = false;
    // What the run's start did that a resumption leaves out.
    const wchar_t* startStep = nullptr;

protected:
    bool ResumeRunOnInstrument() override {
        const bool ok = exchangeLine(device_, "RESUME", 1000);
        if (duringResume) duringResume();
        return ok;
    }
    long CheckInstrumentRestart() override {
        if (readsBack) exchangeLine(device_, "READBACK", 1000);
        return protocol->restart.load();
    }
    const wchar_t* RunStartStepNotResumed() const override { return startStep; }
    void OnRunAbort() override {
        if (duringAbort) duringAbort();
        CSubDevice::OnRunAbort();
    }

private:
    CDevice* device_;
};

class RestoreHost : public ScriptedHost {
public:
    RestoreHost() : channel(device()) {}
    std::vector<kvo::sdk::PollTarget> pollTargets() override {
        return {kvo::sdk::PollTarget{channel.protocol, true, true, nullptr, &channel}};
    }
    Channel channel;
};

// What the instrument was asked from the pipe's `from`th request on.
std::vector<std::string> requestsFrom(ScriptedPipe& pipe, std::size_t from) {
    const std::vector<std::string> all = pipe.requests();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}

// A control of the cases: what went for the run did not reach the instrument.
constexpr long kNotDelivered = -1;

struct RestoreCase {
    const char* name;
    // What the channel did with the instrument before the link goes.
    std::vector<long> controls;  // run-control codes, 0 = send the method, kNotDelivered
    bool refuse;                 // the restarted instrument refuses the method
    long restart;                // what the instrument shows of a restart
    bool newStart;               // communication stopped and started, not a lost link
    std::vector<std::string> sentAgain;
    long code;  // of the report between the loss and its end; 0 = none
    std::wstring text;
};

TEST(Reconnection, TheInstrumentGetsItsMethodAndRunAgainOnlyWhenItHadThem) {
    const std::wstring during = L"The instrument at scripted:1 was connected again during the run: ";
    constexpr long kUnknown = CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    constexpr long kRestarted = CSubDevice::INSTRUMENT_RESTARTED;
    constexpr long kKept = CSubDevice::INSTRUMENT_KEPT_STATE;
    const std::vector<RestoreCase> cases = {
        {"a run is going", {0, CONTROL_RUN_START}, false, kUnknown, false, {"METHOD", "RESUME"},
         DeviceLink::kCodeStateSentAgain,
         during + L"its method was sent again to Detector; the run was resumed on Detector"},
        {"a run is going, the instrument restarted", {0, CONTROL_RUN_START}, false, kRestarted, false,
         {"METHOD", "RESUME"}, DeviceLink::kCodeStateSentAgain,
         during + L"its method was sent again to Detector; the run was resumed on Detector"},
        {"a run is going, the instrument kept its state", {0, CONTROL_RUN_START}, false, kKept, false, {}, 0, L""},
        {"a run is going whose start never reached the instrument, which kept its state",
         {0, CONTROL_RUN_START, kNotDelivered}, false, kKept, false, {"METHOD", "RESUME"},
         DeviceLink::kCodeStateSentAgain,
         during + L"its method was sent again to Detector; the run was resumed on Detector"},
        {"the method is sent for a run to come", {0}, false, kRestarted, false, {"METHOD"},
         DeviceLink::kCodeStateSentAgain,
         L"The instrument at scripted:1 was connected again: its method was sent again to Detector"},
        {"the method is sent for a run to come, a restart cannot be told", {0}, false, kUnknown, false, {}, 0, L""},
        {"the method is sent for a run to come, the instrument kept its state", {0}, false, kKept, false, {}, 0,
         L""},
        {"the next run of a sequence, its method not sent again",
         {0, CONTROL_RUN_START, CONTROL_RUN_END, CONTROL_RUN_START}, false, kUnknown, false, {"METHOD", "RESUME"},
         DeviceLink::kCodeStateSentAgain,
         during + L"its method was sent again to Detector; the run was resumed on Detector"},
        {"the restarted instrument refuses the method", {0, CONTROL_RUN_START}, true, kRestarted, false,
         {"METHOD", "RESUME"}, DeviceLink::kCodeStateNotSentAgain,
         during + L"the run was resumed on Detector; its method could not be sent again to Detector"},
        {"after the run", {0, CONTROL_RUN_START, CONTROL_RUN_END}, false, kRestarted, false, {}, 0, L""},
        {"after an aborted run", {0, CONTROL_RUN_START, CONTROL_RUN_ABORT}, false, kRestarted, false, {}, 0, L""},
        {"nothing was sent", {}, false, kRestarted, false, {}, 0, L""},
        {"a first connection of communication started again", {0, CONTROL_RUN_START}, false, kRestarted, true, {},
         0, L""},
    };
    for (const RestoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreHost host;
        DeviceLink link(host.device(), host);
        link.start(0);
        ASSERT_TRUE(waitFor([&] { return link.isConnected(); }));
        ScriptedPipe* pipe = host.pipe.load();
        for (long control : c.controls) {
            if (control == 0)
                ASSERT_TRUE(host.channel.SendMethod(nullptr, false));
            else if (control == kNotDelivered)
                host.channel.NoteStateNotDelivered();
            else
                host.channel.Start(control);
        }
        host.channel.protocol->refuse = c.refuse;
        host.channel.protocol->restart = c.restart;
        // Lines the instrument streams while it is brought back are no data;
        // after that they are.
        std::atomic<int> framesInResume{-1};
        host.channel.duringResume = [&] {
            const auto before = link.counters();
            pipe->push("st:power-on settings");
            waitFor([&] { return link.counters().dropped > before.dropped || host.protocol.frames > 0; });
            framesInResume = host.protocol.frames.load();
        };
        const std::size_t before = pipe->requests().size();
        if (c.newStart) {
            link.stop();
            link.start(0);
            pipe = host.pipe.load();
            ASSERT_TRUE(waitFor([&] { return link.isConnected(); }));
        } else {
            pipe->breakLink();
            ASSERT_TRUE(waitFor([&] { return pipe->opens.load() == 2 && link.isConnected(); }));
        }
        std::vector<std::string> expected = {"ID", "CAP"};
        expected.insert(expected.end(), c.sentAgain.begin(), c.sentAgain.end());
        EXPECT_EQ(requestsFrom(*pipe, c.newStart ? 0 : before), expected);
        if (!c.sentAgain.empty() && c.sentAgain.back() == "RESUME") {
            EXPECT_EQ(framesInResume.load(), 0) << "a line measured before the run was resumed counted as data";
            pipe->push("st:the run's settings");
            EXPECT_TRUE(waitFor([&] { return host.protocol.frames.load() == 1; }));
        }
        std::vector<ScriptedHost::Report> restore;
        for (const auto& r : host.reports())
            if (r.code >= DeviceLink::kCodeStateSentAgain && r.code <= DeviceLink::kCodeStateNotSentAgain)
                restore.push_back(r);
        if (c.code == 0) {
            EXPECT_TRUE(restore.empty()) << std::string(restore.empty() ? "" : "told: ") << restore.size();
        } else {
            ASSERT_EQ(restore.size(), 1u);
            EXPECT_EQ(restore[0].severity, DeviceLink::kWarningSeverity);
            EXPECT_EQ(restore[0].code, c.code);
            EXPECT_EQ(restore[0].text, c.text);
            // Told inside the outage, which the restored link ends.
            ASSERT_FALSE(host.reports().empty());
            EXPECT_EQ(host.reports().back().code, DeviceLink::kCodeRestored);
        }
        link.stop();
    }
}

// A channel in a run on a connected link; `before` counts the requests so far.
class ReconnectionInRun : public ::testing::Test {
protected:
    void SetUp() override {
        link.start(0);
        ASSERT_TRUE(waitFor([&] { return link.isConnected(); }));
        ASSERT_TRUE(host.channel.SendMethod(nullptr, false));
        host.channel.Start(CONTROL_RUN_START);
        pipe = host.pipe.load();
        before = pipe->requests().size();
    }
    void TearDown() override { link.stop(); }

    RestoreHost host;
    DeviceLink link{host.device(), host};
    ScriptedPipe* pipe = nullptr;
    std::size_t before = 0;
};

// A station thread that asks during the reconnection is answered after the
// instrument has its method and run back.
TEST_F(ReconnectionInRun, OtherThreadsWaitUntilTheRunIsBackOnTheInstrument) {
    std::atomic<bool> asked{false};
    std::thread station;
    // The restarted instrument answers slowly; the station asks while its
    // identification runs.
    pipe->setOnOpen([&] {
        pipe->replyDelayMs = 100;
        if (!asked.exchange(true))
            station = std::thread([&] { EXPECT_TRUE(exchangeLine(host.device(), "STATUS", 5000)); });
    });
    pipe->breakLink();
    ASSERT_TRUE(waitFor([&] { return asked.load() && pipe->requests().size() >= before + 5; }));
    station.join();
    EXPECT_EQ(requestsFrom(*pipe, before), (std::vector<std::string>{"ID", "CAP", "METHOD", "RESUME", "STATUS"}));
}

// The restarted instrument refuses its method: it is asked again at the
// reconnection period, a refusal told once, until it takes the method; then
// the run is resumed on it and the station is told. The channel owes its
// instrument the method meanwhile (its data are on power-on settings).
TEST_F(ReconnectionInRun, AMethodRefusedAfterARestartIsTriedAgainUntilTaken) {
    host.channel.protocol->restart = CSubDevice::INSTRUMENT_RESTARTED;
    host.channel.protocol->refuse = true;
    pipe->breakLink();
    ASSERT_TRUE(waitFor([&] { return pipe->opens.load() == 2 && link.isConnected(); }));
    auto methods = [&] {
        const std::vector<std::string> asked = requestsFrom(*pipe, before);
        return std::count(asked.begin(), asked.end(), std::string("METHOD"));
    };
    auto restoreReports = [&] {
        std::vector<ScriptedHost::Report> restore;
        for (const auto& r : host.reports())
            if (r.code >= DeviceLink::kCodeStateSentAgain && r.code <= DeviceLink::kCodeStateNotSentAgain)
                restore.push_back(r);
        return restore;
    };
    EXPECT_TRUE(host.channel.IsRestoreOwed());
    // Not at the polls between: the period is the reconnection's, on the
    // host's clock.
    const auto polls = link.counters().polls;
    ASSERT_TRUE(waitFor([&] { return link.counters().polls >= polls + 10; }));
    EXPECT_EQ(methods(), 1);
    host.clockMs += DeviceLink::kReconnectIntervalMs;
    ASSERT_TRUE(waitFor([&] { return methods() == 2; }));
    EXPECT_TRUE(host.channel.IsRestoreOwed());
    // The refusal again is not told again.
    ASSERT_EQ(restoreReports().size(), 1u);
    EXPECT_EQ(restoreReports()[0].code, DeviceLink::kCodeStateNotSentAgain);

    host.channel.protocol->refuse = false;
    host.clockMs += DeviceLink::kReconnectIntervalMs;
    ASSERT_TRUE(waitFor([&] { return !host.channel.IsRestoreOwed(); }));
    const std::vector<std::string> all = requestsFrom(*pipe, before);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()), (std::vector<std::string>{"METHOD", "RESUME"}));
    ASSERT_TRUE(waitFor([&] { return restoreReports().size() == 2; }));
    EXPECT_EQ(restoreReports()[1].code, DeviceLink::kCodeStateSentAgain);
    EXPECT_EQ(restoreReports()[1].text, L"The instrument at scripted:1 took its method again during the run: its "
                                        L"method was sent again to Detector; the run was resumed on Detector");
}

// The reconnection took the instrument for one that kept its state, and a
// later sign shows it restarted (its counters in a status after it): the
// method and the run go again at the reconnection period, and the station is
// told. Outside a run such a sign owes nothing.
TEST_F(ReconnectionInRun, ARestartSeenAfterTheReconnectionGivesTheRunAgain) {
    host.channel.protocol->restart = CSubDevice::INSTRUMENT_KEPT_STATE;
    pipe->breakLink();
    ASSERT_TRUE(waitFor([&] { return pipe->opens.load() == 2 && link.isConnected(); }));
    EXPECT_EQ(requestsFrom(*pipe, before), (std::vector<std::string>{"ID", "CAP"}));
    EXPECT_FALSE(host.channel.IsRestoreOwed());
    host.channel.NoteRestartSeen();
    EXPECT_TRUE(host.channel.IsRestoreOwed());
    host.clockMs += DeviceLink::kReconnectIntervalMs;
    ASSERT_TRUE(waitFor([&] { return !host.channel.IsRestoreOwed(); }));
    EXPECT_EQ(requestsFrom(*pipe, before), (std::vector<std::string>{"ID", "CAP", "METHOD", "RESUME"}));
    std::vector<ScriptedHost::Report> restore;
    ASSERT_TRUE(waitFor([&] {
        restore.clear();
        for (const auto& r : host.reports())
            if (r.code == DeviceLink::kCodeStateSentAgain) restore.push_back(r);
        return !restore.empty();
    }));
    EXPECT_EQ(restore[0].text, L"The instrument at scripted:1 took its method again during the run: its "
                               L"method was sent again to Detector; the run was resumed on Detector");
    host.channel.Start(CONTROL_RUN_END);
    host.channel.NoteRestartSeen();
    EXPECT_FALSE(host.channel.IsRestoreOwed()) << "owed outside a run";
}

// A sign of a restart right after a restore shows the power-on the restore
// followed: it owes nothing, and the instrument gets one restore per
// restart. Only a sign where the reconnection judged the instrument kept,
// or a second one, or one after data that showed none, owes the run again.
TEST_F(ReconnectionInRun, TheFirstSignAfterARestoreIsTheRestoresOwn) {
    struct Case {
        const char* what;
        long restart;             // the reconnection's verdict
        std::vector<bool> signs;  // what the data judged after it show: a restart, or none
        bool owed;
    };
    const Case cases[] = {
        {"judged kept, then a sign", CSubDevice::INSTRUMENT_KEPT_STATE, {true}, true},
        {"restored as restarted, then its sign", CSubDevice::INSTRUMENT_RESTARTED, {true}, false},
        {"restored as unknown, then its sign", CSubDevice::INSTRUMENT_RESTART_UNKNOWN, {true}, false},
        {"restored, then two signs", CSubDevice::INSTRUMENT_RESTARTED, {true, true}, true},
        {"restored, data without a sign, then a sign", CSubDevice::INSTRUMENT_RESTARTED, {false, true}, true},
    };
    int opens = pipe->opens.load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.channel.protocol->restart = c.restart;
        pipe->breakLink();
        ++opens;
        ASSERT_TRUE(waitFor([&] { return pipe->opens.load() == opens && link.isConnected(); }));
        ASSERT_FALSE(host.channel.IsRestoreOwed());
        const std::size_t from = pipe->requests().size();
        for (const bool sign : c.signs) sign ? host.channel.NoteRestartSeen() : host.channel.NoteNoRestartSeen();
        EXPECT_EQ(host.channel.IsRestoreOwed(), c.owed);
        if (!c.owed) continue;
        host.clockMs += DeviceLink::kReconnectIntervalMs;
        ASSERT_TRUE(waitFor([&] { return !host.channel.IsRestoreOwed(); }));
        EXPECT_EQ(requestsFrom(*pipe, from), (std::vector<std::string>{"METHOD", "RESUME"}));
        // That retry's own sign owes nothing more.
        host.channel.NoteRestartSeen();
        EXPECT_FALSE(host.channel.IsRestoreOwed());
    }
}

// Outside a run a sign of a restart (the instrument's counters) owes the
// method that waits for its run: nothing else shows it there.
TEST(Reconnection, ARestartSeenBeforeTheRunGivesTheWaitingMethodAgain) {
    RestoreHost host;
    DeviceLink link(host.device(), host);
    link.start(0);
    ASSERT_TRUE(waitFor([&] { return link.isConnected(); }));
    ASSERT_TRUE(host.channel.SendMethod(nullptr, false));
    host.channel.protocol->restart = CSubDevice::INSTRUMENT_KEPT_STATE;
    ScriptedPipe* pipe = host.pipe.load();
    pipe->breakLink();
    ASSERT_TRUE(waitFor([&] { return pipe->opens.load() == 2 && link.isConnected(); }));
    const std::size_t from = pipe->requests().size();
    host.channel.NoteRestartSeen();
    ASSERT_TRUE(host.channel.IsRestoreOwed());
    host.clockMs += DeviceLink::kReconnectIntervalMs;
    ASSERT_TRUE(waitFor([&] { return !host.channel.IsRestoreOwed(); }));
    EXPECT_EQ(requestsFrom(*pipe, from), std::vector<std::string>{"METHOD"});
    link.stop();
}

// The run's end owes the instrument nothing more.
TEST_F(ReconnectionInRun, TheRunsEndEndsTheRetries) {
    host.channel.protocol->restart = CSubDevice::INSTRUMENT_RESTARTED;
    host.channel.protocol->refuse = true;
    pipe->breakLink();
    ASSERT_TRUE(waitFor([&] { return pipe->opens.load() == 2 && link.isConnected(); }));
    EXPECT_TRUE(host.channel.IsRestoreOwed());
    host.channel.Start(CONTROL_RUN_END);
    EXPECT_FALSE(host.channel.IsRestoreOwed());
}

// The run is aborted while the instrument owes its method again: the stop
// goes to the instrument, and a retry that falls due before the run's state
// is cleared waits for it, so it does not set the method and run again on
// the stopped instrument.
TEST_F(ReconnectionInRun, ARetryDoesNotComeBetweenAnAbortsStopAndItsEnd) {
    host.channel.protocol->restart = CSubDevice::INSTRUMENT_RESTARTED;
    host.channel.protocol->refuse = true;
    pipe->breakLink();
    ASSERT_TRUE(waitFor([&] { return pipe->opens.load() == 2 && link.isConnected(); }));
    ASSERT_TRUE(host.channel.IsRestoreOwed());
    host.channel.protocol->refuse = false;
    auto afterStop = [&] {
        const std::vector<std::string> all = pipe->requests();
        const auto stop = std::find(all.begin(), all.end(), std::string("STOP"));
        return stop == all.end() ? std::vector<std::string>{} : std::vector<std::string>(stop + 1, all.end());
    };
    std::atomic<bool> stopped{false};
    host.channel.duringAbort = [&] {
        stopped = exchangeLine(host.device(), "STOP", 1000);
        // A retry falls due while the abort is between its stop and its end;
        // time for the poll to make it, were it free to.
        host.clockMs += DeviceLink::kReconnectIntervalMs;
        waitFor([&] { return !afterStop().empty(); }, std::chrono::milliseconds(1500));
    };
    host.channel.Start(CONTROL_RUN_ABORT);
    EXPECT_TRUE(stopped.load());
    EXPECT_FALSE(host.channel.IsRestoreOwed());
    // The poll goes on, and sends nothing of the aborted run.
    const auto polls = link.counters().polls;
    ASSERT_TRUE(waitFor([&] { return link.counters().polls >= polls + 3; }));
    EXPECT_EQ(afterStop(), std::vector<std::string>{});
    for (const auto& r : host.reports()) EXPECT_NE(r.code, DeviceLink::kCodeStateSentAgain) << r.text;
}

// A worker that does not wait for the reconnection (the gradient runner) and
// holds the module's lock over its commands as the link is made again: its
// exchange fails at once and lets the lock go, so the instrument gets its
// method and run back without the worker's command in between, and not a
// bounded wait of many seconds later.
TEST_F(ReconnectionInRun, AWorkerThatDoesNotWaitLetsTheMethodGoBackFirst) {
    std::atomic<bool> holding{false}, started{false}, sent{true};
    std::thread worker;
    pipe->setOnOpen([&] {
        if (started.exchange(true)) return;
        worker = std::thread([&] {
            const CNoWaitForConnection noWait;
            std::lock_guard commands(host.channel.protocol->commandLock);
            holding = true;
            sent = exchangeLine(host.device(), "FLOW", 1000);
        });
        // The identification begins with the worker inside its commands.
        waitFor([&] { return holding.load(); });
    });
    pipe->breakLink();
    // Long enough for the bounded wait to pass, so that a worker that waited
    // shows in what the instrument was asked.
    EXPECT_TRUE(waitFor([&] { return started.load() && pipe->opens.load() == 2 && link.isConnected(); },
                        std::chrono::seconds(30)));
    if (worker.joinable()) worker.join();
    EXPECT_FALSE(sent.load()) << "the worker's command went inside the connection sequence";
    EXPECT_EQ(requestsFrom(*pipe, before), (std::vector<std::string>{"ID", "CAP", "METHOD", "RESUME"}));
}

}  // namespace

namespace {

// A box of two channels of one name (a signal box's inputs).
class TwinHost : public ScriptedHost {
public:
    TwinHost() : first(device()), second(device()) {
        first.SetName(L"Input Signal");
        second.SetName(L"Input Signal");
        first.SetChannelNo(1);
        second.SetChannelNo(2);
    }
    std::vector<kvo::sdk::PollTarget> pollTargets() override {
        return {kvo::sdk::PollTarget{first.protocol, true, true, nullptr, &first},
                kvo::sdk::PollTarget{second.protocol, false, true, nullptr, &second}};
    }
    Channel first, second;
};

// What was sent again names each channel so that the user can tell them apart.
TEST(Reconnection, ChannelsOfOneNameAreToldByTheirNumbers) {
    TwinHost host;
    DeviceLink link(host.device(), host);
    link.start(0);
    ASSERT_TRUE(waitFor([&] { return link.isConnected(); }));
    ASSERT_TRUE(host.first.SendMethod(nullptr, false));
    ASSERT_TRUE(host.second.SendMethod(nullptr, false));
    // The box restarted: both channels get their method again.
    host.first.protocol->restart = CSubDevice::INSTRUMENT_RESTARTED;
    host.second.protocol->restart = CSubDevice::INSTRUMENT_RESTARTED;
    ScriptedPipe* pipe = host.pipe.load();
    pipe->breakLink();
    ASSERT_TRUE(waitFor([&] { return pipe->opens.load() == 2 && link.isConnected(); }));
    std::vector<std::wstring> told;
    for (const auto& r : host.reports())
        if (r.code == DeviceLink::kCodeStateSentAgain) told.push_back(r.text);
    EXPECT_EQ(told, (std::vector<std::wstring>{
                        L"The instrument at scripted:1 was connected again: its method was sent again to "
                        L"Input Signal (channel 1), Input Signal (channel 2)"}));
    link.stop();
}

}  // namespace

namespace {

// An instrument of two channels, the first its master: the instrument's
// settings are read back once per reconnection, and the second channel,
// whose method goes whole with the master's, takes the master's answer and
// the master's result.
class InstrumentHost : public ScriptedHost {
public:
    InstrumentHost() {
        master = new Channel(&instrument);
        second = new Channel(&instrument);
        second->SetName(L"Second");
        for (Channel* c : {master, second}) {
            c->m_pDevice = &instrument;
            c->readsBack = true;
            c->protocol->withMaster = true;
            instrument.m_SubDeviceSet.Add(c);
        }
    }
    std::vector<kvo::sdk::PollTarget> pollTargets() override {
        return {kvo::sdk::PollTarget{master->protocol, true, true, nullptr, master},
                kvo::sdk::PollTarget{second->protocol, false, true, nullptr, second}};
    }
    CDeviceProtocol* deviceProtocol() override { return &connect; }
    CIndivisibleDevice instrument;
    kvo::sdktest::ScriptedDeviceProtocol connect{&instrument};
    Channel* master = nullptr;  // owned by the instrument
    Channel* second = nullptr;
};

struct FollowCase {
    const char* name;
    long masterRestart, secondRestart;  // what each channel's own check would answer
    bool refuse;                        // the master's method is refused
    std::vector<std::string> sentAgain;
    long code;  // 0: nothing told
    std::wstring text;
    bool secondOwes;
};

TEST(Reconnection, TheMasterChannelDecidesForTheWholeInstrument) {
    constexpr long kRestarted = CSubDevice::INSTRUMENT_RESTARTED;
    constexpr long kKept = CSubDevice::INSTRUMENT_KEPT_STATE;
    const std::wstring during = L"The instrument at scripted:1 was connected again during the run: ";
    const std::vector<FollowCase> cases = {
        {"the restarted instrument takes its method", kRestarted, kRestarted, false,
         {"READBACK", "METHOD", "RESUME", "RESUME"}, DeviceLink::kCodeStateSentAgain,
         during + L"its method was sent again to Detector, Second; the run was resumed on Detector, Second", false},
        {"the restarted instrument refuses its method", kRestarted, kRestarted, true,
         {"READBACK", "METHOD", "RESUME", "RESUME"}, DeviceLink::kCodeStateNotSentAgain,
         during + L"the run was resumed on Detector, Second; its method could not be sent again to Detector, Second",
         true},
        {"the master finds its settings kept", kKept, kRestarted, false, {"READBACK"}, 0, L"", false},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.name);
        InstrumentHost host;
        DeviceLink link(&host.instrument, host);
        link.start(0);
        ASSERT_TRUE(waitFor([&] { return link.isConnected(); }));
        for (Channel* channel : {host.master, host.second}) {
            ASSERT_TRUE(channel->SendMethod(nullptr, false));
            channel->Start(CONTROL_RUN_START);
        }
        host.master->protocol->restart = c.masterRestart;
        host.second->protocol->restart = c.secondRestart;
        host.master->protocol->refuse = c.refuse;
        ScriptedPipe* pipe = host.pipe.load();
        const std::size_t before = pipe->requests().size();
        pipe->breakLink();
        ASSERT_TRUE(waitFor([&] { return pipe->opens.load() == 2 && link.isConnected(); }));
        std::vector<std::string> expected = {"ID", "CAP"};
        expected.insert(expected.end(), c.sentAgain.begin(), c.sentAgain.end());
        EXPECT_EQ(requestsFrom(*pipe, before), expected);
        std::vector<ScriptedHost::Report> restore;
        for (const auto& r : host.reports())
            if (r.code >= DeviceLink::kCodeStateSentAgain && r.code <= DeviceLink::kCodeStateNotSentAgain)
                restore.push_back(r);
        if (c.code == 0) {
            EXPECT_TRUE(restore.empty()) << restore.size();
        } else {
            ASSERT_EQ(restore.size(), 1u);
            EXPECT_EQ(restore[0].code, c.code);
            EXPECT_EQ(restore[0].text, c.text);
        }
        EXPECT_EQ(host.second->IsRestoreOwed(), c.secondOwes);
        link.stop();
    }
}

// A count of the instrument's own seconds read at two connections, each
// with the host's clock: the verdict on a restart.
TEST(InstrumentSeconds, TellRestartFromTheCounterAgainstTheHostsClock) {
    using Seconds = CSubDevice::InstrumentSeconds;
    struct Case {
        const char* what;
        Seconds before, now;
        long verdict;
    };
    const Case cases[] = {
        {"went on with the host's clock", {5000, 0.0}, {5030, 30000.0}, CSubDevice::INSTRUMENT_KEPT_STATE},
        {"a whole second of each read's rounding behind", {5000, 0.0}, {5028, 29900.0},
         CSubDevice::INSTRUMENT_KEPT_STATE},
        {"ten hours with the instrument's clock a little slow", {5000, 0.0}, {40980, 36000000.0},
         CSubDevice::INSTRUMENT_KEPT_STATE},
        {"went back (counted from a new power-on)", {360500, 0.0}, {360003, 5000.0},
         CSubDevice::INSTRUMENT_RESTARTED},
        {"stood still while off (a lifetime counter)", {5000, 0.0}, {5020, 30000.0},
         CSubDevice::INSTRUMENT_RESTARTED},
        {"ten hours with the instrument's clock a little fast", {5000, 0.0}, {41030, 36000000.0},
         CSubDevice::INSTRUMENT_KEPT_STATE},
        {"a whole second of each read's rounding ahead", {5000, 0.0}, {5032, 30100.0},
         CSubDevice::INSTRUMENT_KEPT_STATE},
        {"jumped ahead (a power-on count of another origin)", {5000, 0.0}, {8630, 30000.0},
         CSubDevice::INSTRUMENT_RESTARTED},
        {"a few seconds ahead of a short outage", {5000, 0.0}, {5010, 5000.0}, CSubDevice::INSTRUMENT_RESTARTED},
        {"a few seconds ahead, past the reads' rounding", {5000, 0.0}, {5034, 30000.0},
         CSubDevice::INSTRUMENT_RESTARTED},
        {"no reading at this connection", {5000, 0.0}, {}, CSubDevice::INSTRUMENT_RESTART_UNKNOWN},
        {"no reading before", {}, {5030, 30000.0}, CSubDevice::INSTRUMENT_RESTART_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CSubDevice::JudgeInstrumentSeconds(c.before, c.now), c.verdict);
    }
}

// Pieces of evidence on a restart, one verdict: any sign of a restart wins,
// kept only when every piece shows it.
TEST(InstrumentSeconds, EvidenceIsKeptOnlyWhenEveryPieceShowsIt) {
    constexpr long kUnknown = CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    constexpr long kRestarted = CSubDevice::INSTRUMENT_RESTARTED;
    constexpr long kKept = CSubDevice::INSTRUMENT_KEPT_STATE;
    struct Case {
        std::initializer_list<long> pieces;
        long verdict;
    };
    const Case cases[] = {
        {{kKept, kKept, kKept}, kKept},
        {{kKept, kUnknown, kKept}, kUnknown},
        {{kKept, kKept, kRestarted}, kRestarted},
        {{kUnknown, kRestarted, kKept}, kRestarted},
        {{kUnknown}, kUnknown},
    };
    for (const Case& c : cases) EXPECT_EQ(CSubDevice::CombineRestartEvidence(c.pieces), c.verdict);
}

// A restarted detector resumed in its run without the run start's autozero
// (which is not sent in the middle of a run): the resumption says so, told
// as a run the instrument does not hold whole.
TEST(Reconnection, AResumptionWithoutTheRunStartsStepIsToldAsNotWhole) {
    RestoreHost host;
    DeviceLink link(host.device(), host);
    link.start(0);
    ASSERT_TRUE(waitFor([&] { return link.isConnected(); }));
    ASSERT_TRUE(host.channel.SendMethod(nullptr, false));
    host.channel.Start(CONTROL_RUN_START);
    host.channel.startStep = L"autozero";
    host.channel.protocol->restart = CSubDevice::INSTRUMENT_RESTARTED;
    ScriptedPipe* pipe = host.pipe.load();
    pipe->breakLink();
    ASSERT_TRUE(waitFor([&] { return pipe->opens.load() == 2 && link.isConnected(); }));
    std::vector<ScriptedHost::Report> restore;
    for (const auto& r : host.reports())
        if (r.code >= DeviceLink::kCodeStateSentAgain && r.code <= DeviceLink::kCodeStateNotSentAgain)
            restore.push_back(r);
    ASSERT_EQ(restore.size(), 1u);
    EXPECT_EQ(restore[0].code, DeviceLink::kCodeStateNotSentAgain);
    EXPECT_EQ(restore[0].text, L"The instrument at scripted:1 was connected again during the run: its method was "
                               L"sent again to Detector; the run was resumed on Detector without the run start's "
                               L"autozero");
    link.stop();
}

}  // namespace
