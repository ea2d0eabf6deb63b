// The pump layer under several threads: the solvent-order index taken by
// racing callers, the state's flow and pressure written by the poll while
// others copy it, and pool methods binding to one device's gradient at once.
#include <thread>

#include "lcpump_fixture.h"

namespace lcpumptest {
namespace {

TEST(LCPumpThreads, OnlyOneOfTwoRacingSolventOrdersIsTaken) {
    for (int round = 0; round < 200; ++round) {
        CLCPumpTestMethod method;
        bool first = false, second = false;
        std::thread a([&] { first = method.SyncSolventOrderIndex(1); });
        std::thread b([&] { second = method.SyncSolventOrderIndex(2); });
        a.join();
        b.join();
        ASSERT_NE(first, second) << "round " << round;
        EXPECT_EQ(method.GetSolventOrderIndex(), first ? 1 : 2);
    }
}

TEST(LCPumpThreads, ACopyOfTheStateSeesTheFourValuesOfOnePoll) {
    CLCState state;
    std::atomic<bool> done{false};
    // The poll writes pairs whose pressure is twice the flow, the flags
    // telling whether the pair is odd.
    std::thread poll([&] {
        for (int i = 1; i <= 20000; ++i) {
            const bool odd = (i % 2) != 0;
            state.SetFlowAndPressure(i, odd, 2.0 * i, odd);
        }
        done = true;
    });
    int torn = 0;
    int copies = 0;
    while (!done.load() || copies == 0) {
        CLCState copy;
        copy.CopyFrom(state);
        const double flow = copy.GetFlow();
        if (copy.GetPressure() != 2.0 * flow) ++torn;
        if (flow != 0.0 && copy.IsFlowReal() != ((static_cast<long>(flow) % 2) != 0)) ++torn;
        if (copy.IsFlowReal() != copy.IsPressureReal()) ++torn;
        ++copies;
    }
    poll.join();
    EXPECT_EQ(torn, 0) << "of " << copies << " copies";
}

TEST(LCPumpThreads, MethodsBindingFromSeveralThreadsShareOneGradient) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    constexpr int kThreads = 3;
    CLCPumpTestMethod methods[kThreads];
    CountingLC* pumps[kThreads];
    for (int i = 0; i < kThreads; ++i) {
        methods[i].SetDefault();
        pumps[i] = module.pump(1, i);
        ASSERT_NE(pumps[i], nullptr);
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            for (int n = 0; n < 100; ++n) {
                EXPECT_TRUE(methods[i].AttachToDevice(CLCSubDevice::kGradientSlot, pumps[i]));
                EXPECT_EQ(methods[i].GetSolventIndex(), i);
                EXPECT_TRUE(methods[i].AttachToDevice(-1, nullptr));
            }
            EXPECT_TRUE(methods[i].AttachToDevice(CLCSubDevice::kGradientSlot, pumps[i]));
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(methods[0].GetGradient(), methods[1].GetGradient());
    EXPECT_EQ(methods[1].GetGradient(), methods[2].GetGradient());
    for (auto& m : methods) m.AttachToDevice(-1, nullptr);
}

}  // namespace
}  // namespace lcpumptest

namespace lcpumptest {
namespace {

// The poll thread writes the flow and tells the channel's windows; the
// monitor, pumping its messages on this thread, ends on the last flow.
TEST(LCPumpThreads, APollThreadsNoticesLeaveTheMonitorOnTheLastFlow) {
    LCPumpModule module;
    ASSERT_NE(module.addDevice(1), nullptr);
    frametest::Hosted<CLCPumpTestMonitor> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(host.control->ConnectDevice(1, 0), S_OK);
    CountingLC* pump = module.pump(1, 0);
    auto* state = dynamic_cast<CLCState*>(pump->GetState());
    ASSERT_NE(state, nullptr);
    std::atomic<bool> done{false};
    std::thread poll([&] {
        for (int i = 1; i <= 400; ++i) {
            state->SetFlowAndPressure(i / 100.0, true, i / 10.0, true);
            pump->NotifyStateChanged();
        }
        done = true;
    });
    while (!done) kvo::user::drive::pump();
    poll.join();
    kvo::user::drive::pump();
    EXPECT_EQ(kvo::user::drive::text(kvo::user::drive::findById(host.window(), IDC_LCPUMP_FLOW)), L"4.000 ml/min");
}

}  // namespace
}  // namespace lcpumptest
