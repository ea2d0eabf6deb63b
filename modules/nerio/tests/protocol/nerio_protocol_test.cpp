// The Nerio device protocol: a received frame through the protocol into the
// device's input state and on to the station and the collector (the debounce
// on the box's counter, the input-3 hysteresis, frames that are no input
// report), the identification without a HID pipe and in demo mode, the
// connection hooks, and what the factory makes for the box's link.
#include <gtest/gtest.h>

#include <vector>

#include "HIDReportPipeProtocol.h"
#include "NerioProtocol.h"
#include "NerioROConfig.h"
#include "USBHIDPipe.h"
#include "kvo/base/assert.h"
#include "nerio_fixture.h"

namespace {

using nerio_test::NerioModuleTest;

class NerioProtocolTest : public NerioModuleTest {
protected:
    NerioProtocolTest() { m_pDevice->BindDigIO(NERIO_CLSID_FRC); }

    // One frame as the receive thread hands it to the device's protocol.
    bool Receive(const std::vector<BYTE>& frame) {
        CNerioProtocol* protocol = m_pDevice->GetNerioProtocol();
        protocol->SetReceived(frame.data(), static_cast<int>(frame.size()));
        return protocol->OnUnsolicitedFrame(0);
    }
    static std::vector<BYTE> Frame(unsigned counter, bool di1, bool di2, unsigned millivolts) {
        return {0,
                3,
                static_cast<BYTE>(counter >> 8),
                static_cast<BYTE>(counter),
                static_cast<BYTE>(di1),
                static_cast<BYTE>(di2),
                static_cast<BYTE>(millivolts >> 8),
                static_cast<BYTE>(millivolts),
                0};
    }
    // The input notifications as (input, level) pairs.
    std::vector<std::pair<long, long>> Edges() const {
        std::vector<std::pair<long, long>> edges;
        for (const auto& i : m_Sink.Inputs()) edges.emplace_back(i[1], i[2]);
        return edges;
    }
};

// A change of digital input 1 at counter 1010 passes the 40 ms filter with
// the report 40 ms of the box later, not before; the first report after
// construction only records the levels.
TEST_F(NerioProtocolTest, ADigitalChangeIsNotifiedOnceItHeldForTheFilterTime) {
    const struct {
        unsigned counter;
        bool di1;
        std::vector<std::pair<long, long>> edges;  // all notifications so far
    } steps[] = {
        {1000, false, {}},  // first report: levels only
        {1010, true, {}},  {1020, true, {}}, {1030, true, {}}, {1040, true, {}},
        {1050, true, {{0, 1}}},
        {1060, true, {{0, 1}}},
    };
    for (const auto& s : steps) {
        ASSERT_TRUE(Receive(Frame(s.counter, s.di1, true, 2500))) << s.counter;
        EXPECT_EQ(Edges(), s.edges) << s.counter;
    }
    EXPECT_EQ(m_pDevice->GetLastCounter(), 1060);
    EXPECT_EQ(m_pDevice->GetFilteredSignals(), 7);
}

// Recycling while input 2 is off, a fraction while input 3 (the analog level
// below the band) is off; a value inside the band keeps the level, and a
// contact that bounces within the filter time gives one edge.
TEST_F(NerioProtocolTest, EdgesDuringARunOpenAndCloseRecycleAndFraction) {
    StartRun();
    At(1.0);
    const struct {
        unsigned counter;
        bool di2;
        unsigned mv;
    } reports[] = {
        {0, true, 2500},
        // Input 2 bounces off-on-off, then stays off: one edge 40 ms after the last flip.
        {10, false, 2500}, {20, true, 2500}, {30, false, 2500}, {40, false, 2500}, {60, false, 2500},
        {70, false, 2500},
        // Inside the band (600..800 mV) input 3 keeps its level: no edge.
        {80, false, 700}, {90, false, 799}, {100, false, 600}, {150, false, 790},
        // Below 600 mV: off (a fraction opens); 799 keeps it off; 800 switches it on.
        {200, false, 599}, {240, false, 799}, {300, true, 2500}, {340, true, 800}, {400, true, 800},
    };
    for (const auto& r : reports) ASSERT_TRUE(Receive(Frame(r.counter, true, r.di2, r.mv))) << r.counter;
    const std::vector<std::pair<long, long>> expected = {{1, 0}, {2, 0}, {1, 1}, {2, 1}};
    EXPECT_EQ(Edges(), expected);
    std::vector<std::pair<long, long>> events;  // (type, id)
    for (const auto& e : m_Sink.Events()) events.emplace_back(e.type, e.id);
    const std::vector<std::pair<long, long>> expectedEvents = {
        {kRecycleType, 0}, {kFractionType, 0}, {kRecycleType, 1}, {kFractionType, 1}};
    EXPECT_EQ(events, expectedEvents);
    EXPECT_DOUBLE_EQ(m_pDevice->GetInput3Voltage(), 800.0);
}

TEST_F(NerioProtocolTest, FramesThatAreNoInputReportChangeNothing) {
    ASSERT_TRUE(Receive(Frame(100, true, true, 2500)));
    const HIDInputState before = m_pDevice->GetInputState();
    std::vector<BYTE> shortFrame = Frame(200, false, false, 100);
    shortFrame.pop_back();
    std::vector<BYTE> otherKind = Frame(200, false, false, 100);
    otherKind[1] = 2;
    std::vector<BYTE> otherId = Frame(200, false, false, 100);
    otherId[0] = 0x41;
    for (const auto& frame : {shortFrame, otherKind, otherId, std::vector<BYTE>{}}) {
        EXPECT_FALSE(Receive(frame)) << frame.size();
        const HIDInputState after = m_pDevice->GetInputState();
        EXPECT_EQ(after.lastCounter, before.lastCounter);
        EXPECT_EQ(after.rawSignals, before.rawSignals);
        EXPECT_EQ(after.input3Voltage, before.input3Voltage);
    }
    EXPECT_TRUE(Edges().empty());
}

TEST_F(NerioProtocolTest, WithoutADeviceTheFrameIsReported) {
    kvo::base::AssertCapture capture;
    CNerioProtocol orphan(nullptr);
    const std::vector<BYTE> frame = Frame(1, true, true, 2500);
    orphan.SetReceived(frame.data(), static_cast<int>(frame.size()));
    EXPECT_FALSE(orphan.OnUnsolicitedFrame(0));
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"pD");
}

// Without a HID pipe no box is identified and the read-only configuration
// stays as it was; demo mode answers "DemoSN" and the user's models.
TEST_F(NerioProtocolTest, IdentificationNeedsTheBoxOrDemoMode) {
    CNerioProtocol protocol(m_pDevice.get());
    CString serial = L"keep", firmware = L"keep";
    EXPECT_FALSE(protocol.IdentifyDevice(&serial, &firmware));
    EXPECT_EQ(serial, L"keep");
    EXPECT_EQ(firmware, L"keep");
    CNerioROConfig config;
    config.m_strSerialNumber = L"before";
    EXPECT_FALSE(protocol.FillROConfig(&config));
    EXPECT_FALSE(protocol.Connect(&config));
    EXPECT_EQ(config.m_strSerialNumber, L"before");
    EXPECT_FALSE(protocol.ReadUserConfig(nullptr));
    EXPECT_FALSE(protocol.WriteUserConfig(nullptr));

    RW()->m_nLCModel = 2;
    RW()->m_nFCType = 1;
    m_pApp->SetDemoValue(1);
    EXPECT_TRUE(protocol.FillROConfig(&config));
    EXPECT_EQ(config.m_strSerialNumber, L"DemoSN");
    EXPECT_EQ(config.m_nLCModel, 2);
    EXPECT_EQ(config.m_nFCType, 1);
    EXPECT_TRUE(protocol.ReadUserConfig(nullptr));
    EXPECT_TRUE(protocol.WriteUserConfig(nullptr));
    m_pApp->SetDemoValue(0);
}

// Once connected the next report only records the levels again, so a level
// that changed while the box was away is no edge of this connection.
TEST_F(NerioProtocolTest, OpeningTheStreamRecordsTheNextLevelsOnly) {
    m_pDevice->SetBox(true, L"SN-7", L"1.02");
    ASSERT_TRUE(Receive(Frame(10, true, true, 2500)));
    EXPECT_TRUE(m_pDevice->IsReportSeen());
    EXPECT_TRUE(m_pDevice->GetNerioProtocol()->OpenStream(0));
    EXPECT_FALSE(m_pDevice->IsReportSeen());
    // After a gap the filters take the levels at once: still no edge.
    ASSERT_TRUE(Receive(Frame(500, false, false, 100)));
    EXPECT_TRUE(Edges().empty());
    EXPECT_EQ(m_pDevice->GetFilteredSignals(), 0);
}

TEST_F(NerioProtocolTest, TheFactoryMakesTheBoxLink) {
    std::unique_ptr<CDeviceProtocol> protocol(m_Factory.CreateProtocol(m_pDevice.get()));
    auto* nerio = dynamic_cast<CNerioProtocol*>(protocol.get());
    ASSERT_NE(nerio, nullptr);
    EXPECT_EQ(nerio->GetDevice(), m_pDevice.get());
    EXPECT_NE(nerio, m_pDevice->GetProtocol()) << "the device keeps its own";
    // It opens the box of the user configuration.
    auto* usb = dynamic_cast<CUSBHIDPipeConfig*>(RW()->GetPipeConfig(0));
    ASSERT_NE(usb, nullptr);
    usb->serialno = L"SN-9";
    std::unique_ptr<CPipe> pipe(m_Factory.CreatePipe(nullptr, RW()));
    auto* hid = dynamic_cast<CUSBHIDPipe*>(pipe.get());
    ASSERT_NE(hid, nullptr);
    ASSERT_NE(hid->GetUSBHIDConfig(), nullptr);
    EXPECT_EQ(hid->GetUSBHIDConfig()->vid, 0x3EBu);
    EXPECT_EQ(hid->GetUSBHIDConfig()->devname, L"RILOHID");
    EXPECT_EQ(hid->GetUSBHIDConfig()->serialno, L"SN-9");
    std::unique_ptr<IPipeProtocol> frames(m_Factory.CreatePipeProtocol(m_pDevice.get(), 0));
    EXPECT_NE(dynamic_cast<CHIDReportPipeProtocol*>(frames.get()), nullptr);
}

}  // namespace
