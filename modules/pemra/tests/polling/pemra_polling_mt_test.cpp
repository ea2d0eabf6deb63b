// The end of the rack seen by the status poll: once the worker has used the
// last tube during a run whose method shuts down after it, every poll
// reports it and the poll's state shows it; once the run is over the
// reports stop. The station itself hears it once, when the worker uses the
// last tube.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "Pemra_FRC.h"
#include "Pemra_FRCProtocol.h"

#include "PemraProtocol.h"
#include "PemraReportProtocol.h"
#include "PemraRacks.h"
#include "kvo/sdk/messages.h"
#include "pemra_sim_link.h"
#include "pemra_test_collector.h"
#include "pemra_texts.h"
#include "wait_for.h"

namespace {

using namespace std::chrono_literals;

using pemra_worker_test::PemraTestCollector;

// The end-of-rack messages of one kind: the poll's subdevice events, or the
// station-visible device error of the worker.
size_t RackEndReports(const kvo::sdk::MessageCapture& log,
                      kvo::sdk::MessageKind kind = kvo::sdk::MessageKind::SubDeviceEvent) {
    const auto messages = log.messages();
    return static_cast<size_t>(std::count_if(messages.begin(), messages.end(), [kind](const auto& m) {
        return m.code == IDS_PEMRA_REMARK_END_OF_RACK && m.kind == kind;
    }));
}

TEST(PemraPollingRackEnd, EveryPollReportsTheEndOfTheRackWhileTheRunLasts) {
    pemra_worker_test::SimLinkedModule module;
    AFX_MAINTAIN_STATE2 scope(module.State());
    PemraTestCollector collector;
    collector.Init(module.Device());
    CPemra_FRCMethod& method = collector.m_Method;
    method.m_nRackAIndex = PEMRA_RACK_RK8;
    method.m_nRackBIndex = PEMRA_RACK_RK8;
    method.m_dFlowRate = 1.0;
    method.m_dDeadVolume = 0.0;
    method.m_nStartTube = 1;
    method.m_nLastTube = 1;
    method.m_nResetAt = 0;
    method.m_nAfterLast = 1;
    FCTableRow row;
    row.StartTime = 0.5;
    row.StopTime = 1.0;
    row.Condition = CPemra_FRCCondition::COLLECT_ALL;
    row.FracVolume = 50.0;
    method.m_FCTable = {row};
    CPemra_FRCProtocol protocol(&collector);
    kvo::sdk::MessageCapture log;

    collector.OnRunStart();
    protocol.PollStatus(true);
    EXPECT_EQ(RackEndReports(log), 0u);
    collector.SetMinutes(0.5);
    ASSERT_TRUE(kvo::test::waitFor([&] { return collector.IsCollecting(); }, 3000ms));
    collector.SetMinutes(1.0);
    ASSERT_TRUE(kvo::test::waitFor([&] { return collector.IsEndOfRack(); }, 3000ms));
    protocol.PollStatus(true);
    protocol.PollStatus(true);
    EXPECT_EQ(RackEndReports(log), 2u);
    EXPECT_TRUE(collector.m_State.IsEndOfRack());
    // The station heard it once, when the worker used the last tube, naming it
    // (the worker raises the flag first, so that it reports only once).
    ASSERT_TRUE(kvo::test::waitFor(
        [&] { return RackEndReports(log, kvo::sdk::MessageKind::DeviceError) > 0; }, 3000ms));
    ASSERT_EQ(RackEndReports(log, kvo::sdk::MessageKind::DeviceError), 1u);
    for (const auto& m : log.messages())
        if (m.kind == kvo::sdk::MessageKind::DeviceError && m.code == IDS_PEMRA_REMARK_END_OF_RACK) {
            EXPECT_EQ(m.text, L"End of rack reached (tube 1)");
            EXPECT_EQ(m.severity, PEMRA_SEVERITY_WARNING);
        }

    collector.OnRunEnd();  // nothing waits: the run is over
    protocol.PollStatus(true);
    EXPECT_EQ(RackEndReports(log), 2u);
    EXPECT_EQ(module.Actions().back().kind, kvo::sim::pemra::Action::Kind::Stop);
}

TEST(PemraConnection, VialChecksAndReportsRunWhileAConnectionRewritesTheRacks) {
    // The runtime connects on its polling thread while the station checks
    // vials and reports on its own.
    pemra_worker_test::SimLinkedModule module;
    AFX_MAINTAIN_STATE2 scope(module.State());
    PemraTestCollector collector;
    collector.Init(module.Device());
    ASSERT_TRUE(CPemraProtocol(module.Device()).Connect(nullptr));
    std::atomic<bool> done{false};
    std::atomic<int> connected{0};
    std::thread connection([&] {
        AFX_MAINTAIN_STATE2 threadScope(module.State());
        for (int i = 0; i < 10; ++i)
            if (CPemraProtocol(module.Device()).Connect(nullptr)) ++connected;
        done = true;
    });
    int checks = 0;
    while (!done || checks == 0) {
        CString errors;
        EXPECT_TRUE(collector.CheckVial(1, errors)) << CStringA(errors).GetString();
        InfoItemList info;
        EXPECT_TRUE(CPemraReportProtocol(module.Device()).FillDeviceInfo(info));
        ++checks;
    }
    connection.join();
    EXPECT_EQ(connected.load(), 10);
}

}  // namespace
