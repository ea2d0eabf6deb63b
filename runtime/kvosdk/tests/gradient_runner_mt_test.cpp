// The gradient runner on its own thread, over a run clock the test sets:
// set points follow the table, applies come on a real move or after a
// second with a small change pending, at once when the protocol was in use,
// never two at once, and the runner stops at run end and abort and before
// its channels go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "kvo/base/threads.h"
#include "wait_for.h"
#include "support/kinds_fixture.h"

using namespace kvo::sdk::test;
using namespace std::chrono_literals;

namespace {


bool runnerNamed() {
    for (const auto& t : kvo::base::runningNamedThreads())
        if (t.name == L"GradientRunner") return true;
    return false;
}

class GradientRunner : public ::testing::Test {
protected:
    GradientRunner() : scope(&module.state) {
        master = module.pump(0);
        second = module.pump(1);
        EXPECT_TRUE(master->GetGradient()->SetRows({row(0, 1.0, 100, 0), row(10, 2.0, 0, 100)}));
        master->SetRunnerPeriod(5);
    }

    size_t applyCount() const { return master->recorder()->applies().size(); }
    RecordingLCProtocol::Apply lastApply() const { return master->recorder()->applies().back(); }
    bool lastApplyIs(double a, double b) const {
        const auto applies = master->recorder()->applies();
        return !applies.empty() && std::abs(applies.back().flows[0] - a) < 1e-9 &&
               std::abs(applies.back().flows[1] - b) < 1e-9;
    }

    KindsModule module;
    AFX_MAINTAIN_STATE2 scope;
    TestLC* master = nullptr;
    TestLC* second = nullptr;
};

TEST_F(GradientRunner, SetPointsFollowTheTableOverTheRunClock) {
    ASSERT_TRUE(module.device->Start(master, CONTROL_RUN_START));
    EXPECT_TRUE(master->IsGradientRunning());
    EXPECT_FALSE(second->IsGradientRunning());
    EXPECT_TRUE(runnerNamed());
    EXPECT_TRUE(kvo::test::waitFor([&] { return lastApplyIs(1.0, 0.0); }, 2000ms));

    master->m_dClock = 5.0;  // total 1.5, 50/50
    EXPECT_TRUE(kvo::test::waitFor([&] { return lastApplyIs(0.75, 0.75); }, 2000ms));
    master->m_dClock = 50.0;  // past the last row: held
    EXPECT_TRUE(kvo::test::waitFor([&] { return lastApplyIs(0.0, 2.0); }, 2000ms));
    EXPECT_DOUBLE_EQ(second->GetSetFlow(), 2.0);
    for (const auto& a : master->recorder()->applies()) EXPECT_TRUE(a.master);

    ASSERT_TRUE(module.device->Start(master, CONTROL_RUN_END));
    EXPECT_FALSE(master->IsGradientRunning());
    EXPECT_FALSE(runnerNamed());
    const size_t applies = applyCount();
    master->m_dClock = 0.0;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(applyCount(), applies);           // held: no more applies
    EXPECT_DOUBLE_EQ(second->GetSetFlow(), 2.0);  // the last set point stays
    EXPECT_TRUE(master->recorder()->stops().empty());
}

TEST_F(GradientRunner, ASmallChangeWaitsUpToASecond) {
    ASSERT_TRUE(module.device->Start(master, CONTROL_RUN_START));
    ASSERT_TRUE(kvo::test::waitFor([&] { return lastApplyIs(1.0, 0.0); }, 2000ms));
    const size_t before = applyCount();
    // 0.002 min moves the total by 0.0002 ml/min, below the threshold; B's
    // share (0.02 %) rounds away, so A takes all of it.
    master->m_dClock = 0.002;
    EXPECT_TRUE(kvo::test::waitFor([&] { return master->GetSetFlow() > 1.0; }, 2000ms));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(applyCount(), before);
    EXPECT_TRUE(kvo::test::waitFor([&] { return applyCount() > before; }, 1500ms));
    EXPECT_NEAR(lastApply().flows[0], 1.0002, 1e-9);
    EXPECT_DOUBLE_EQ(lastApply().flows[1], 0.0);
    module.device->Start(master, CONTROL_RUN_STOP);
}

// The pump did not take the held set point (its link was down): the runner
// sends it again within the pending second, not never.
TEST_F(GradientRunner, AFailedApplyIsSentAgain) {
    master->recorder()->m_nFailApplies = 1;
    master->m_dClock = 50.0;  // held at the last row from the start
    ASSERT_TRUE(module.device->Start(master, CONTROL_RUN_START));
    EXPECT_TRUE(kvo::test::waitFor([&] { return lastApplyIs(0.0, 2.0); }, 2500ms));
    EXPECT_EQ(master->recorder()->m_nFailApplies.load(), 0);
    module.device->Start(master, CONTROL_RUN_STOP);
}

// A pump connected again in the run (it may have restarted with no flow)
// gets the run's flow and composition at once from the master; one it did
// not take is told and the runner sends it again.
TEST_F(GradientRunner, APumpConnectedAgainInTheRunGetsTheRunsFlowAgain) {
    ASSERT_TRUE(module.device->Start(master, CONTROL_RUN_START));
    master->m_dClock = 5.0;
    ASSERT_TRUE(kvo::test::waitFor([&] { return lastApplyIs(0.75, 0.75); }, 2000ms));
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the pump refuses the flow" : "the pump takes the flow");
        const size_t before = applyCount();
        master->recorder()->m_nFailApplies = refused ? 1 : 0;
        const CSubDevice::Restored done = master->RestoreStateOnInstrument();
        EXPECT_TRUE(done.runResumed);
        EXPECT_EQ(done.runOk, !refused);
        if (!refused) {
            EXPECT_EQ(applyCount(), before + 1);
        }
        EXPECT_TRUE(kvo::test::waitFor([&] { return applyCount() > before && lastApplyIs(0.75, 0.75); }, 2500ms));
    }
    // The second channel's flow went with the master's.
    const size_t applies = applyCount();
    EXPECT_TRUE(second->RestoreStateOnInstrument().runOk);
    EXPECT_EQ(applyCount(), applies);
    module.device->Start(master, CONTROL_RUN_END);
}

// The status poll holds the protocol for most of each cycle, as on a slow
// line: an apply that meets it goes once the protocol is free, at the
// runner's next pass, so the pump follows the moving table at the runner's
// pace and not once a second. The master's flow alone moves (as on a pump of
// one channel): the master's is the flow an apply that did not go leaves
// unapplied. Counted in the runner's passes, whatever time they take.
TEST_F(GradientRunner, AnApplyThatMeetsThePollGoesWhenTheProtocolIsFree) {
    ASSERT_TRUE(master->GetGradient()->SetRows({row(0, 1.0, 100, 0), row(10, 2.0, 100, 0)}));
    ASSERT_TRUE(module.device->Start(master, CONTROL_RUN_START));
    ASSERT_TRUE(kvo::test::waitFor([&] { return applyCount() > 0; }, 2000ms));
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        const size_t before = applyCount();
        auto poll = master->UseProtocol();
        // The table moves by 0.01 ml/min while the poll holds the protocol:
        // the pass after the move tries the apply and meets it.
        master->m_dClock = 0.1 * i;
        const int moved = master->passes();
        ASSERT_TRUE(kvo::test::waitFor([&] { return master->passes() >= moved + 2; }, 2000ms));
        EXPECT_EQ(applyCount(), before) << "an apply went through the held protocol";
        const int freed = master->passes();
        poll.unlock();
        ASSERT_TRUE(kvo::test::waitFor([&] { return applyCount() > before; }, 3000ms));
        const auto applies = master->recorder()->applies();
        EXPECT_LE(applies[before].pass, freed + 2) << "the apply waited for the pending schedule";
        EXPECT_NEAR(applies[before].flows[0], 1.0 + 0.01 * i, 1e-9);
    }
    module.device->Start(master, CONTROL_RUN_END);
}

// With no protocol to apply through, the runner has nothing to wait for:
// it tries again at its period, not at the quick retry of an apply that
// met the protocol in use.
TEST_F(GradientRunner, AnApplyWithNothingToGoThroughWaitsForThePeriod) {
    struct Detached {
        TestLC* lc;
        ISubDeviceProtocol* protocol;
        ~Detached() { lc->GiveProtocol(protocol); }
    } detached{master, master->TakeProtocol()};
    ASSERT_NE(detached.protocol, nullptr);
    ASSERT_TRUE(master->StartGradient());
    // The table's flow is due at every pass and goes nowhere.
    ASSERT_TRUE(kvo::test::waitFor([&] { return master->passes() >= 3; }, 2000ms));
    master->SetRunnerPeriod(3600 * 1000);
    // One pass may have begun its wait at the period before.
    const int passes = master->passes();
    EXPECT_FALSE(kvo::test::waitFor([&] { return master->passes() > passes + 1; }, 500ms))
        << "the runner retries an apply with no protocol at once";
    master->StopGradient();
}

TEST_F(GradientRunner, AbortStopsTheRunnerAndTheFlow) {
    ASSERT_TRUE(module.device->Start(master, CONTROL_RUN_START));
    ASSERT_TRUE(kvo::test::waitFor([&] { return applyCount() > 0; }, 2000ms));
    ASSERT_TRUE(module.device->Start(master, CONTROL_RUN_ABORT));
    EXPECT_FALSE(master->IsGradientRunning());
    EXPECT_EQ(master->recorder()->stops(), std::vector<long>{2});
    EXPECT_TRUE(lastApplyIs(0.0, 0.0));
    const size_t applies = applyCount();
    master->m_dClock = 5.0;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(applyCount(), applies);
}

TEST_F(GradientRunner, OnlyOneApplyIsInFlight) {
    master->recorder()->m_nApplyDelayMs = 10;
    ASSERT_TRUE(module.device->Start(master, CONTROL_RUN_START));
    std::thread station([&] {
        AFX_MANAGE_STATE(&module.state);
        for (int i = 0; i < 20; ++i) {
            master->ApplySetPoints();
            master->m_dClock = 0.5 * i;  // keep the runner applying
        }
    });
    station.join();
    master->m_dClock = 9.9;  // 1.99 ml/min, 1 % A: the runner applies it
    ASSERT_TRUE(kvo::test::waitFor([&] { return lastApplyIs(0.0199, 1.9701); }, 2000ms));
    EXPECT_GE(applyCount(), 21u);
    module.device->Start(master, CONTROL_RUN_END);
    EXPECT_EQ(master->recorder()->maxInFlight(), 1);
}

TEST_F(GradientRunner, DeletingTheRunningDeviceJoinsTheRunnerFirst) {
    master->recorder()->m_nApplyDelayMs = 2;
    ASSERT_TRUE(module.device->Start(master, CONTROL_RUN_START));
    ASSERT_TRUE(kvo::test::waitFor([&] { return applyCount() > 0; }, 2000ms));
    master->m_dClock = 3.0;
    DeleteDevice(1L);
    module.device = nullptr;
    EXPECT_FALSE(runnerNamed());
}

TEST_F(GradientRunner, AChannelRemovedUnderTheDeviceLockLeavesTheRunnerToTheRest) {
    ASSERT_TRUE(module.device->Start(master, CONTROL_RUN_START));
    ASSERT_TRUE(kvo::test::waitFor([&] { return applyCount() > 0; }, 2000ms));
    {
        // As a configuration change removes a surplus channel.
        CSingleLock lock(module.device->GetLock(), TRUE);
        module.device->m_SubDeviceSet.RemoveAt(1);
    }
    second = nullptr;
    master->m_dClock = 5.0;
    EXPECT_TRUE(kvo::test::waitFor(
        [&] {
            const auto applies = master->recorder()->applies();
            return !applies.empty() && applies.back().flows.size() == 1 &&
                   std::abs(applies.back().flows[0] - 0.75) < 1e-9;
        },
        2000ms));
    module.device->Start(master, CONTROL_RUN_END);
}

TEST_F(GradientRunner, ARunStartTwiceKeepsOneRunner) {
    ASSERT_TRUE(module.device->Start(master, CONTROL_RUN_START));
    ASSERT_TRUE(master->StartGradient());
    int runners = 0;
    for (const auto& t : kvo::base::runningNamedThreads()) runners += t.name == L"GradientRunner";
    EXPECT_EQ(runners, 1);
    master->StopGradient();
    master->StopGradient();  // idempotent
    EXPECT_FALSE(runnerNamed());
}

}  // namespace
