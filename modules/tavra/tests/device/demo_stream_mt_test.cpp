// Demo mode with communication running: the runtime's polling thread runs
// the simulated instrument while this thread reads the channels as the
// station does, woken by the data events.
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
        m_pDetector->SetEvents(&m_Events);
    }
    void TearDown() override {
        m_pDevice->StopCommunication();
        m_pDetector->SetEvents(&m_Module.events);
        m_Module.setDemo(false);
    }
    DataEvents m_Events;
};

TEST_F(TavraDemoStreamTest, ThePollingThreadStreamsAndEachWriteIsAnnouncedUntilRead) {
    CTavraCommonDetectorMethod& c = Common(*m_pDetector);
    c.m_nPriLamp = CTavraCommonDetectorMethod::LAMP_ON;
    c.m_ConfigPars.wChannelRate = 20;
    ASSERT_TRUE(m_pDetector->SendMethod(nullptr, false));
    m_pDevice->StartCommunication(0);

    std::vector<double> values;
    std::vector<double> block(1024);
    const auto end = std::chrono::steady_clock::now() + 1500ms;
    int wakes = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (!m_Events.WaitForEvent(500ms)) continue;
        ++wakes;
        long count = static_cast<long>(block.size());
        ASSERT_TRUE(m_pDetector->GetData(block.data(), count));
        values.insert(values.end(), block.begin(), block.begin() + count);
    }
    m_pDevice->StopCommunication();
    // About 20 values a second, all measured ones.
    EXPECT_GE(values.size(), 15u);
    EXPECT_LE(values.size(), 40u);
    for (double v : values) EXPECT_TRUE(std::isfinite(v));
    // Never more events than reads could answer: one per read at most, plus
    // the one still pending at the end.
    EXPECT_LE(m_Events.Events(), wakes + 1);
    EXPECT_GE(wakes, 3);
}

}  // namespace
