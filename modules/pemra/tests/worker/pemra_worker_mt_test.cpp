// The collection worker's thread and the event sending under threads: a stop
// waits for a worker whose command still waits for the collector, a worker
// is never started twice, and the worker and the station's method-length
// poll sending at once send each event exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PemraProtocol.h"
#include "Pemra_FRCEvents.h"
#include "Pemra_FRCWorker.h"
#include "pemra_sim_link.h"
#include "wait_for.h"

namespace {

using namespace pemra_worker_test;
using kvo::sim::pemra::Action;
using namespace std::chrono_literals;

TEST(PemraWorkerThread, StopWaitsForACycleStillInACommand) {
    SimLinkedModule module;
    AFX_MAINTAIN_STATE2 scope(module.State());
    // The collector stays busy for the whole busy wait of the move.
    std::atomic<bool> inCommand{false}, cycleEnded{false}, lastRan{false};
    CPemra_FRCWorker worker;
    ASSERT_TRUE(worker.Start(
        [&] {
            if (cycleEnded.load()) return;
            inCommand.store(true);
            CPemraProtocol protocol(module.Device());
            // Two moves back to back: the second waits while the first keeps
            // the collector busy.
            protocol.MoveToTube(3);
            protocol.MoveToTube(4);
            cycleEnded.store(true);
        },
        [&] { lastRan.store(cycleEnded.load()); }));
    EXPECT_FALSE(worker.Start([] {}, [] {}));  // one worker at a time
    ASSERT_TRUE(kvo::test::waitFor([&] { return inCommand.load(); }, 2000ms));
    worker.Stop();
    // Stop came back only after the cycle and the last step were done.
    EXPECT_TRUE(cycleEnded.load());
    EXPECT_TRUE(lastRan.load());
    EXPECT_FALSE(worker.IsRunning());
    const std::vector<Action> actions = module.Actions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1].tube, 4);
    // A new run gets a new worker.
    std::atomic<int> cycles{0};
    ASSERT_TRUE(worker.Start([&] { ++cycles; }, nullptr));
    EXPECT_TRUE(kvo::test::waitFor([&] { return cycles.load() >= 2; }, 2000ms));
}

TEST(PemraWorkerThread, DestroyingARunningWorkerJoinsIt) {
    std::atomic<int> cycles{0};
    std::atomic<bool> lastRan{false};
    {
        CPemra_FRCWorker worker;
        ASSERT_TRUE(worker.Start([&] { ++cycles; }, [&] { lastRan.store(true); }));
        ASSERT_TRUE(kvo::test::waitFor([&] { return cycles.load() >= 1; }, 2000ms));
    }
    EXPECT_TRUE(lastRan.load());
    const int after = cycles.load();
    std::this_thread::sleep_for(60ms);  // a joined worker cycles no more
    EXPECT_EQ(cycles.load(), after);
}

TEST(PemraEventSending, TwoSendersSendEachEventOnce) {
    CPemra_FRCEventQueue queue;
    constexpr int kEvents = 400;
    for (int i = 0; i < kEvents; ++i) queue.Append({0.0, FRCEvent::EventTube, i + 1});
    std::vector<std::atomic<int>> sends(kEvents);
    std::atomic<bool> go{false};
    auto sender = [&] {
        while (!go.load()) std::this_thread::yield();
        while (queue.SendDue(1.0,
                             [&](const FRCEvent& e) {
                                 ++sends[e.tube - 1];
                                 std::this_thread::yield();
                                 return true;
                             },
                             nullptr) > 0) {
        }
    };
    std::thread worker(sender), poll(sender);
    go.store(true);
    worker.join();
    poll.join();
    for (int i = 0; i < kEvents; ++i) ASSERT_EQ(sends[i].load(), 1) << "event " << i;
}

// The collector is back after a hold: the worker and the station's poll both
// send at once. Whichever comes first takes the closed windows out in the
// same step as its sends, so neither sends a collect whose part ended while
// the collector was away; the part is told once, the waste sent once.
TEST(PemraEventSending, AfterAHoldNoSenderSendsAPartWhoseWindowClosed) {
    for (int round = 0; round < 200; ++round) {
        CPemra_FRCEventQueue queue;
        queue.Append({1.0, FRCEvent::EventCollect, 1, 1});
        queue.Append({2.0, FRCEvent::EventWaste, 1, 1});
        queue.Append({2.0, FRCEvent::EventTube, 2, -1});
        queue.SendDue(3.0, [](const FRCEvent&) { return true; }, nullptr, [] { return true; });
        std::atomic<int> collects{0}, wastes{0}, told{0};
        std::atomic<bool> go{false};
        auto sender = [&] {
            while (!go.load()) std::this_thread::yield();
            queue.SendDue(
                3.0,
                [&](const FRCEvent& e) {
                    if (e.kind == FRCEvent::EventCollect) ++collects;
                    if (e.kind == FRCEvent::EventWaste) ++wastes;
                    return true;
                },
                nullptr, [] { return false; }, [&](const FRCEvent&) { ++told; });
        };
        std::thread worker(sender), poll(sender);
        go.store(true);
        worker.join();
        poll.join();
        ASSERT_EQ(collects.load(), 0) << "round " << round;
        ASSERT_EQ(told.load(), 1) << "round " << round;
        ASSERT_EQ(wastes.load(), 1) << "round " << round;
    }
}

// A line that held the first try of a move back delivers it late: the
// collector takes it and refuses the second try while it moves. That refusal
// is no answer to the move; a third try, once the collector is ready, is.
TEST(PemraEventSending, ARefusalAfterALostReplyIsTriedOnceMore) {
    SimLinkedModule module;
    AFX_MAINTAIN_STATE2 scope(module.State());
    module.SetOption("refuse", "move");
    module.SetOption("refuse-every", "1000");  // only the first move that reaches it
    const auto answer = module.Peer().forward;
    bool held = false;
    module.Peer().forward = [&](const pemra_wire::Bytes& request) {
        if (!held && kvo::sim::ulvo::frameCode(request) == PEMRA_CMD_MOVE_TO_TUBE) {
            held = true;
            return pemra_wire::Bytes{};
        }
        return answer(request);
    };
    CPemraProtocol protocol(module.Device());
    EXPECT_TRUE(PemraSendEvent(protocol, {0.0, FRCEvent::EventTube, 3}));
    const std::vector<Action> actions = module.Actions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].tube, 3);

    // Refused twice with every reply there: given up, as before.
    module.SetOption("refuse-every", "1");
    EXPECT_FALSE(PemraSendEvent(protocol, {0.0, FRCEvent::EventTube, 4}));
    EXPECT_EQ(module.Actions().size(), 1u);
}

TEST(PemraEventSending, WorkerAndPollAgainstTheSimulatorMoveToEveryTubeOnceInOrder) {
    SimLinkedModule module;
    AFX_MAINTAIN_STATE2 scope(module.State());
    CPemra_FRCEventQueue queue;
    for (int tube = 1; tube <= 6; ++tube) queue.Append({0.0, FRCEvent::EventTube, tube});
    auto sendAll = [&] {
        CPemraProtocol protocol(module.Device());
        queue.SendDue(1.0, [&](const FRCEvent& e) { return PemraSendEvent(protocol, e); }, nullptr);
    };
    std::thread poll(sendAll);
    sendAll();
    poll.join();
    const std::vector<Action> actions = module.Actions();
    ASSERT_EQ(actions.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(actions[i].tube, i + 1);
}

}  // namespace
