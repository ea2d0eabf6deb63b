// The Ulvo detector protocol against the bundled simulator over TCP on
// 127.0.3.130 (an ephemeral port): identification, the method, and the data
// path - every point of the instrument reaches the station at its place, the
// points the instrument dropped from its buffer as a gap of exactly their
// number - and recovery after a reply with a bad CRC or a wrong sequence
// number. The simulator runs on its own thread; the polls run on the test's.
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "UlvoCommonDetectorMethod.h"
#include "UlvoROConfig.h"
#include "UlvoReportProtocol.h"
#include "Ulvo_DetectorPoolMethod.h"
#include "Ulvo_DetectorProtocol.h"
#include "Ulvo_DetectorSpecificMethod.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/sim/ulvo_model.h"
#include "sockets_started.h"
#include "ulvo_detector_support.h"
#include "wait_for.h"

namespace {

using namespace ulvo_detector_test;
using namespace std::chrono_literals;

class UlvoDetectorSimTest : public ::testing::Test {
protected:
    static constexpr const char* kAddress = "127.0.3.130";

    void Start(kvo::sim::ulvo::Options options) {
        m_pSim = std::make_unique<kvo::sim::TcpEndpoint>(std::make_unique<kvo::sim::UlvoModel>(std::move(options)),
                                                        kAddress, 0);
        ASSERT_TRUE(m_Module.UseSimulator(127, 0, 3, 130, m_pSim->port()));
    }
    ~UlvoDetectorSimTest() override {
        if (m_pSim) m_pSim->stop();
    }
    void WithModel(const std::function<void(kvo::sim::UlvoModel&)>& fn) {
        m_pSim->withModel([&](kvo::sim::Model& m, kvo::sim::Session&) { fn(static_cast<kvo::sim::UlvoModel&>(m)); });
    }
    CUlvo_Detector& Detector() { return *m_Module.Detector(); }
    CUlvo_DetectorProtocol Protocol() { return CUlvo_DetectorProtocol(m_Module.Detector()); }
    // Sends the method at `rate` Hz with both lamps kept.
    void SendMethod(double rate) {
        CUlvoCommonDetectorMethod& common = *Detector().GetCommonMethod();
        common.m_dRate = rate;
        ASSERT_TRUE(Protocol().WriteMethodToInstrument(true, Detector().m_pMethod));
    }

    kvo::test::SocketsStarted m_Sockets;
    UlvoDetectorModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope{m_Module.State()};
    std::unique_ptr<kvo::sim::TcpEndpoint> m_pSim;
};

TEST_F(UlvoDetectorSimTest, IdentifiesAndDeliversEveryPointWithItsValue) {
    Start({});
    ASSERT_TRUE(Protocol().RefreshIdentification(true));
    EXPECT_STREQ(m_Module.RO()->GetSerialNumber().GetString(), L"SIM00001");
    EXPECT_EQ(m_Module.RO()->GetFWNumber(), 117);
    SendMethod(10.0);
    std::vector<double> data;
    ASSERT_TRUE(kvo::test::waitFor(
        [&] {
            EXPECT_EQ(Protocol().PollStatus(true), 2);
            const std::vector<double> more = m_Module.ReadStationData();
            data.insert(data.end(), more.begin(), more.end());
            return data.size() >= 12;
        },
        5000ms));
    // Point k of the instrument is taken at k / rate seconds at 254 nm; the
    // first block starts at point 0.
    for (size_t k = 0; k < data.size(); ++k)
        EXPECT_NEAR(data[k], kvo::sim::ulvo::pointValue(254.0, k / 10.0) * 1000.0, 1e-3) << k;
    EXPECT_EQ(Detector().m_nLostPoints.load(), 0u);
    EXPECT_TRUE(m_Module.Events().Calls("error").empty());
}

TEST_F(UlvoDetectorSimTest, PointsLostInTheInstrumentBecomeAGapOfTheirNumber) {
    kvo::sim::ulvo::Options options;
    options.bufferPoints = 20;
    Start(options);
    SendMethod(100.0);
    ASSERT_TRUE(Protocol().ReadData());
    std::vector<double> data = m_Module.ReadStationData();
    // The instrument overflows its buffer while nobody reads (it counts what
    // it took whenever it answers).
    std::uint64_t lost = 0;
    ASSERT_TRUE(kvo::test::waitFor(
        [&] {
            BYTE record[60];
            Protocol().ReadStatus(record, nullptr);
            WithModel([&](kvo::sim::UlvoModel& m) { lost = m.pointsLost(); });
            return lost >= 30;
        },
        5000ms));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Protocol().ReadData());
        const std::vector<double> more = m_Module.ReadStationData();
        data.insert(data.end(), more.begin(), more.end());
    }
    std::uint64_t taken = 0, buffered = 0;
    WithModel([&](kvo::sim::UlvoModel& m) {
        lost = m.pointsLost();
        taken = m.pointsTaken();
        buffered = m.pointsBuffered();
    });
    // Every point the instrument took has its place: read, or a gap.
    ASSERT_EQ(data.size() + buffered, taken);
    size_t gaps = 0;
    for (double value : data) gaps += std::isnan(value) ? 1 : 0;
    EXPECT_EQ(gaps, lost);
    EXPECT_EQ(Detector().m_nLostPoints.load(), lost);
    EXPECT_FALSE(m_Module.Events().Calls("error").empty());
}

TEST_F(UlvoDetectorSimTest, DamagedRepliesAreNeverTakenAndTheNextExchangeRecovers) {
    Start({});
    SendMethod(10.0);
    for (auto damage : {&kvo::sim::FaultPlan::badChecksum, &kvo::sim::FaultPlan::wrongSequence,
                        &kvo::sim::FaultPlan::truncate}) {
        kvo::sim::FaultPlan plan;
        plan.*damage = true;
        plan.times = 1;
        m_pSim->faults().set(plan);
        EXPECT_EQ(Protocol().PollStatus(true), 1);
        m_pSim->faults().set({});
        EXPECT_EQ(Protocol().PollStatus(true), 2);
    }
    // The data that followed are whole and in step.
    ASSERT_TRUE(kvo::test::waitFor([&] { return Protocol().ReadData() && !m_Module.ReadStationData().empty(); },
                                   3000ms));
    EXPECT_EQ(Detector().m_nLostPoints.load(), 0u);
}

TEST_F(UlvoDetectorSimTest, MethodsAreCheckedAndSentWhileTheIdentificationRewritesTheConfiguration) {
    // The runtime identifies on its polling thread while the station checks
    // and sends methods and reports on its own: each sees one whole record
    // every time.
    Start({});
    CUlvoReportProtocol report(m_Module.Device());
    report.SetDetector(&Detector(), m_Module.State2(), 0.0);
    std::atomic<bool> done{false};
    std::atomic<int> refreshed{0};
    std::thread identification([&] {
        AFX_MAINTAIN_STATE2 scope{m_Module.State()};
        for (int i = 0; i < 20; ++i)
            if (Protocol().RefreshIdentification(true)) ++refreshed;
        done = true;
    });
    int rounds = 0;
    while (!done || rounds == 0) {
        CUlvo_DetectorPoolMethod method;
        CString errors, messages;
        EXPECT_EQ(Detector().CheckMethod(0, &method, MethodCheckData{}, errors, messages), 1)
            << CStringA(messages).GetString();
        EXPECT_TRUE(Protocol().WriteMethodToInstrument(true, Detector().m_pMethod));
        DeviceInfoReport info{L"Ulvo", L"SIM00001", L"1.17", L"Test", L"KvoVakuUlvo"};
        EXPECT_TRUE(report.BuildDeviceInfoReport(&info));
        ++rounds;
    }
    identification.join();
    EXPECT_EQ(refreshed.load(), 20);
    EXPECT_STREQ(m_Module.RO()->GetSerialNumber().GetString(), L"SIM00001");
}

}  // namespace
