// The Nerio device against the simulator's input box in this process: the
// factory's HID pipe finds the virtual box, the runtime's receive thread
// reads its reports through the report frame layer into the device
// protocol, and the edges reach the station and the collector. The box plays
// a report script; every expected edge and the report it comes with follow
// from the debounce and hysteresis rules, worked out beside the script.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "USBHIDPipe.h"
#include "kvo/sdk/device_link.h"
#include "kvo/sdk/messages.h"
#include "kvo/sim/hid_box_model.h"
#include "kvo/sim/hid_endpoint.h"
#include "kvo/sim/report_script.h"
#include "nerio_fixture.h"
#include "wait_for.h"

namespace {

using namespace std::chrono_literals;
using kvo::test::waitFor;
using nerio_test::NerioModuleTest;

kvo::sim::Bytes Report(unsigned counter, bool di2, unsigned millivolts) {
    return {0,
            3,
            static_cast<std::uint8_t>(counter >> 8),
            static_cast<std::uint8_t>(counter),
            1,
            static_cast<std::uint8_t>(di2 ? 1 : 0),
            static_cast<std::uint8_t>(millivolts >> 8),
            static_cast<std::uint8_t>(millivolts),
            0};
}

// One report every 10 ms, the box's counter in step with the script's time.
// Filter times are the default 40 ms, thresholds 800/600 mV.
//   input 2   on; from 1500 it bounces off-on-off and stays off from 1520: the
//             edge (off) passes with the report at 1560; on again at 2500:
//             the edge with 2540.
//   at 2005   three reports of another length (7, 12 and 1 bytes), the
//             first two with input 2 on and a counter 495 ms ahead: were one
//             taken, the gap would reset the filters and input 2 would flip
//             at once, twice. (An unnumbered box cannot send another id; the
//             pipe's own tests cover that.)
//   input 3   2500 mV; 3000-3290 noise inside the band (610/795 mV): no edge;
//             599 mV at 3300 (off), 650 mV after it (in the band, stays off):
//             the edge with 3340; 800 mV from 3600 (on): the edge with 3640.
//   4000      unplugged; replugged at 4500 with input 2 off meanwhile. The
//             first report read after the reconnection is more than 100 ms
//             on: the filters take its levels at once, the edge comes with it.
std::string Script() {
    std::string text = "# the Nerio box test's run\n";
    auto line = [&](unsigned t, const kvo::sim::Bytes& report) {
        text += kvo::sim::formatScriptLine(t, report) + "\n";
    };
    for (unsigned t = 0; t < 4000; t += 10) {
        const bool di2 = t < 1500 || t == 1510 || t >= 2500;
        unsigned mv = 2500;
        if (t >= 3000 && t < 3300) mv = (t / 10) % 2 ? 610 : 795;
        if (t == 3300) mv = 599;
        if (t > 3300 && t < 3600) mv = 650;
        if (t >= 3600) mv = 800;
        line(t, Report(t, di2, mv));
        if (t == 2000) {
            const kvo::sim::Bytes ahead = Report(2500, true, 2500);
            line(2005, kvo::sim::Bytes(ahead.begin(), ahead.begin() + 7));
            kvo::sim::Bytes longer = ahead;
            longer.insert(longer.end(), {0, 0, 0});
            line(2005, longer);
            line(2005, kvo::sim::Bytes(ahead.begin(), ahead.begin() + 1));
        }
    }
    text += "4000 unplug\n4500 replug\n";
    for (unsigned t = 4500; t <= 6500; t += 10) line(t, Report(t, false, 2500));
    return text;
}

TEST_F(NerioModuleTest, EdgesOfTheBoxReachTheStationAndTheCollectorAcrossAnUnplug) {
    kvo::sdk::MessageCapture messages;
    m_pDevice->UsePipeBox();
    m_pDevice->BindDigIO(NERIO_CLSID_FRC);
    m_Sink.StampInputsWith([this] { return m_pDevice->GetLastCounter(); });
    StartRun();
    At(1.0);

    auto options = kvo::sim::hidbox::presetOptions(kvo::sim::hidbox::Preset::Nerio);
    options.script = kvo::sim::parseReportScript(Script(), "nerio_box_mt");
    auto box = kvo::sim::startHidBox(std::make_unique<kvo::sim::HidBoxModel>(options));
    m_pDevice->StartCommunication(0);

    ASSERT_TRUE(waitFor([&] { return m_pDevice->IsReportSeen(); }, 1400ms)) << "no report before the first edge";
    ASSERT_LT(m_pDevice->GetLastCounter(), 1500);
    ASSERT_TRUE(waitFor([&] { return m_Sink.Inputs().size() >= 5; }, 12000ms)) << m_Sink.Inputs().size();
    std::this_thread::sleep_for(100ms);  // nothing more follows

    const std::vector<std::vector<long>> inputs = m_Sink.Inputs();
    ASSERT_EQ(inputs.size(), 5u);
    const struct {
        long input, level, counter;
    } expected[] = {{1, 0, 1560}, {1, 1, 2540}, {2, 0, 3340}, {2, 1, 3640}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(inputs[i].size(), 4u);
        EXPECT_EQ(inputs[i][1], expected[i].input);
        EXPECT_EQ(inputs[i][2], expected[i].level);
        EXPECT_EQ(inputs[i][3], expected[i].counter);
    }
    EXPECT_EQ(inputs[4][1], 1);
    EXPECT_EQ(inputs[4][2], 0);
    EXPECT_GE(inputs[4][3], 4500) << "the first report after the replug";
    EXPECT_EQ(inputs[4][3] % 10, 0);

    std::vector<std::pair<long, long>> events;  // (type, id)
    for (const auto& e : m_Sink.Events()) events.emplace_back(e.type, e.id);
    const std::vector<std::pair<long, long>> expectedEvents = {
        {kRecycleType, 0}, {kRecycleType, 1}, {kFractionType, 0}, {kFractionType, 1}, {kRecycleType, 0}};
    EXPECT_EQ(events, expectedEvents);

    CPipeProxy* proxy = m_pDevice->GetPipeProxy(0);
    auto* pipe = dynamic_cast<CUSBHIDPipe*>(proxy ? proxy->GetPipe() : nullptr);
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(pipe->GetDroppedReports(), 3u);
    EXPECT_EQ(pipe->GetSerialNumberString(), L"NER00001");
    m_pDevice->StopCommunication();

    // Told to the station as warnings: the first report left out, the box
    // gone, then back.
    std::vector<std::pair<long, std::wstring>> told;  // (code, text)
    for (const auto& m : messages.messages())
        if (m.kind == kvo::sdk::MessageKind::DeviceError) {
            EXPECT_EQ(m.severity, kvo::sdk::DeviceLink::kWarningSeverity) << CStringA(m.text.c_str()).GetString();
            told.emplace_back(m.code, m.text);
        }
    const std::vector<std::pair<long, std::wstring>> expectedTold = {
        {USBHID_ERROR_REPORT,
         L"The input box (SN NER00001) sent what is no whole input report; it is left out. Input report dropped: 7 "
         L"bytes led by id 0 (a report has 9 bytes led by id 0); further ones are only counted"},
        {kvo::sdk::DeviceLink::kCodeNoFrames,
         L"The input box (SN NER00001) is gone: its inputs are not followed until it is back"},
        {kvo::sdk::DeviceLink::kCodeRestored, L"The input box (SN NER00001) is back: its inputs are followed again"}};
    EXPECT_EQ(told, expectedTold);
}

}  // namespace
