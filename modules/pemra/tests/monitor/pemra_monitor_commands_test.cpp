// The Pemra monitor's buttons against the scripted collector: the commands
// each sends and in which order (reset with its start, wait and move; start,
// stop, acknowledge with the error box), the manual modes and the next-tube
// request with the operator action each records once, the buttons a run
// (or its absence) refuses, and the question before the information and
// log read-outs during a run.
#include <gtest/gtest.h>

#include <algorithm>

#include "DeviceReportHeader.h"
#include "PemraTexts.h"
#include "kvo/base/assert.h"
#include "pemra_monitor_fixture.h"
#include "pemra_worker_ids.h"

namespace pemra_monitor_test {
namespace {

using PemraMonitorCommands = PemraMonitorTest;

TEST_F(PemraMonitorCommands, ResetStartsTheCollectorWaitsForItAndMovesToTheStartTube) {
    m_Collector.m_Method.m_nStartTube = 9;
    m_Collector.SetVial(30);
    OpenPanel();
    Peer().replies[PEMRA_CMD_STATUS] = pemra_wire::PemraStatusPayload(PEMRA_STATE_RUNNING);
    Peer().Acknowledge({PEMRA_CMD_START_RUN, PEMRA_CMD_MOVE_TO_TUBE});
    kvo::sdk::MessageCapture messages;
    Click(IDC_PEMRA_MON_RESET);
    const std::vector<WORD> codes = Codes();
    ASSERT_EQ(codes, (std::vector<WORD>{PEMRA_CMD_START_RUN, PEMRA_CMD_MOVE_TO_TUBE}));
    const auto move = std::find_if(Peer().seen.begin(), Peer().seen.end(),
                                   [](const auto& r) { return r.code == PEMRA_CMD_MOVE_TO_TUBE; });
    ASSERT_NE(move, Peer().seen.end());
    EXPECT_EQ(move->payload, (pemra_wire::Bytes{0x00, 0x09}));
    const auto start = std::find_if(Peer().seen.begin(), Peer().seen.end(),
                                    [](const auto& r) { return r.code == PEMRA_CMD_START_RUN; });
    EXPECT_TRUE(std::any_of(start, move, [](const auto& r) { return r.code == PEMRA_CMD_STATUS; }))
        << "the state is read between start and move";
    EXPECT_EQ(m_Collector.GetTube(), 9);
    EXPECT_EQ(Actions(messages), std::vector<long>{IDS_PEMRA_MON_MANUAL_RESET});
}

TEST_F(PemraMonitorCommands, StartStopAndResumeEachSendOnce) {
    OpenPanel();
    Peer().replies[PEMRA_CMD_STATUS] = pemra_wire::PemraStatusPayload(PEMRA_STATE_IDLE);
    Peer().Acknowledge({PEMRA_CMD_START_RUN, PEMRA_CMD_STOP_RUN});
    // The hidden buttons still act when clicked (the monitor's own test aid).
    m_pHost->m_Panel.OnCommand(IDC_PEMRA_MON_START, BN_CLICKED);
    m_pHost->m_Panel.OnCommand(IDC_PEMRA_MON_STOP, BN_CLICKED);
    EXPECT_EQ(Codes(), (std::vector<WORD>{PEMRA_CMD_START_RUN, PEMRA_CMD_STOP_RUN}));

    SetRunActive(true);
    Refresh();
    kvo::sdk::MessageCapture messages;
    Click(IDC_PEMRA_MON_WASTE_ALL);
    EXPECT_EQ(m_Collector.GetManualMode(), CPemra_FRC::MANUAL_WASTE_ALL);
    Click(IDC_PEMRA_MON_RESUME);
    EXPECT_EQ(m_Collector.GetManualMode(), CPemra_FRC::MANUAL_METHOD);
    EXPECT_EQ(Actions(messages), (std::vector<long>{IDS_PEMRA_WASTE_ALL_PRESSED, IDS_PEMRA_METHOD_RESUME_PRESSED}));
    EXPECT_EQ(Codes().size(), 2u) << "manual modes are the worker's to carry out";
}

TEST_F(PemraMonitorCommands, RunButtonsActOnlyDuringARunAndRecordOnce) {
    OpenPanel();
    kvo::sdk::MessageCapture messages;
    // No run: the buttons are disabled, and a click that reaches the panel
    // anyway changes nothing.
    for (int id : {IDC_PEMRA_MON_COLLECT_ALL, IDC_PEMRA_MON_WASTE_ALL, IDC_PEMRA_MON_NEXT}) {
        EXPECT_FALSE(Enabled(id)) << id;
        m_pHost->m_Panel.OnCommand(id, BN_CLICKED);
    }
    EXPECT_EQ(m_Collector.GetManualMode(), CPemra_FRC::MANUAL_METHOD);
    EXPECT_TRUE(Actions(messages).empty());

    SetRunActive(true);
    Refresh();
    Click(IDC_PEMRA_MON_COLLECT_ALL);
    Click(IDC_PEMRA_MON_COLLECT_ALL);  // the mode stays: nothing more recorded
    EXPECT_EQ(m_Collector.GetManualMode(), CPemra_FRC::MANUAL_COLLECT_ALL);
    Click(IDC_PEMRA_MON_NEXT);
    EXPECT_EQ(Actions(messages), (std::vector<long>{IDS_PEMRA_COLLECT_ALL_PRESSED, IDS_PEMRA_MANUAL_NEXT_PRESSED}));
    EXPECT_TRUE(Codes().empty());

    // During a run Reset is refused even when its click reaches the panel.
    EXPECT_FALSE(Enabled(IDC_PEMRA_MON_RESET));
    m_pHost->m_Panel.OnCommand(IDC_PEMRA_MON_RESET, BN_CLICKED);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(PemraMonitorCommands, DecodeErrorsAcknowledgesAndListsHighestFirst) {
    CBitMask64 errors;
    errors.Set(3);
    errors.Set(12);
    m_Module.Device()->SetMasks(errors, CBitMask64());
    OpenPanel();
    Peer().Acknowledge({PEMRA_CMD_ACK_ERRORS});
    Click(IDC_PEMRA_MON_DECODE_ERRORS);
    EXPECT_EQ(Codes(), std::vector<WORD>{PEMRA_CMD_ACK_ERRORS});
    Click(IDC_PEMRA_MON_DECODE_WARNINGS);
    EXPECT_EQ(Codes().size(), 1u) << "warnings are not acknowledged";
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, L"Decode Errors");
    EXPECT_EQ(boxes[0].text, (L"012: " + ErrorText(12) + L"\r\n003: " + ErrorText(3) + L"\r\n").GetString());
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(boxes[1].caption, L"Decode Warnings");
    EXPECT_EQ(boxes[1].text, L"No warning.");
}

// The device writes an output only over a running link; in demo mode it goes
// to the device's output cache, which the toggle takes its state from.
TEST_F(PemraMonitorCommands, OutputClickTogglesOutputZero) {
    m_Module.SetDemo(true);
    OpenPanel();
    Click(IDC_PEMRA_MON_OUTPUT);
    EXPECT_EQ(m_Module.Device()->GetCachedOutputs() & 1, 1);
    Click(IDC_PEMRA_MON_OUTPUT);
    EXPECT_EQ(m_Module.Device()->GetCachedOutputs() & 1, 0);
    EXPECT_TRUE(Codes().empty()) << "demo: nothing reaches the instrument";
}

TEST_F(PemraMonitorCommands, InfoAndLogAskDuringARunAndOpenWithTheHeader) {
    OpenPanel();
    auto* ro = dynamic_cast<CPemraROConfig*>(m_Module.Device()->GetROConfig());
    ASSERT_NE(ro, nullptr);
    std::vector<std::wstring> opened;
    std::wstring driver, serial;
    m_pHost->m_Panel.m_OpenInfo = [&](HWND, CDevice*, const DeviceReportHeader& h) {
        opened.push_back(L"info");
        driver = h.GetDriver().GetString();
        serial = h.GetSerialNumber().GetString();
    };
    m_pHost->m_Panel.m_OpenLog = [&](HWND, CDevice*, const DeviceReportHeader&) { opened.push_back(L"log"); };

    Click(IDC_PEMRA_MON_INFO);  // no run: no question
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
    EXPECT_EQ(driver, L"KvoVakuPemra v1.7.0.0");
    EXPECT_EQ(serial, ro->GetSerialNumber().GetString());

    SetRunActive(true);
    {
        drive::Script script;
        script.answer(IDNO);
        m_pHost->m_Panel.OnCommand(IDC_PEMRA_MON_LOG, BN_CLICKED);
        EXPECT_TRUE(script.finished());
    }
    {
        drive::Script script;
        script.answer(IDYES);
        m_pHost->m_Panel.OnCommand(IDC_PEMRA_MON_INFO, BN_CLICKED);
    }
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"info", L"info"}));
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, L"Analysis is running! Are you sure to read log data now?");
    EXPECT_EQ(boxes[1].text, L"Analysis is running! Are you sure to read info data now?");
    EXPECT_EQ(boxes[0].caption, L"Warning");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2));

    // Without the read-only configuration nothing opens.
    kvo::base::AssertCapture capture;
    SetRunActive(false);
    m_Module.Device()->SetROConfig(nullptr);
    Click(IDC_PEMRA_MON_LOG);
    EXPECT_EQ(opened.size(), 2u);
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"pRO!=0");
}

}  // namespace
}  // namespace pemra_monitor_test
