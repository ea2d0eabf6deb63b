// Demo mode with communication running: the runtime's polling thread runs
// the simulated instrument while this thread reads the channels as the
// station does - every channel, each time a data event wakes it.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "subdevice_fixture.h"

namespace {

using namespace std::chrono_literals;

// Counts the data events of the device's channels, from any thread.
class DataEvents : public tavra_test::RecordingEvents {
public:
    void OnData(long, long, long count, long) override {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            ++m_nEvents;
            m_nLastCount = count;
        }
        m_Arrived.notify_all();
    }
    bool WaitForEvent(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(m_Lock);
        const bool arrived = m_Arrived.wait_for(lock, limit, [this] { return m_nEvents > m_nSeen; });
        m_nSeen = m_nEvents;
        return arrived;
    }
    int Events() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_nEvents;
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Arrived;
    int m_nEvents = 0, m_nSeen = 0;
    long m_nLastCount = 0;
};

class TavraDemoStreamTest : public TavraSubDeviceTest {
protected:
    void SetUp() override {
        TavraSubDeviceTest::SetUp();
        m_Module.setDemo(true);
        for (const GUID* kind : {&TAVRA_CLSID_DETECTOR, &TAVRA_CLSID_MATHDETECTOR})
            for (long k = 0; k < m_pDevice->ChannelCount(*kind); ++k)
                m_Channels.push_back(m_pDevice->GetSubDevice(k, *kind));
        ASSERT_GE(m_Channels.size(), 3u);
        for (CSubDevice* channel : m_Channels) channel->SetEvents(&m_Events);
    }
    void TearDown() override {
        m_pDevice->StopCommunication();
        for (CSubDevice* channel : m_Channels) channel->SetEvents(&m_Module.events);
        m_Module.setDemo(false);
    }
    DataEvents m_Events;
    std::vector<CSubDevice*> m_Channels;
};

TEST_F(TavraDemoStreamTest, ThePollingThreadStreamsAndEachFrameIsAnnouncedOnceUntilRead) {
    CTavraCommonDetectorMethod& c = Common(*m_pDetector);
    c.m_nPriLamp = CTavraCommonDetectorMethod::LAMP_ON;
    c.m_ConfigPars.wChannelRate = 20;
    ASSERT_TRUE(m_pDetector->SendMethod(nullptr, false));
    m_pDevice->StartCommunication(0);

    std::vector<std::vector<double>> values(m_Channels.size());
    std::vector<double> block(1024);
    const auto end = std::chrono::steady_clock::now() + 1500ms;
    int wakes = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (!m_Events.WaitForEvent(500ms)) continue;
        ++wakes;
        for (size_t k = 0; k < m_Channels.size(); ++k) {
            long count = static_cast<long>(block.size());
            ASSERT_TRUE(m_Channels[k]->GetData(block.data(), count));
            values[k].insert(values[k].end(), block.begin(), block.begin() + count);
        }
    }
    m_pDevice->StopCommunication();
    // About 20 values a second in every channel, all measured ones.
    for (const std::vector<double>& channel : values) {
        EXPECT_GE(channel.size(), 15u);
        EXPECT_LE(channel.size(), 40u);
        for (double v : channel) EXPECT_TRUE(std::isfinite(v));
    }
    // One event per frame for all the channels, and never more than the
    // reads could answer: one per read at most, plus the one still pending.
    EXPECT_LE(static_cast<size_t>(m_Events.Events()), values[0].size());
    EXPECT_LE(m_Events.Events(), wakes + 1);
    EXPECT_GE(wakes, 3);
}

}  // namespace
