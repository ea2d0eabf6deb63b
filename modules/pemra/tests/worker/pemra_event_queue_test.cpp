// The collector events between the worker's decision and the collector: they
// leave in the order queued, each when due; one the collector refuses leaves
// too but reaches the station as an instrument error; and the gradient flow
// that sets the dead-volume delay.
#include <gtest/gtest.h>

#include <vector>

#include "Pemra_FRCEvents.h"
#include "PemraProtocol.h"
#include "pemra_sim_link.h"

namespace {

using namespace pemra_worker_test;
using kvo::sim::pemra::Action;

TEST(PemraEventQueue, EventsLeaveInQueueOrderEachWhenDue) {
    CPemra_FRCEventQueue queue;
    // The delay shrank between them: the second is due first but waits.
    queue.Append({1.5, FRCEvent::EventCollect, 3});
    queue.Append({1.2, FRCEvent::EventTube, 4});
    queue.Append({2.0, FRCEvent::EventWaste, 4});
    std::vector<int> sent;
    auto send = [&](const FRCEvent& e) {
        sent.push_back(e.kind);
        return true;
    };
    EXPECT_EQ(queue.SendDue(1.3, send, nullptr), 3);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(queue.SendDue(1.5, send, nullptr), 1);
    EXPECT_EQ(sent, (std::vector<int>{FRCEvent::EventCollect, FRCEvent::EventTube}));
    EXPECT_EQ(queue.SendDue(9.0, send, nullptr), 0);
    EXPECT_EQ(sent.back(), FRCEvent::EventWaste);
}

TEST(PemraEventQueue, RefusedEventLeavesTheQueueAndIsHandedToTheFailureSink) {
    CPemra_FRCEventQueue queue;
    queue.Append({0.1, FRCEvent::EventCollect, 1});
    queue.Append({0.2, FRCEvent::EventTube, 2});
    std::vector<FRCEvent> failed;
    const int left = queue.SendDue(
        1.0, [](const FRCEvent& e) { return e.kind != FRCEvent::EventTube; },
        [&](const FRCEvent& e) { failed.push_back(e); });
    EXPECT_EQ(left, 0);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].kind, FRCEvent::EventTube);
    EXPECT_EQ(failed[0].tube, 2);
}

// Events held while the collector was away: once it is back, each event
// that opens a part (a collect, or a tube change carrying a part on) whose
// part a later due event ended is taken out and told; the rest go in order.
TEST(PemraEventQueue, APartEndedWhileHeldIsToldNotSentLate) {
    using E = FRCEvent;
    const struct {
        const char* name;
        std::vector<FRCEvent> queued;
        double backAt;
        std::vector<int> closedPortions;  // told, in order
        std::vector<int> sentKinds;
    } cases[] = {
        {"collect and waste both due",
         {{1.0, E::EventCollect, 1, 1}, {2.0, E::EventWaste, 1, 1}, {2.0, E::EventTube, 2, -1}},
         3.0, {1}, {E::EventWaste, E::EventTube}},
        {"the window still open",
         {{1.0, E::EventCollect, 1, 1}, {4.0, E::EventWaste, 1, 1}},
         3.0, {}, {E::EventCollect}},
        {"tube-full moves: each part ended by the next one's move",
         {{1.0, E::EventCollect, 1, 1}, {2.0, E::EventTube, 2, 2}, {3.0, E::EventTube, 3, 3},
          {6.0, E::EventWaste, 3, 3}},
         3.5, {1, 2}, {E::EventTube}},
        {"tube-full moves, the last part ended by its waste",
         {{1.0, E::EventCollect, 1, 1}, {2.0, E::EventTube, 2, 2}, {3.0, E::EventWaste, 2, 2},
          {3.0, E::EventTube, 3, -1}},
         3.5, {1, 2}, {E::EventWaste, E::EventTube}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPemra_FRCEventQueue queue;
        for (const FRCEvent& e : c.queued) queue.Append(e);
        std::vector<int> sent, closed;
        auto send = [&](const FRCEvent& e) {
            sent.push_back(e.kind);
            return true;
        };
        auto tell = [&](const FRCEvent& e) { closed.push_back(e.portion); };
        queue.DropClosedWindows(c.backAt, tell);
        queue.SendDue(c.backAt, send, nullptr);
        EXPECT_EQ(closed, c.closedPortions);
        EXPECT_EQ(sent, c.sentKinds);
    }
}

// A send that finds the collector gone holds its event, and the first send
// once it is back takes out the parts whose window closed in the same step
// (no other sender comes between); a collector that was never away but got
// a collect only after its window (the commands before it took the time)
// has it taken out as well: no valve opens for a part that is over.
TEST(PemraEventQueue, NoCollectGoesOnceItsWindowClosed) {
    CPemra_FRCEventQueue queue;
    queue.Append({1.0, FRCEvent::EventCollect, 1, 1});
    queue.Append({2.0, FRCEvent::EventWaste, 1, 1});
    std::vector<int> sent, closed;
    auto tell = [&](const FRCEvent& e) { closed.push_back(e.portion); };
    bool away = false;
    // The collect fails as the collector goes: it stays first.
    EXPECT_EQ(queue.SendDue(
                  1.5,
                  [&](const FRCEvent& e) {
                      away = true;
                      sent.push_back(e.kind);
                      return false;
                  },
                  nullptr, [&] { return away; }, tell),
              2);
    away = false;
    auto send = [&](const FRCEvent& e) {
        sent.push_back(e.kind);
        return true;
    };
    EXPECT_EQ(queue.SendDue(3.0, send, nullptr, [&] { return away; }, tell), 0);
    EXPECT_EQ(closed, std::vector<int>{1});
    EXPECT_EQ(sent, (std::vector<int>{FRCEvent::EventCollect, FRCEvent::EventWaste}));

    CPemra_FRCEventQueue late;
    late.Append({1.0, FRCEvent::EventCollect, 1, 1});
    late.Append({2.0, FRCEvent::EventWaste, 1, 1});
    late.Append({2.0, FRCEvent::EventCollect, 2, 2});
    late.Append({4.0, FRCEvent::EventWaste, 2, 2});
    closed.clear();
    sent.clear();
    EXPECT_EQ(late.SendDue(3.0, send, nullptr, [] { return false; }, tell), 1);
    EXPECT_EQ(closed, std::vector<int>{1});
    EXPECT_EQ(sent, (std::vector<int>{FRCEvent::EventWaste, FRCEvent::EventCollect}));
}

// After a hold the queue asks whether the collector answers again before it
// sends anything: not heard, the hold goes on and nothing is sent; heard,
// a collect that went out unanswered is sent again unless the collector
// carried it out.
TEST(PemraEventQueue, AHoldEndsOnlyWhenTheCollectorIsHeard) {
    using Q = CPemra_FRCEventQueue;
    for (const int verdict : {Q::NotHeard, Q::Heard, Q::CarriedOut}) {
        SCOPED_TRACE(verdict);
        Q queue;
        queue.Append({1.0, FRCEvent::EventCollect, 1, 1});
        queue.Append({3.0, FRCEvent::EventWaste, 1, 1});
        bool away = false;
        queue.SendDue(
            1.0,
            [&](const FRCEvent&) {
                away = true;
                return false;
            },
            nullptr, [&] { return away; });
        away = false;
        std::vector<int> sent;
        const FRCEvent* asked = nullptr;
        FRCEvent askedCopy;
        const int left = queue.SendDue(
            1.5,
            [&](const FRCEvent& e) {
                sent.push_back(e.kind);
                return true;
            },
            nullptr, [&] { return away; }, nullptr,
            [&](const FRCEvent* e) {
                asked = e;
                if (e) askedCopy = *e;
                return verdict;
            });
        ASSERT_NE(asked, nullptr);
        EXPECT_EQ(askedCopy.kind, FRCEvent::EventCollect);
        EXPECT_EQ(left, verdict == Q::NotHeard ? 2 : 1);
        EXPECT_EQ(sent, verdict == Q::Heard ? std::vector<int>{FRCEvent::EventCollect} : std::vector<int>{});
    }
}

TEST(PemraGradientFlow, FlowAtRunTimes) {
    const PemraGradientPoint table[] = {{1.0, 1.0}, {3.0, 2.0}, {3.0, 4.0}, {5.0, 4.0}};
    struct Case {
        double t, flow;
    } cases[] = {{0.5, 0.0}, {1.0, 1.0}, {2.0, 1.5}, {3.0, 4.0}, {4.0, 4.0}, {5.0, 4.0}, {6.0, 4.0}};
    for (const Case& c : cases) {
        double flow = -1;
        ASSERT_TRUE(PemraGradientFlowAt(table, 4, c.t, flow)) << c.t;
        EXPECT_DOUBLE_EQ(flow, c.flow) << "t=" << c.t;
    }
    double flow = 7.0;
    EXPECT_FALSE(PemraGradientFlowAt(table, 0, 1.0, flow));
    EXPECT_EQ(flow, 7.0);
}

class PemraEventsAtSimulator : public ::testing::Test {
protected:
    PemraEventsAtSimulator() : m_Scope(m_Module.State()) { m_Module.Device()->SetErrorSink(&m_Sink, 0); }
    ~PemraEventsAtSimulator() override { m_Module.Device()->SetErrorSink(nullptr, 0); }

    int SendAll(double now) {
        CPemraProtocol protocol(m_Module.Device());
        return m_Queue.SendDue(
            now, [&](const FRCEvent& e) { return PemraSendEvent(protocol, e); },
            [&](const FRCEvent& e) { PemraReportEventFailure(m_Module.Device(), e); });
    }

    SimLinkedModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
    RecordingErrorSink m_Sink;
    CPemra_FRCEventQueue m_Queue;
};

TEST_F(PemraEventsAtSimulator, EachEventKindBecomesItsCollectorAction) {
    m_Queue.Append({0.1, FRCEvent::EventTube, 5});
    m_Queue.Append({0.2, FRCEvent::EventCollect, 5});
    m_Queue.Append({0.3, FRCEvent::EventWaste, 5});
    m_Queue.Append({0.4, FRCEvent::EventTube, 6});
    EXPECT_EQ(SendAll(1.0), 0);
    const std::vector<Action> actions = m_Module.Actions();
    ASSERT_EQ(actions.size(), 4u);
    EXPECT_EQ(actions[0].kind, Action::Kind::Move);
    EXPECT_EQ(actions[0].tube, 5);
    EXPECT_EQ(actions[1].kind, Action::Kind::Valve);
    EXPECT_TRUE(actions[1].collect);
    EXPECT_EQ(actions[2].kind, Action::Kind::Valve);
    EXPECT_FALSE(actions[2].collect);
    EXPECT_EQ(actions[3].kind, Action::Kind::Move);
    EXPECT_EQ(actions[3].tube, 6);
    EXPECT_TRUE(m_Sink.Errors().empty());
}

TEST_F(PemraEventsAtSimulator, RefusedValveAndTubeCommandsReachTheStationsErrorReport) {
    m_Module.SetInstrumentError(true);
    m_Queue.Append({0.2, FRCEvent::EventCollect, 5});
    m_Queue.Append({0.4, FRCEvent::EventTube, 6});
    EXPECT_EQ(SendAll(1.0), 0);
    EXPECT_TRUE(m_Module.Actions().empty());
    const std::vector<ErrorEvent> errors = m_Sink.Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].code, PEMRA_CMD_SET_VALVE);
    EXPECT_NE(errors[0].text.Find(L"collect"), -1);
    EXPECT_EQ(errors[1].code, PEMRA_CMD_MOVE_TO_TUBE);
    EXPECT_NE(errors[1].text.Find(L"tube 6"), -1);
}

}  // namespace
