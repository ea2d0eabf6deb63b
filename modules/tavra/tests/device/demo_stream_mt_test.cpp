// Demo mode with communication running: the runtime's polling thread runs
// the simulated instrument while this thread reads the channels as the
// station does - every channel, each time a data event wakes it.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "subdevice_fixture.h"

namespace {

using namespace std::chrono_literals;

// Counts the data events of each channel, from any thread, and wakes the
// reader on any of them.
class DataEvents {
public:
    explicit DataEvents(size_t channels) : m_Counts(channels, 0) {
        for (size_t k = 0; k < channels; ++k) m_Sinks.emplace_back(*this, k);
    }
    ICOMDetectorEvents* Sink(size_t channel) { return &m_Sinks[channel]; }
    bool WaitForEvent(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(m_Lock);
        const bool arrived = m_Arrived.wait_for(lock, limit, [this] { return m_nEvents > m_nSeen; });
        m_nSeen = m_nEvents;
        return arrived;
    }
    int Events(size_t channel) {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Counts[channel];
    }

private:
    struct ChannelSink : tavra_test::RecordingEvents {
        ChannelSink(DataEvents& owner, size_t channel) : owner(owner), channel(channel) {}
        void OnData(long, long, long, long) override { owner.Arrived(channel); }
        DataEvents& owner;
        size_t channel;
    };
    void Arrived(size_t channel) {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            ++m_Counts[channel];
            ++m_nEvents;
        }
        m_Arrived.notify_all();
    }
    std::mutex m_Lock;
    std::condition_variable m_Arrived;
    std::vector<int> m_Counts;
    std::deque<ChannelSink> m_Sinks;
    int m_nEvents = 0, m_nSeen = 0;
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
        m_Events = std::make_unique<DataEvents>(m_Channels.size());
        for (size_t k = 0; k < m_Channels.size(); ++k) m_Channels[k]->SetEvents(m_Events->Sink(k));
    }
    void TearDown() override {
        m_pDevice->StopCommunication();
        for (CSubDevice* channel : m_Channels) channel->SetEvents(&m_Module.events);
        m_Module.setDemo(false);
    }
    std::unique_ptr<DataEvents> m_Events;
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
        if (!m_Events->WaitForEvent(500ms)) continue;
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
    // At most one event per frame in each channel, and never more than the
    // reads could answer: a channel announces again only once read, so one
    // per read at most, plus the one still pending after the last read.
    for (size_t k = 0; k < m_Channels.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_LE(static_cast<size_t>(m_Events->Events(k)), values[k].size() + 1);
        EXPECT_LE(m_Events->Events(k), wakes + 1);
    }
    EXPECT_GE(wakes, 3);
}

}  // namespace
