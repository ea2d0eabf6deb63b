// Frames the simulated instrument sends damaged (a bad checksum, cut in
// half) are dropped by the frame layer; the runtime's threads deliver the
// rest. Every sample still lies at the time the instrument stamped on it:
// each dropped channel frame is a gap at its place, and every gap is told.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "TavraClassIds.h"
#include "TavraProtocol.h"
#include "kvo/sdk/messages.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/tavra_signals.h"
#include "tavra_sockets.h"
#include "wire_support.h"

namespace tavra_wire {
namespace {

using namespace std::chrono_literals;
namespace simtavra = kvo::sim::tavra;

class TavraSimGapsTest : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override {
        if (m_pDevice) {
            AFX_MANAGE_STATE(m_Module.State());
            m_pDevice->StopCommunication();
            m_pDevice->Disconnect();
        }
    }

    tavra_test::SocketsStarted m_Sockets;
    WireModule m_Module;
    std::unique_ptr<SimInstrument> m_pSim;
    WireDevice* m_pDevice = nullptr;
};

TEST_P(TavraSimGapsTest, DroppedFramesLeaveGapsAndEverySampleKeepsItsStampedTime) {
    // Status frames seldom, so that the damaged frames are channel frames.
    simtavra::Options options;
    options.statusPeriod = 2000ms;
    const int host = std::string(GetParam()) == "bad-crc" ? 47 : 48;
    m_pSim = std::make_unique<SimInstrument>(host, options);
    AFX_MANAGE_STATE(m_Module.State());
    m_pDevice = m_Module.AddDevice(1, 2, 0, false);
    ASSERT_NE(m_pDevice, nullptr);
    m_pSim->Configure(m_pDevice);
    kvo::sdk::MessageCapture messages;
    m_pDevice->StartCommunication(0);
    ASSERT_TRUE(WaitUntil([&] { return m_pDevice->GetAllData().StatusFrameCount >= 1; }));
    auto* detector = dynamic_cast<WireDetector*>(m_pDevice->GetSubDevice(0, TAVRA_CLSID_DETECTOR));
    ASSERT_NE(detector, nullptr);

    std::uint64_t signalMs = 0;
    simtavra::ChannelSetting setting;
    m_pSim->WithModel([&](kvo::sim::TavraModel& model) {
        signalMs = model.channelSignalMs();
        const auto& channels = model.channelsRecord();
        setting.sampleNm = static_cast<std::uint16_t>(channels[0] | channels[1] << 8);
        setting.referenceNm = static_cast<std::uint16_t>(channels[4] | channels[5] << 8);
        setting.useReference = (channels[8] | channels[9] | channels[10] | channels[11]) != 0;
    });
    detector->Drain();
    {
        CTavraProtocol protocol(m_pDevice);
        ASSERT_TRUE(protocol.Subscribe(1, 0, 1));
    }
    // Three frames damaged once a few went through whole.
    kvo::sim::FaultPlan plan = kvo::sim::parseFaultPlan(GetParam());
    plan.skip = 4;
    plan.times = 3;
    m_pSim->Endpoint().faults().set(plan);

    std::vector<double> values;
    ASSERT_TRUE(WaitUntil([&] {
        const auto more = detector->Drain();
        values.insert(values.end(), more.begin(), more.end());
        return values.size() >= 20;
    }));
    const TAVRA_ALL_DATA all = m_pDevice->GetAllData();
    ASSERT_GT(all.ChannelRate, 0.0);
    const double periodMs = 1000.0 / all.ChannelRate;
    size_t gaps = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (std::isnan(values[i])) {
            ++gaps;
            continue;
        }
        const double seconds = (static_cast<double>(signalMs) + static_cast<double>(i) * periodMs) / 1000.0;
        EXPECT_DOUBLE_EQ(values[i], simtavra::channelValue(setting, seconds)) << "sample " << i;
    }
    EXPECT_GE(gaps, 1u) << "the damaged frames were channel frames";
    EXPECT_LE(gaps, 3u);
    // Each gap was told, with the numbers it lost.
    size_t told = 0;
    for (const auto& m : messages.messages())
        if (m.kind == kvo::sdk::MessageKind::DeviceError && m.code == TAVRA_LOSS_SEQUENCE_GAP) {
            EXPECT_EQ(m.severity, TAVRA_SEVERITY_WARNING);
            const auto at = m.text.find(L"(samples: ");
            ASSERT_NE(at, std::wstring::npos) << m.text;
            told += std::stoul(m.text.substr(at + 10));
        }
    EXPECT_EQ(told, gaps);
}

INSTANTIATE_TEST_SUITE_P(Faults, TavraSimGapsTest, ::testing::Values("bad-crc", "truncate"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "bad-crc" ? "BadChecksum" : "Truncated";
                         });

}  // namespace
}  // namespace tavra_wire
