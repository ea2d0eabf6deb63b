// The Detector protocol with communication running: the runtime's polling
// thread polls while the status frames arrive on the receive thread. A new
// speed mode waits for the lamps to go off before it is written; the poll
// keeps the data streams and the keep-alive going and reports an error that
// appears once.
#include <chrono>
#include <thread>

#include "sim_fixture.h"

namespace {

namespace tavra = kvo::sim::tavra;
using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class TavraCommunicationTest : public TavraSimTest {
protected:
    void SetUp() override {
        TavraSimTest::SetUp();
        if (HasFatalFailure()) return;
        m_pDevice->StartCommunication(0);
        // Connected, and status frames reach the record.
        ASSERT_TRUE(WaitFor(
            [&] {
                const double last = m_pDevice->WithAllData([](const TAVRA_ALL_DATA& all) { return all.LastStatusTime; });
                return m_pDevice->IsConnected() && GetHiResTimeMs() - last < 500;
            },
            5s));
    }
    void TearDown() override { m_pDevice->StopCommunication(); }

    template <class T>
    T FromModel(const std::function<T(kvo::sim::TavraModel&)>& read) {
        T value{};
        m_Sim.withModel([&](kvo::sim::TavraModel& model) { value = read(model); });
        return value;
    }
    bool SimLampLit(int lamp) {
        return FromModel<bool>([lamp](kvo::sim::TavraModel& model) {
            const auto status = model.lampStatus(lamp);
            return status == tavra::kLampOn || status == tavra::kLampInit;
        });
    }
};

TEST_F(TavraCommunicationTest, NewSpeedModeIsWrittenWithTheLampsOff) {
    auto method = NewMethod(TAVRA_CLSID_DETECTOR);
    ASSERT_TRUE(m_pDetector->GetProtocol()->ReadMethodFromInstrument(true, method.get()));
    CTavraCommonDetectorMethod& c = Common(*method);
    const bool d2 = SimLampLit(0), w = SimLampLit(1);
    c.m_ModePars.wSpeedMode = c.m_ModePars.wSpeedMode == 2 ? 1 : 2;
    const unsigned lampSwitches = m_Sim.count(tavra::kSetLamps);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_pDetector->GetProtocol()->WriteMethodToInstrument(true, method.get()));
    const auto took = std::chrono::steady_clock::now() - start;
    // The lamps reported off long before the 8 s limit.
    EXPECT_LT(took, 4s);
    EXPECT_EQ(m_Sim.count(tavra::kWriteModePars), 1u);
    const auto mode = FromModel<std::vector<std::uint8_t>>([](kvo::sim::TavraModel& m) { return m.modeRecord(); });
    ASSERT_EQ(mode.size(), 4u);
    EXPECT_EQ(mode[0] | mode[1] << 8, c.m_ModePars.wSpeedMode);
    // Off for the mode, then back as they were.
    if (d2 || w) {
        EXPECT_EQ(m_Sim.count(tavra::kSetLamps) - lampSwitches, 2u);
    } else {
        EXPECT_EQ(m_Sim.count(tavra::kSetLamps) - lampSwitches, 1u);
    }
    EXPECT_EQ(SimLampLit(0), d2);
    EXPECT_EQ(SimLampLit(1), w);
}

TEST_F(TavraCommunicationTest, PollKeepsTheStreamsAliveAndReportsAnErrorOnce) {
    // Ready instrument: the poll asks for the channel data and keeps the
    // subscription alive.
    ASSERT_TRUE(WaitFor(
        [&] {
            return FromModel<bool>([](kvo::sim::TavraModel& m) { return m.subscription()[2]; }) &&
                   FromModel<unsigned>([](kvo::sim::TavraModel& m) { return m.keepAliveCount(); }) > 0;
        },
        8s));
    ASSERT_TRUE(WaitFor([&] { return m_pDevice->GetAllData().ChannelFrameCount > 0; }, 3s));

    m_Module.events.clear();
    m_Sim.withModel([](kvo::sim::TavraModel& m) { m.setError(40, true); });
    ASSERT_TRUE(WaitFor([&] { return !m_Module.events.errors().empty(); }, 3s));
    std::this_thread::sleep_for(1s);  // several more polls with the error still active
    const auto errors = m_Module.events.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 40);
    EXPECT_EQ(errors[0].severity, 5);
    auto& state = *dynamic_cast<CTavra_DetectorState*>(m_pDetector->GetState());
    EXPECT_EQ(state.GetErrorIndex(), 40);
}

}  // namespace
