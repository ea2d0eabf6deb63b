// The Heliq monitor's buttons against the scripted thermostat: what each
// sends (the control's opposite state, the output, the error
// acknowledgement), a refusal told to the user, the decode boxes, and Info
// and Log asking first during a run, telling the station when read anyway,
// and reading their report from the thermostat.
#include <gtest/gtest.h>

#include "DevReport_ids.h"
#include "HeliqProtocol.h"
#include "heliq_monitor_fixture.h"

namespace heliq_monitor_test {
namespace {

using HeliqMonitorCommands = HeliqMonitorTest;

TEST_F(HeliqMonitorCommands, ControlButtonAsksForTheOppositeOfTheReportedState) {
    struct Case {
        DWORD status;
        Bytes sent;
    };
    const Case cases[] = {{0xC0, {2}}, {0xC3, {2}}, {0x80, {1}}, {0x40, {1}}};
    m_Module.Acknowledge({HELIQ_CMD_CONTROL});
    OpenPanel();
    for (const Case& c : cases) {
        m_Module.Peer().seen.clear();
        ThermostatStatus s;
        s.Status = c.status;
        SetStatus(s);
        Refresh();
        Click(IDC_HELIQ_MON_HEATING);
        EXPECT_EQ(Sent(HELIQ_CMD_CONTROL), std::vector<Bytes>{c.sent}) << c.status;
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(HeliqMonitorCommands, ARefusedControlOrOutputIsTold) {
    m_Module.RefuseNext(HELIQ_CMD_CONTROL, 1);
    OpenPanel();
    Click(IDC_HELIQ_MON_HEATING);
    EXPECT_EQ(Sent(HELIQ_CMD_CONTROL).size(), 1u);
    // Communication is not running: the runtime's output write cannot reach
    // the thermostat and says so.
    Click(IDC_HELIQ_MON_OUTPUT);
    EXPECT_TRUE(Sent(HELIQ_CMD_DIGITAL_OUTPUT).empty());
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].second, L"The thermostat did not take the temperature control's new state.");
    EXPECT_EQ(boxes[1].second, L"The thermostat did not take the digital output's new state.");
    EXPECT_EQ(kvo::user::messageBoxLog()[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
}

TEST_F(HeliqMonitorCommands, OutputButtonSetsTheOtherStateThroughTheRuntime) {
    // Demo: the runtime keeps the output, nothing reaches a thermostat.
    m_Module.SetDemo(true);
    OpenPanel();
    BYTE value = 9;
    Click(IDC_HELIQ_MON_OUTPUT);
    ASSERT_TRUE(m_Module.Device()->GetOutputValue(0, &value));
    EXPECT_EQ(value, 1);
    ThermostatStatus s;
    s.DigitalOutput = 1;
    SetStatus(s);
    Click(IDC_HELIQ_MON_OUTPUT);
    ASSERT_TRUE(m_Module.Device()->GetOutputValue(0, &value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(Codes().empty());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(HeliqMonitorCommands, TheRuntimesOutputWriteSendsTheOutputCommand) {
    m_Module.Acknowledge({HELIQ_CMD_DIGITAL_OUTPUT});
    CHeliqProtocol* protocol = m_Module.Device()->GetHeliqProtocol();
    EXPECT_TRUE(protocol->WriteDigitalOutputs(1));
    EXPECT_TRUE(protocol->WriteDigitalOutputs(0xFE));
    EXPECT_EQ(Sent(HELIQ_CMD_DIGITAL_OUTPUT), (std::vector<Bytes>{{0, 1, 0, 0}, {0, 0, 0, 0}}));
    m_Module.RefuseNext(HELIQ_CMD_DIGITAL_OUTPUT, 1);
    EXPECT_FALSE(protocol->WriteDigitalOutputs(1));
}

TEST_F(HeliqMonitorCommands, DecodeErrorsAcknowledgesAndListsHighestFirst) {
    ThermostatStatus s;
    for (int code : {6, 36, 40}) s.ErrorMask.Set(code);
    SetStatus(s);
    m_Module.Acknowledge({HELIQ_CMD_CONTROL});
    OpenPanel();
    Click(IDC_HELIQ_MON_DECODE_ERRORS);
    EXPECT_EQ(Sent(HELIQ_CMD_CONTROL), (std::vector<Bytes>{{7}}));
    // No warning: the button is disabled; a click that reaches the panel
    // still tells, and sends nothing.
    EXPECT_FALSE(Enabled(IDC_HELIQ_MON_DECODE_WARNINGS));
    Command(IDC_HELIQ_MON_DECODE_WARNINGS);
    EXPECT_EQ(Codes().size(), 1u);
    EXPECT_EQ(Boxes(), (std::vector<std::pair<std::wstring, std::wstring>>{
                           {L"Decode Errors",
                            L"040: Reserve.\r\n036: Heater current failed!\r\n006: Ethernet init error!\r\n"},
                           {L"Decode Warnings", L"No warning."}}));

    // Without errors the thermostat is still told the list was taken.
    SetStatus(ThermostatStatus{});
    kvo::user::clearMessageBoxLog();
    Click(IDC_HELIQ_MON_DECODE_ERRORS);
    EXPECT_EQ(Sent(HELIQ_CMD_CONTROL).size(), 2u);
    EXPECT_EQ(Boxes(), (std::vector<std::pair<std::wstring, std::wstring>>{{L"Decode Errors", L"No error."}}));

    // In demo mode the list is shown and nothing is sent.
    m_Module.SetDemo(true);
    kvo::user::clearMessageBoxLog();
    Click(IDC_HELIQ_MON_DECODE_ERRORS);
    EXPECT_EQ(Sent(HELIQ_CMD_CONTROL).size(), 2u);
    EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(HeliqMonitorCommands, DecodeWarningsListsTheWarningsAndSendsNothing) {
    ThermostatStatus s;
    s.WarningMask.Set(3);
    SetStatus(s);
    OpenPanel();
    Click(IDC_HELIQ_MON_DECODE_WARNINGS);
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Boxes(), (std::vector<std::pair<std::wstring, std::wstring>>{
                           {L"Decode Warnings", L"003: EEPROM access denied!\r\n"}}));
}

TEST_F(HeliqMonitorCommands, InfoAndLogAskDuringARunAndTellTheStationWhenReadAnyway) {
    OpenPanel();
    std::vector<std::wstring> opened;
    m_pHost->m_Panel.m_OpenInfo = [&](HWND, CSubDevice* sub) {
        EXPECT_EQ(sub, m_Module.Thermostat());
        opened.push_back(L"info");
    };
    m_pHost->m_Panel.m_OpenLog = [&](HWND, CSubDevice*) { opened.push_back(L"log"); };

    kvo::sdk::MessageCapture messages;
    Click(IDC_HELIQ_MON_INFO);  // no run: no question
    EXPECT_TRUE(Boxes().empty());
    SetRunning(true);
    for (int id : {IDC_HELIQ_MON_INFO, IDC_HELIQ_MON_LOG}) {
        for (int answer : {IDNO, IDYES}) {
            drive::Script script;
            script.answer(answer);
            Command(id);  // disabled during a run; asked when it reaches the panel
            EXPECT_TRUE(script.finished());
        }
    }
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"info", L"info", L"log"}));
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, L"Analysis is running! Are you sure to read info data now?");
    EXPECT_EQ(boxes[2].text, L"Analysis is running! Are you sure to read log data now?");
    EXPECT_EQ(boxes[0].caption, L"Warning");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2));
    std::vector<std::pair<long, long>> told;
    for (const auto& m : messages.messages())
        if (m.kind == kvo::sdk::MessageKind::SubDeviceEvent) told.emplace_back(m.severity, m.code);
    EXPECT_EQ(told, (std::vector<std::pair<long, long>>{{3, IDS_HELIQ_MON_INFO_DURING_RUN},
                                                        {3, IDS_HELIQ_MON_LOG_DURING_RUN}}));
}

TEST_F(HeliqMonitorCommands, InfoReadsTheReportFromTheThermostat) {
    m_Module.Script().replies[HELIQ_CMD_READ_SET_TEMPERATURE] = {0x0F, 0xA0};  // 40.00
    std::wstring shown;
    OpenPanel();
    drive::Script script;
    script.dialog([&](HWND dialog) {
        shown = drive::text(::GetDlgItem(dialog, IDC_DEV_REPORT_TEXT));
        drive::click(::GetDlgItem(dialog, IDCANCEL));
    });
    Click(IDC_HELIQ_MON_INFO);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(Codes().front(), HELIQ_CMD_READ_SET_TEMPERATURE);
    EXPECT_NE(shown.find(L"KvoVakuHeliq v2.9.0.0"), std::wstring::npos) << testing::PrintToString(shown);
    EXPECT_NE(shown.find(L"40 \u00b0C"), std::wstring::npos) << "the set temperature the thermostat reported";
}

}  // namespace
}  // namespace heliq_monitor_test
