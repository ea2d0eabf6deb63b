// The module against the simulator's RiloHID box in this process: the
// runtime's receive thread reads the box's reports through the USB HID pipe
// and the device turns them into the station's input edges - a bouncing
// contact gives one edge, noise inside the hysteresis band none - and a box
// unplugged and plugged in again is read on without an error.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "kvo/sim/hid_box_model.h"
#include "kvo/sim/hid_endpoint.h"
#include "kvo/sim/model_registry.h"
#include "kvo/sim/report_script.h"
#include "rilohid_fixture.h"
#include "wait_for.h"

namespace rilohid_test {
namespace {

using namespace std::chrono_literals;
using kvo::test::waitFor;

// A script line: the report at `t` ms with the box's counter at t.
std::string Line(std::uint32_t t, bool in1, bool in2, std::uint16_t mv) {
    const auto r = Report(static_cast<std::uint16_t>(t & 0xFFFF), in1, in2, mv);
    return kvo::sim::formatScriptLine(t, kvo::sim::ByteView(r.data(), r.size())) + "\n";
}

class RiloHIDBoxTest : public ::testing::Test {
protected:
    // The box plays `script` from its start; the device opens it (any box)
    // and starts its communication.
    void Start(const std::string& script) {
        const std::string path = ::testing::TempDir() + "rilohid_box_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        std::ofstream(path) << script;
        auto model = kvo::sim::ModelRegistry::instance().create("rilohid");
        model->setOption("reports", path);
        m_Box = kvo::sim::startHidBox(std::move(model));
        AFX_MANAGE_STATE(m_Module.State());
        m_Device = m_Module.MakeDevice(&m_Sink);
        ASSERT_TRUE(m_Device->InitComm());
        m_Device->StartCommunication(0);
    }
    ~RiloHIDBoxTest() override {
        AFX_MANAGE_STATE(m_Module.State());
        if (m_Device) {
            m_Device->StopCommunication();
            m_Device->ClosePipe();
            for (int i = 0; i < m_Device->GetSubDeviceCount(); ++i) m_Device->GetSubDeviceAt(i)->SetEvents(nullptr);
        }
        m_Device.reset();
        m_Box.reset();
    }

    RiloModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope{m_Module.State()};
    RecordingSink m_Sink;
    std::unique_ptr<kvo::sim::HidEndpoint> m_Box;
    std::unique_ptr<CRiloHIDDevice> m_Device;
};

TEST_F(RiloHIDBoxTest, ABouncingInputGivesOneEdgeAndNoiseInsideTheBandNone) {
    std::ostringstream script;
    std::uint32_t t = 0;
    // The box plays from its start; the device has connected and taken its
    // first report within this quiet stretch (longer on a slow machine).
    const auto quiet = static_cast<std::uint32_t>(kvo::test::scaled(200ms).count() / 10 * 10);
    for (; t < quiet; t += 10) script << Line(t, false, true, 100);
    // Input 1 bounces every 3 ms for 30 ms, then stays on.
    for (int i = 0; i < 10; ++i, t += 3) script << Line(t, i % 2 == 0, true, 100);
    for (; t < quiet + 300; t += 10) script << Line(t, true, true, 100);
    // Input 3 wanders between 600 and 799 mV: inside the band, off stays off.
    const std::uint16_t wander[] = {650, 790, 610, 799, 600, 780};
    for (int i = 0; t < quiet + 700; t += 10, ++i) script << Line(t, true, true, wander[i % 6]);
    // Input 2 goes off for good; then 900 mV switch input 3 on.
    for (; t < quiet + 900; t += 10) script << Line(t, true, false, 700);
    for (; t < quiet + 1100; t += 10) script << Line(t, true, false, 900);
    Start(script.str());
    const std::vector<Edge> expected = {{0, 1}, {1, 0}, {2, 1}};
    EXPECT_TRUE(waitFor([&] { return m_Sink.Edges().size() >= expected.size(); }, 5000ms));
    std::this_thread::sleep_for(200ms);  // nothing more comes
    EXPECT_EQ(m_Sink.Edges(), expected);
    EXPECT_EQ(m_Device->GetInputState().lastCounter, (quiet + 1090) & 0xFFFF);
    // The connection identified the box.
    EXPECT_EQ(m_Device->GetRiloROConfig()->m_strSerialNumber, L"RHD00001");
}

TEST_F(RiloHIDBoxTest, AnUnpluggedBoxIsReadOnOnceItIsBack) {
    std::ostringstream script;
    std::uint32_t t = 0;
    for (; t < 300; t += 10) script << Line(t, false, true, 100);
    script << "300 unplug\n1500 replug\n";
    // Input 1 went on while the box was away: taken at once after the gap.
    for (t = 1800; t < 2200; t += 10) script << Line(t, true, true, 100);
    Start(script.str());
    EXPECT_TRUE(waitFor([&] { return !m_Sink.Edges().empty(); }, 8000ms));
    EXPECT_EQ(m_Sink.Edges(), (std::vector<Edge>{{0, 1}}));
    EXPECT_TRUE(waitFor([&] { return m_Device->GetInputState().lastCounter == 2190; }, 3000ms));
}

// The station may read the samples back from inside its notice, on another
// thread of its own: the notice comes after the signal lock is released, so
// the read neither waits for the poll nor deadlocks it.
class ReadingBackSink : public RecordingSink {
public:
    CRiloHID_SignalAuxiliary* signal = nullptr;
    long id = -1;
    std::vector<double> taken;
    bool timedOut = false;
    void OnAuxiliarySignal(long devNo, long channel, long signalId, long count, long cookie) override {
        RecordingSink::OnAuxiliarySignal(devNo, channel, signalId, count, cookie);
        auto read = std::async(std::launch::async, [this] {
            double times[8], values[8];
            long n = 8;
            return signal->GetSignalData(id, &n, times, values) ? std::vector<double>(values, values + n)
                                                                : std::vector<double>{};
        });
        if (read.wait_for(2s) != std::future_status::ready) {
            timedOut = true;
            return;  // the future's destructor waits; the test has failed by then
        }
        for (double v : read.get()) taken.push_back(v);
    }
};

TEST(RiloHIDSignalLock, TheStationReadsBackFromItsNoticeOnAnotherThread) {
    RiloModule module;
    AFX_MAINTAIN_STATE2 scope(module.State());
    ReadingBackSink sink;
    auto device = module.MakeDevice(&sink);
    sink.signal = Signal(*device, 0);
    long type = 0;
    CString name, units;
    bool scalable = false;
    ASSERT_TRUE(sink.signal->GetSignalInfo(0, &sink.id, type, name, units, scalable, nullptr));
    auto* protocol = dynamic_cast<CRiloHID_SignalAuxiliaryProtocol*>(sink.signal->GetProtocol());
    for (std::uint16_t t = 200; t <= 240; t += 10) {
        const auto r = Report(t, true, true, static_cast<std::uint16_t>(t * 2));
        ASSERT_TRUE(device->GetRiloProtocol()->ParseReport(r.data(), static_cast<int>(r.size())));
        EXPECT_EQ(protocol->PollStatus(true), 2);
        ASSERT_FALSE(sink.timedOut);
    }
    EXPECT_EQ(sink.taken, (std::vector<double>{400, 420, 440, 460, 480}));
    EXPECT_EQ(sink.signal->GetSampleCount(), 0);
    for (int i = 0; i < device->GetSubDeviceCount(); ++i) device->GetSubDeviceAt(i)->SetEvents(nullptr);
}

}  // namespace
}  // namespace rilohid_test
