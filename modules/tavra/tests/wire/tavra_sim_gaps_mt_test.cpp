// Frames the simulated instrument sends damaged (a bad checksum, cut in
// half) are dropped by the frame layer; the runtime's threads deliver the
// rest. Every sample still lies at the time the instrument stamped on it:
// each dropped channel frame is a gap at its place, and every gap is told.
#include <gtest/gtest.h>

#include <algorithm>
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

    // The instrument stamps the frame numbered `sequence` + k with the
    // signal time `signalMs` + k periods.
    std::uint32_t sequence = 0;
    std::uint64_t signalMs = 0;
    simtavra::ChannelSetting setting;
    m_pSim->WithModel([&](kvo::sim::TavraModel& model) {
        sequence = model.channelSequence();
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
    // Three frames damaged in the middle of the signal's first peak (at 2 s),
    // so that a gap not filled moves varying samples on either side of it.
    kvo::sim::FaultPlan plan = kvo::sim::parseFaultPlan(GetParam());
    plan.skip = 17;
    plan.times = 3;
    m_pSim->Endpoint().faults().set(plan);

    std::vector<double> values;
    ASSERT_TRUE(WaitUntil([&] {
        const auto more = detector->Drain();
        values.insert(values.end(), more.begin(), more.end());
        return values.size() >= 32;
    }));
    // With the link quiet, the places delivered end at the last number the
    // device saw: place i holds the frame numbered first + i.
    m_pDevice->StopCommunication();
    const auto rest = detector->Drain();
    values.insert(values.end(), rest.begin(), rest.end());
    const TAVRA_ALL_DATA all = m_pDevice->GetAllData();
    ASSERT_GT(all.ChannelRate, 0.0);
    const double periodMs = 1000.0 / all.ChannelRate;
    const std::uint32_t first = all.ExpectedChannelSeq - static_cast<std::uint32_t>(values.size());
    EXPECT_LE(first - sequence, 1u) << "a first frame lost in transit is the only one no gap can stand for";
    size_t gaps = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (std::isnan(values[i])) {
            ++gaps;
            continue;
        }
        const double k = static_cast<double>(first - sequence) + static_cast<double>(i);
        const double seconds = (static_cast<double>(signalMs) + k * periodMs) / 1000.0;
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

// The instrument on 127.0.0.<host> with its status every 500 ms, the device
// connected to it, and the Detector's samples as they came.
class TavraSimRestartTest : public ::testing::Test {
protected:
    void Start(int host) {
        simtavra::Options options;
        options.statusPeriod = 500ms;
        m_pSim = std::make_unique<SimInstrument>(host, options);
        AFX_MANAGE_STATE(m_Module.State());
        m_pDevice = m_Module.AddDevice(1, 1, 0, false);
        ASSERT_NE(m_pDevice, nullptr);
        m_pSim->Configure(m_pDevice);
        m_pDevice->StartCommunication(0);
        m_pDetector = dynamic_cast<WireDetector*>(m_pDevice->GetSubDevice(0, TAVRA_CLSID_DETECTOR));
        ASSERT_NE(m_pDetector, nullptr);
    }
    // Takes the samples that came until there are `atLeast`.
    bool Collect(size_t atLeast, std::chrono::milliseconds limit = 5s) {
        return WaitUntil(
            [&] {
                const auto more = m_pDetector->Drain();
                m_Values.insert(m_Values.end(), more.begin(), more.end());
                return m_Values.size() >= atLeast;
            },
            limit);
    }
    void Stop() {
        AFX_MANAGE_STATE(m_Module.State());
        m_pDevice->StopCommunication();
        m_pDevice->Disconnect();
    }
    bool Told(long code) const {
        for (const auto& m : m_Messages.messages())
            if (m.kind == kvo::sdk::MessageKind::DeviceError && m.code == code) return true;
        return false;
    }

    tavra_test::SocketsStarted m_Sockets;
    WireModule m_Module;
    kvo::sdk::MessageCapture m_Messages;
    std::unique_ptr<SimInstrument> m_pSim;
    WireDevice* m_pDevice = nullptr;
    WireDetector* m_pDetector = nullptr;
    std::vector<double> m_Values;
};

// The instrument drops the link; the runtime makes it again and the channel
// data are asked for anew. The instrument's numbers went on as
// if nothing happened, so the time the link was down is placed by the
// arrival clock: a gap as long as the silence, told as a restart.
TEST_F(TavraSimRestartTest, ALinkMadeAgainIsPlacedByTheArrivalClock) {
    ASSERT_NO_FATAL_FAILURE(Start(49));
    AFX_MANAGE_STATE(m_Module.State());
    WireDevice* device = m_pDevice;
    auto subscribe = [&] {
        CTavraProtocol protocol(device);
        return protocol.Subscribe(1, 0, 1);
    };
    ASSERT_TRUE(WaitUntil([&] { return device->GetAllData().StatusFrameCount >= 1; }));
    ASSERT_TRUE(subscribe());
    ASSERT_TRUE(Collect(5));
    const auto dropped = std::chrono::steady_clock::now();
    const DWORD statusBefore = device->GetAllData().StatusFrameCount;
    m_pSim->Endpoint().faults().dropNow();
    const size_t before = m_Values.size();
    // The link made again, its status frames flowing: the data asked for.
    ASSERT_TRUE(WaitUntil([&] { return device->GetAllData().StatusFrameCount >= statusBefore + 2; }, 30s));
    ASSERT_TRUE(subscribe());
    ASSERT_TRUE(Collect(before + 40, 10s)) << "the data came back";
    const double downMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - dropped).count();
    Stop();

    // One run of gaps, where the link was down; a sample before it may have
    // been on its way when the link went.
    const std::vector<double>& values = m_Values;
    size_t first = before;
    while (first < values.size() && !std::isnan(values[first])) ++first;
    size_t gap = 0;
    while (first + gap < values.size() && std::isnan(values[first + gap])) ++gap;
    EXPECT_EQ(std::count_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
              static_cast<std::ptrdiff_t>(gap));
    const double periodMs = 1000.0 / device->GetAllData().ChannelRate;
    EXPECT_GE(gap, 1u);
    EXPECT_LT(static_cast<double>(gap) * periodMs, downMs) << "no longer than the time it took";
    EXPECT_TRUE(Told(TAVRA_LOSS_STREAM_RESTART));
    for (const auto& m : m_Messages.messages())
        if (m.kind == kvo::sdk::MessageKind::DeviceError && m.code == TAVRA_LOSS_STREAM_RESTART) {
            EXPECT_NE(m.text.find(L"samples lost: " + std::to_wstring(gap) + L","), std::wstring::npos) << m.text;
        }
}

// The channel data switched off and on again (a method sent again while the
// instrument runs): the instrument numbers on where it stopped, and the
// time it did not measure is a run of gaps at its place, told.
TEST_F(TavraSimRestartTest, AStreamSwitchedOffAndOnIsPlacedByTheArrivalClock) {
    ASSERT_NO_FATAL_FAILURE(Start(50));
    AFX_MANAGE_STATE(m_Module.State());
    CTavraProtocol protocol(m_pDevice);
    ASSERT_TRUE(WaitUntil([&] { return m_pDevice->GetAllData().StatusFrameCount >= 1; }));
    ASSERT_TRUE(protocol.Subscribe(1, 0, 1));
    ASSERT_TRUE(Collect(5));
    ASSERT_TRUE(protocol.Subscribe(1, 0, 0));
    const auto off = std::chrono::steady_clock::now();
    // The silence the instrument makes: a second without channel data.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(protocol.Subscribe(1, 0, 1));
    const double offMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - off).count();
    ASSERT_TRUE(Collect(m_Values.size() + 20)) << "the data came back";
    Stop();

    const double periodMs = 1000.0 / m_pDevice->GetAllData().ChannelRate;
    const auto gaps = std::count_if(m_Values.begin(), m_Values.end(), [](double v) { return std::isnan(v); });
    EXPECT_GE(static_cast<double>(gaps) * periodMs, 1000.0 - 2 * periodMs) << "the second switched off";
    EXPECT_LE(static_cast<double>(gaps) * periodMs, offMs + periodMs) << "no longer than the time it took";
    EXPECT_TRUE(Told(TAVRA_LOSS_STREAM_RESTART));
}

// A silence within a stream whose numbers go on. Frames held back (the
// instrument's thread blocked, then catching up) come as a burst: nothing
// was lost, no gap. An instrument that stood still numbers on from where
// it stopped: the time it stood is a run of gaps before its next frame, so
// that every later sample keeps its time, and it is told.
TEST_F(TavraSimRestartTest, ASilenceWithTheNumbersGoingOnIsAGapOnlyWhereTheInstrumentStoodStill) {
    ASSERT_NO_FATAL_FAILURE(Start(51));
    AFX_MANAGE_STATE(m_Module.State());
    CTavraProtocol protocol(m_pDevice);
    ASSERT_TRUE(WaitUntil([&] { return m_pDevice->GetAllData().StatusFrameCount >= 1; }));
    ASSERT_TRUE(protocol.Subscribe(1, 0, 1));
    ASSERT_TRUE(Collect(5));
    m_pSim->WithModel([](kvo::sim::TavraModel&) { std::this_thread::sleep_for(1500ms); });
    ASSERT_TRUE(Collect(m_Values.size() + 20)) << "the held frames came";
    EXPECT_EQ(std::count_if(m_Values.begin(), m_Values.end(), [](double v) { return std::isnan(v); }), 0)
        << "frames held back lost nothing";
    EXPECT_FALSE(Told(TAVRA_LOSS_STREAM_STILL));

    const size_t before = m_Values.size();
    // Shorter than the silence after which the link is made anew.
    constexpr double kStillMs = 1500.0;
    m_pSim->WithModel([&](kvo::sim::TavraModel& model) {
        model.standStill(std::chrono::milliseconds(static_cast<int>(kStillMs)));
    });
    ASSERT_TRUE(Collect(before + 40, 10s)) << "the data came back";
    Stop();

    const double periodMs = 1000.0 / m_pDevice->GetAllData().ChannelRate;
    const auto gaps = std::count_if(m_Values.begin() + static_cast<std::ptrdiff_t>(before), m_Values.end(),
                                    [](double v) { return std::isnan(v); });
    // The frame due as it stopped may have been on its way.
    EXPECT_GE(static_cast<double>(gaps) * periodMs, kStillMs - 2 * periodMs);
    EXPECT_LE(static_cast<double>(gaps) * periodMs, kStillMs + 2 * periodMs);
    bool told = false;
    for (const auto& m : m_Messages.messages())
        if (m.kind == kvo::sdk::MessageKind::DeviceError && m.code == TAVRA_LOSS_STREAM_STILL) {
            told = true;
            EXPECT_NE(m.text.find(L"samples lost: " + std::to_wstring(gaps) + L","), std::wstring::npos) << m.text;
        }
    EXPECT_TRUE(told);
}

INSTANTIATE_TEST_SUITE_P(Faults, TavraSimGapsTest, ::testing::Values("bad-crc", "truncate"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "bad-crc" ? "BadChecksum" : "Truncated";
                         });

}  // namespace
}  // namespace tavra_wire
