// The device link against simulated instruments: three frame layers over
// loopback TCP and the serial pair, with the polling and receive threads,
// stopped communication, many transactions from two threads, lost and
// restored links, failures in Open, demo mode and descriptor hygiene.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "SDKException.h"
#include "kvo/sdk/device_link.h"
#include "kvo/sdk/messages.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/tcp_endpoint.h"
#include "support/link_support.h"
#include "support/model_fixture.h"

namespace {

using namespace std::chrono_literals;
using kvo::sdk::DeviceLink;
using kvo::sdktest::FakeHost;
using kvo::sdktest::Layer;
using kvo::sdktest::Peer;
using kvo::sdktest::waitFor;

using Clock = std::chrono::steady_clock;

struct Param {
    std::shared_ptr<const Layer> (*layer)();
    Peer::Kind kind;
    int index;
};

void PrintTo(const Param& p, std::ostream* os) { *os << p.layer()->name() << kvo::sdktest::peerKindName(p.kind); }

std::string paramName(const ::testing::TestParamInfo<Param>& info) {
    return info.param.layer()->name() + kvo::sdktest::peerKindName(info.param.kind);
}

const std::vector<Param>& allParams() {
    static const std::vector<Param> params = {
        {kvo::sdktest::littleEndianLayer, Peer::Kind::Tcp, 0},
        {kvo::sdktest::littleEndianLayer, Peer::Kind::SerialPair, 1},
        {kvo::sdktest::syncWordLayer, Peer::Kind::Tcp, 2},
        {kvo::sdktest::syncWordLayer, Peer::Kind::SerialPair, 3},
        {kvo::sdktest::textLineLayer, Peer::Kind::Tcp, 4},
        {kvo::sdktest::textLineLayer, Peer::Kind::SerialPair, 5},
    };
    return params;
}

// A device with its link to one simulated instrument. Each test gets its
// own block of addresses: 127.0.0.<base + index> and COM<base + index>.
class LinkTest : public ::testing::TestWithParam<Param> {
protected:
    void setUpPeer(int base) {
        layer = GetParam().layer();
        peer = std::make_unique<Peer>(GetParam().kind, layer, base + GetParam().index);
        host = std::make_unique<FakeHost>(layer);
        host->pipeFactory = [this] { return peer->makePipe(); };
        link = std::make_unique<DeviceLink>(host->device(), *host);
    }
    void TearDown() override {
        link.reset();
        host.reset();
        peer.reset();
    }
    bool exchange(const std::string& tag, DWORD timeoutMs = 1000, int flags = 0) {
        return kvo::sdktest::exchangeTag(host->device(), *layer, tag, timeoutMs, flags);
    }
    void startConnected() {
        link->start(0);
        ASSERT_TRUE(waitFor([&] { return link->isConnected(); })) << "the polling thread connects";
    }

    kvo::sdktest::SocketsStarted sockets;
    std::shared_ptr<const Layer> layer;
    std::unique_ptr<Peer> peer;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<DeviceLink> link;
};

using LinkLayers = LinkTest;

TEST_P(LinkLayers, PollExchangesRunWhileUnsolicitedFramesArrive) {
    setUpPeer(100);
    host->protocol->streamOnOpen = true;  // OpenStream asks the instrument for its pushes
    startConnected();
    ASSERT_TRUE(waitFor([&] { return host->poller->matched >= 20 && host->protocol->pushes >= 40; }));
    EXPECT_EQ(host->poller->failed, 0) << "every poll got its own reply while pushes arrived";
    EXPECT_EQ(host->protocol->others, 0) << "no reply went astray to the unsolicited handler";
    EXPECT_EQ(host->protocol->opens, 1);

    const std::thread::id pollThread = host->poller->thread;
    const auto threads = host->protocol->threads();
    ASSERT_FALSE(threads.empty());
    for (const std::thread::id& t : threads) {
        EXPECT_EQ(t, threads.front()) << "one receive thread delivers every push";
        EXPECT_NE(t, pollThread);
        EXPECT_NE(t, std::this_thread::get_id());
    }
    EXPECT_NE(pollThread, std::this_thread::get_id());

    link->stop();
    EXPECT_EQ(host->protocol->closes, 1) << "CloseStream runs when communication stops";
    EXPECT_FALSE(link->isRunning());
    EXPECT_TRUE(link->pipeProxy(0)->GetPipe()->IsOpen()) << "stopping keeps the pipes open";
    EXPECT_TRUE(host->errors().empty());
}

TEST_P(LinkLayers, StoppedCommunicationExchangesOnTheCallersThread) {
    setUpPeer(110);
    startConnected();
    link->disconnect();
    EXPECT_FALSE(link->pipeProxy(0)->GetPipe()->IsOpen());

    // A setup dialog: its own pipe, its own temporary protocols.
    ASSERT_TRUE(link->openPipe());
    const auto unsolicitedBefore = link->counters().unsolicited;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(exchange("dialog" + std::to_string(i)));

    // Pushes that arrive meanwhile answer nothing and reach no handler.
    {
        CIndivisibleDeviceProtocol start(host->device());
        layer->composeStreamStart(start);
        ASSERT_TRUE(start.SendAndWait(0, 1000, 0));
    }
    std::this_thread::sleep_for(100ms);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(exchange("busy" + std::to_string(i)));
    EXPECT_GT(link->counters().dropped, 0u);
    EXPECT_EQ(link->counters().unsolicited, unsolicitedBefore);
    EXPECT_EQ(host->protocol->pushes, 0);
    link->closePipe();
}

TEST_P(LinkLayers, TenThousandTransactionsFromTwoThreadsAllMatch) {
    setUpPeer(120);
    host->protocol->streamOnOpen = true;
    startConnected();
    constexpr int kPerThread = 5000;
    std::atomic<int> matched{0};
    std::atomic<int> wrong{0};
    auto worker = [&](char name) {
        for (int i = 0; i < kPerThread; ++i) {
            const std::string tag = std::string(1, name) + std::to_string(i);
            if (exchange(tag))
                ++matched;
            else
                ++wrong;
        }
    };
    std::thread a(worker, 'a');
    std::thread b(worker, 'b');
    a.join();
    b.join();
    EXPECT_EQ(matched, 2 * kPerThread);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(host->poller->failed, 0);
    EXPECT_GT(host->protocol->pushes, 0);
    EXPECT_EQ(host->protocol->others, 0);
}

TEST_P(LinkLayers, TimeOutsAndLateRepliesLeaveTheLinkUsable) {
    setUpPeer(130);
    host->poller->exchange = false;
    startConnected();
    // Each exchange here goes once: one time-out, one late reply (a lost
    // reply's repeats are the LostReplies tests').
    {
        CIndivisibleDeviceProtocol p(host->device());
        layer->composeUnanswered(p);
        const auto before = Clock::now();
        EXPECT_FALSE(p.SendAndWait(0, 200, SAW_SEND_ONCE));
        const auto took = Clock::now() - before;
        EXPECT_GE(took, 190ms);
        EXPECT_LT(took, 700ms);
        EXPECT_EQ(p.GetReply(nullptr), nullptr);
    }
    {
        // Time-out 0: done once written; the reply that follows answers
        // nothing any more and goes to the unsolicited handler.
        CIndivisibleDeviceProtocol p(host->device());
        layer->compose(p, "fire");
        const auto before = Clock::now();
        EXPECT_TRUE(p.SendAndWait(0, 0, 0));
        EXPECT_LT(Clock::now() - before, 100ms);
        EXPECT_TRUE(waitFor([&] { return host->protocol->others >= 1; }));
    }
    {
        // A reply past its time-out is late: it answers nothing any more
        // (only layers with sequence numbers could tell it from the reply
        // to a later request, so the next one waits until it came).
        kvo::sim::FaultPlan plan;
        plan.delay = 300ms;
        plan.times = 1;
        peer->endpoint().faults().set(plan);
        EXPECT_FALSE(exchange("late", 100, SAW_SEND_ONCE));
        EXPECT_TRUE(waitFor([&] { return host->protocol->others >= 2; })) << "the late reply is unsolicited";
        EXPECT_TRUE(exchange("ontime", 1000));
    }
    EXPECT_GE(link->counters().timeouts, 2u);
}

TEST_P(LinkLayers, AKilledInstrumentFailsWithinTheTimeOutAndARestartResumes) {
    setUpPeer(140);
    // The channel's state says whether the instrument talks.
    kvo::sdk::test::FakeState state;
    state.m_nState = -1;
    host->state = &state;
    startConnected();
    EXPECT_EQ(state.GetState(), 1);
    ASSERT_TRUE(exchange("before"));
    peer->kill();
    const auto before = Clock::now();
    bool ok = true;
    // The serial pair goes silent rather than closed only on a drop; a
    // destroyed pair fails reads at once. Either way within the time-out.
    for (int i = 0; i < 3 && ok; ++i) ok = exchange("during", 500);
    EXPECT_FALSE(ok);
    EXPECT_LT(Clock::now() - before, 1600ms);
    ASSERT_TRUE(waitFor([&] { return !host->errors().empty(); }));
    const auto errors = host->errors();
    EXPECT_EQ(errors.front().severity, DeviceLink::kWarningSeverity) << "the link comes back: a loss, no failure";
    // Whichever came first: the receive thread's read, the next write, or
    // the time-out of a pair that went silent.
    EXPECT_TRUE(errors.front().code == PIPE_ERROR_READ || errors.front().code == PIPE_ERROR_WRITE ||
                errors.front().code == DeviceLink::kCodeNoReply)
        << errors.front().code;
    EXPECT_GE(link->counters().linkLosses, 1u);
    EXPECT_TRUE(waitFor([&] { return state.GetState() == 0; })) << "a lost link is no connection";

    peer->restart();
    ASSERT_TRUE(waitFor([&] { return link->counters().connects >= 2 && link->isConnected(); }, 8000ms))
        << "the polling thread reopens the pipe";
    EXPECT_EQ(state.GetState(), 1);
    ASSERT_EQ(host->errors().size(), 2u) << "one report when the loss began, one when it ended";
    EXPECT_EQ(host->errors().back().code, DeviceLink::kCodeRestored);
    EXPECT_EQ(host->errors().back().text.rfind(L"Connection to ", 0), 0u);
    EXPECT_TRUE(exchange("after"));
    EXPECT_TRUE(waitFor([&] { return host->poller->matched >= host->poller->polls - 1 && host->poller->matched > 2; }));
}

INSTANTIATE_TEST_SUITE_P(AllLayers, LinkLayers, ::testing::ValuesIn(allParams()), paramName);

// ---- single cases ------------------------------------------------------------------------

// A pipe whose Open fails the way pipes report failures.
struct FailingPipe : CPipe {
    std::atomic<int> attempts{0};
    std::atomic<std::thread::id> thread{};
    bool Open() override {
        thread = std::this_thread::get_id();
        ++attempts;
        ReportError(this, 1, 12, PIPE_ERROR_OPEN, 2, IDS_PIPE_OPEN_FAILED, L"COM9");
    }
};

TEST(DeviceLinkFailures, ReportErrorFromOpenIsCaughtOnTheRuntimeThread) {
    kvo::sdk::MessageCapture capture;
    FakeHost host(kvo::sdktest::textLineLayer());
    FailingPipe* pipe = nullptr;
    host.pipeFactory = [&] {
        auto p = std::make_unique<FailingPipe>();
        pipe = p.get();
        return p;
    };
    DeviceLink link(host.device(), host);
    link.start(0);
    ASSERT_TRUE(waitFor([&] { return !host.errors().empty(); }));
    EXPECT_NE(pipe->thread.load(), std::this_thread::get_id());
    EXPECT_TRUE(link.isRunning()) << "the failure ends the open step, not the thread";
    EXPECT_FALSE(link.isConnected());
    const auto errors = host.errors();
    EXPECT_EQ(errors.front().code, PIPE_ERROR_OPEN);
    EXPECT_EQ(errors.front().text, L"The connection COM9 cannot be opened.");
    const auto messages = capture.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().code, PIPE_ERROR_OPEN) << "the exception's information was reported";

    // It tries again every 2 s, reporting to the station only once.
    ASSERT_TRUE(waitFor([&] { return pipe->attempts >= 2; }, 3000ms));
    EXPECT_EQ(host.errors().size(), 1u);
    EXPECT_EQ(host.poller->polls, 0) << "no poll without a connection";

    const auto before = Clock::now();
    link.stop();
    EXPECT_LT(Clock::now() - before, 500ms) << "stopping interrupts the reconnect wait";
}

TEST(DeviceLinkDemo, DemoSwallowsRequestsWhilePollingGoesOn) {
    kvo::sdktest::SocketsStarted sockets;
    auto layer = kvo::sdktest::syncWordLayer();
    Peer peer(Peer::Kind::Tcp, layer, 150);
    FakeHost host(layer);
    std::atomic<int> pipesMade{0};
    host.pipeFactory = [&] {
        ++pipesMade;
        return peer.makePipe();
    };
    host.demo = true;
    DeviceLink link(host.device(), host);
    link.start(0);
    ASSERT_TRUE(waitFor([&] { return host.poller->polls >= 5; })) << "demo polls simulate the instrument";
    EXPECT_EQ(host.poller->matched, 0);
    EXPECT_EQ(link.pipeProxy(0)->GetPipe()->GetType(), PIPE_TYPE_DEMO);
    EXPECT_EQ(pipesMade, 1);
    EXPECT_EQ(peer.endpoint().faults().counters().sessions, 0u) << "no connection to the instrument in demo";

    const auto before = Clock::now();
    EXPECT_FALSE(kvo::sdktest::exchangeTag(host.device(), *layer, "demo", 1000));
    EXPECT_LT(Clock::now() - before, 100ms) << "demo exchanges do not wait for their time-out";
    CIndivisibleDeviceProtocol p(host.device());
    layer->compose(p, "fire");
    EXPECT_TRUE(p.SendAndWait(0, 0, 0));

    host.demo = false;
    link.demoChanged();
    ASSERT_TRUE(waitFor([&] { return link.isConnected() && host.poller->matched >= 3; }));
    EXPECT_EQ(link.pipeProxy(0)->GetPipe()->GetType(), PIPE_TYPE_TCP);
    EXPECT_TRUE(kvo::sdktest::exchangeTag(host.device(), *layer, "real"));
}

// What a subdevice records of each status read carries that read's time;
// a poll that read nothing (here: every exchange fails in demo mode) must
// not be taken for one.
TEST(DeviceLinkStatusReads, OnlyPollsThatReadTheStatusAreHandedOn) {
    class CountingHost : public FakeHost {
    public:
        using FakeHost::FakeHost;
        void statusPolled(const kvo::sdk::PollTarget& target) override {
            if (target.protocol == poller.get()) ++reads;
        }
        std::atomic<int> reads{0};
    };
    kvo::sdktest::SocketsStarted sockets;
    auto layer = kvo::sdktest::syncWordLayer();
    CountingHost host(layer);
    // In demo mode the pipe is made but never opened: nothing listens there.
    host.pipeFactory = [] {
        auto pipe = std::make_unique<CSocketPipe>();
        pipe->SetAddress(CString(L"127.0.9.1"), 10001);
        return pipe;
    };
    host.demo = true;
    DeviceLink link(host.device(), host);
    link.start(0);
    ASSERT_TRUE(waitFor([&] { return host.poller->polls >= 3; }));
    EXPECT_EQ(host.reads, 0) << "failed polls handed on as status reads";
    host.poller->exchange = false;  // from here every poll answers 2
    const int from = host.poller->polls;
    ASSERT_TRUE(waitFor([&] { return host.reads >= 3; }));
    link.stop();
    EXPECT_LE(host.reads, host.poller->polls - from + 1);
}

TEST(DeviceLinkHygiene, ConnectDisconnectCyclesLeaveNoDescriptor) {
    kvo::sdktest::SocketsStarted sockets;
    auto layer = kvo::sdktest::littleEndianLayer();
    for (Peer::Kind kind : {Peer::Kind::Tcp, Peer::Kind::SerialPair}) {
        Peer peer(kind, layer, 160 + static_cast<int>(kind));
        FakeHost host(layer);
        host.pipeFactory = [&] { return peer.makePipe(); };
        DeviceLink link(host.device(), host);
        auto cycle = [&] {
            link.start(0);
            ASSERT_TRUE(waitFor([&] { return link.isConnected(); }));
            ASSERT_TRUE(kvo::sdktest::exchangeTag(host.device(), *layer, "cycle"));
            link.disconnect();
        };
        cycle();
        // The simulator closes its end of a connection on its own thread:
        // count once that has settled.
        const int before = kvo::sdktest::settledFdCount();
        for (int i = 0; i < 15; ++i) cycle();
        EXPECT_EQ(kvo::sdktest::settledFdCount(), before) << kvo::sdktest::peerKindName(kind);
        EXPECT_EQ(link.counters().connects, 16u);
    }
}

// A socket pipe that counts its reads.
class CountingSocketPipe : public CSocketPipe {
public:
    bool Read(BYTE* buffer, DWORD capacity, DWORD* read) override {
        ++reads;
        return CSocketPipe::Read(buffer, capacity, read);
    }
    std::atomic<int> reads{0};
};

// A link on which nothing comes is not read on a timer: once no exchange
// ran for a read's bound, the receive thread sleeps until bytes come (an
// exchange still gets its reply) or a stop wakes it (the stop is at once).
TEST(DeviceLinkQuiet, AQuietLinkIsNotReadOnATimerAndStopsAtOnce) {
    kvo::sdktest::SocketsStarted sockets;
    auto layer = kvo::sdktest::littleEndianLayer();
    kvo::sim::TcpEndpoint server(layer->model(), "127.0.6.101", 0);
    FakeHost host(layer);
    host.poller->exchange = false;
    CountingSocketPipe* pipe = nullptr;
    host.pipeFactory = [&] {
        auto made = std::make_unique<CountingSocketPipe>();
        made->SetAddress(L"127.0.6.101", server.port());
        pipe = made.get();
        return made;
    };
    DeviceLink link(host.device(), host);
    link.start(0);
    ASSERT_TRUE(waitFor([&] { return link.isConnected(); }));
    ASSERT_TRUE(kvo::sdktest::exchangeTag(host.device(), *layer, "before"));

    const int readsBefore = pipe->reads;
    std::this_thread::sleep_for(600ms);
    // A read bounded at 50 ms would have come 12 times.
    EXPECT_LE(pipe->reads - readsBefore, 2);

    ASSERT_TRUE(kvo::sdktest::exchangeTag(host.device(), *layer, "after"));
    std::this_thread::sleep_for(200ms);
    const auto stopping = Clock::now();
    link.disconnect();
    EXPECT_LT(Clock::now() - stopping, 40ms) << "the stop does not wait out a bounded read";
}

TEST(DeviceLinkTransactions, ClosingThePipeUnderRunningCommunicationReconnects) {
    kvo::sdktest::SocketsStarted sockets;
    auto layer = kvo::sdktest::littleEndianLayer();
    Peer peer(Peer::Kind::Tcp, layer, 171);
    FakeHost host(layer);
    host.pipeFactory = [&] { return peer.makePipe(); };
    DeviceLink link(host.device(), host);
    link.start(0);
    ASSERT_TRUE(waitFor([&] { return link.isConnected(); }));
    EXPECT_TRUE(link.openPipe()) << "the polling thread owns the open pipes";
    link.closePipe();
    ASSERT_TRUE(waitFor([&] { return link.counters().connects >= 2 && link.isConnected(); }));
    EXPECT_TRUE(kvo::sdktest::exchangeTag(host.device(), *layer, "again"));
    EXPECT_TRUE(host.errors().empty()) << "a deliberate reconnect is no error";
}

// A setup dialog edits the connection, stops communication and opens the
// pipe to test the edited one: the pipe is made from the configuration as
// it is then, not the one communication last ran over.
TEST(DeviceLinkTransactions, OpeningThePipeWhileStoppedFollowsTheEditedConfiguration) {
    kvo::sdktest::SocketsStarted sockets;
    auto layer = kvo::sdktest::littleEndianLayer();
    Peer first(Peer::Kind::Tcp, layer, 146);
    Peer second(Peer::Kind::Tcp, layer, 147);
    FakeHost host(layer);
    std::atomic<Peer*> configured{&first};
    host.pipeFactory = [&] { return configured.load()->makePipe(); };
    DeviceLink link(host.device(), host);
    link.start(0);
    ASSERT_TRUE(waitFor([&] { return link.isConnected(); }));
    link.stop();

    configured = &second;
    ASSERT_TRUE(link.openPipe());
    EXPECT_TRUE(kvo::sdktest::exchangeTag(host.device(), *layer, "edited"));
    link.closePipe();
    EXPECT_EQ(second.endpoint().faults().counters().sessions, 1u) << "the test reached the edited address";
    EXPECT_EQ(first.endpoint().faults().counters().sessions, 1u) << "only communication's own connection";
}

TEST(DeviceLinkTransactions, BeginExchangeKeepsOtherThreadsOut) {
    kvo::sdktest::SocketsStarted sockets;
    auto layer = kvo::sdktest::textLineLayer();
    Peer peer(Peer::Kind::Tcp, layer, 170);
    FakeHost host(layer);
    host.poller->exchange = false;
    host.pipeFactory = [&] { return peer.makePipe(); };
    DeviceLink link(host.device(), host);
    link.start(0);
    ASSERT_TRUE(waitFor([&] { return link.isConnected(); }));

    std::atomic<bool> otherDone{false};
    link.beginExchange();
    std::thread other([&] {
        EXPECT_TRUE(kvo::sdktest::exchangeTag(host.device(), *layer, "other"));
        otherDone = true;
    });
    ASSERT_TRUE(kvo::sdktest::exchangeTag(host.device(), *layer, "first"));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(otherDone) << "the sequence owns the device";
    ASSERT_TRUE(kvo::sdktest::exchangeTag(host.device(), *layer, "second"));
    link.endExchange();
    other.join();
    EXPECT_TRUE(otherDone);
}

}  // namespace
