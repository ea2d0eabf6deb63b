// The Gantu monitor's buttons against the scripted pump: what each sends and
// in which order (stop, resume, the output, the learning codes, the error
// acknowledgement), the operator action each records, the boxes that tell a
// refusal or ask first (learning without compensation, a run in progress),
// and the information button reading its report from the pump.
#include <gtest/gtest.h>

#include <algorithm>

#include "CtrlApp.h"
#include "DevReport_ids.h"
#include "gantu_monitor_fixture.h"

namespace gantu_monitor_test {
namespace {

using GantuMonitorCommands = GantuMonitorTest;

TEST_F(GantuMonitorCommands, StopSendsZeroFlowAndStopAndRecordsTheActionByRun) {
    for (bool running : {false, true}) {
        // The peer keeps its requests across passes. Without clearing, the second pass would also
        // see the codes of the first.
        Peer().seen.clear();
        Acknowledge({0x181, 0x123});
        SetRunning(running);
        // A set flow other than zero, so that the zeros read after the click can only come from
        // the stop.
        for (int i = 0; i < GANTU_CHANNELS; ++i) m_Module.Channel(i)->SetSetFlow(0.5);
        OpenPanel();
        kvo::sdk::MessageCapture messages;
        Click(IDC_GANTU_MON_STOP);
        // Zero flow goes out before the stop command. The exact match also shows that opening the
        // panel sends nothing by itself.
        EXPECT_EQ(Codes(), (std::vector<unsigned short>{0x181, 0x123})) << running;
        EXPECT_EQ(Sent(0x181), (std::vector<Bytes>{{0, 0, 0, 0}})) << running;
        // In the 0x123 command the byte 2 is the stop. The resume test looks for the same byte.
        EXPECT_EQ(Sent(0x123), (std::vector<Bytes>{{2}})) << running;
        for (int i = 0; i < GANTU_CHANNELS; ++i) EXPECT_EQ(m_Module.Channel(i)->GetSetFlow(), 0.0) << i;
        // During a run the action is filed with the run (5), else as an
        // operator action (3).
        EXPECT_EQ(Actions(messages), (std::vector<std::pair<long, long>>{{running ? 5 : 3, IDS_GANTU_MON_STOPPED}}));
    }
}

TEST_F(GantuMonitorCommands, ResumeStopsThenAppliesTheMethodsStart) {
    // 0x189 is answered too, because applying the method's start may send more than the flow and
    // the command.
    Acknowledge({0x181, 0x123, 0x189});
    OpenPanel();
    kvo::sdk::MessageCapture messages;
    Click(IDC_GANTU_MON_RESUME);
    const std::vector<unsigned short> codes = Codes();
    // Guards the iterator arithmetic below: begin() + 2 is valid only with at least two codes, and
    // a third is needed for the start to follow the stop.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(std::vector<unsigned short>(codes.begin(), codes.begin() + 2),
              (std::vector<unsigned short>{0x181, 0x123}));
    // Only the first 0x123 is fixed as the stop. Applying the method may send further commands
    // under the same code.
    EXPECT_EQ(Sent(0x123).front(), Bytes{2});
    // The search starts at the third code, as the first 0x181 is the stop's zero flow and would
    // satisfy it wrongly.
    EXPECT_NE(std::find(codes.begin() + 2, codes.end(), 0x181), codes.end()) << "the method's initial flow follows";
    EXPECT_EQ(Actions(messages), (std::vector<std::pair<long, long>>{{3, IDS_GANTU_MON_RESUMED}}));
}

TEST_F(GantuMonitorCommands, LearningSendsItsCodeAfterTheQuestionsAsked) {
    struct Case {
        const char* what;
        DWORD compensation;
        bool learning, running;
        // Empty means that no box is expected. With a run in progress the first answer belongs to
        // the run question and the next one to the keep-or-drop question.
        std::vector<int> answers;  // the boxes' answers, in order
        // Payloads of 0x123: 104 starts learning, 109 stops it and keeps the best result, 105
        // stops it and drops the result. Empty means the click ended without a command.
        std::vector<Bytes> sent;
        std::vector<std::wstring> captions;
    };
    const Case cases[] = {
        {"no compensation", 0, false, false, {IDOK}, {}, {L"Start learning"}},
        {"start", 1, false, false, {}, {{104}}, {}},
        {"stop keeping the best", 2, true, false, {IDYES}, {{109}}, {L"Stop learning"}},
        {"stop dropping it", 2, true, false, {IDNO}, {{105}}, {L"Stop learning"}},
        {"run: not now", 1, false, true, {IDNO}, {}, {L"Start learning"}},
        {"run: yes, then stop", 1, true, true, {IDYES, IDYES}, {{109}}, {L"Start learning", L"Stop learning"}},
    };
    for (const Case& c : cases) {
        Peer().seen.clear();
        Acknowledge({0x123});
        kvo::user::clearMessageBoxLog();
        PumpStatus s;
        s.CompensationMode = c.compensation;
        // The pump reports learning as a warning bit, and the panel reads it to decide whether the
        // click starts or stops. The button keeps no state of its own.
        s.Warnings.Set(CGantuMonitorPanel::kLearningWarning, c.learning);
        SetStatus(s);
        SetRunning(c.running);
        OpenPanel();
        {
            // The answers are queued before the click, since a message box blocks inside Click
            // until it is answered.
            drive::Script script;
            for (int answer : c.answers) script.answer(answer);
            Click(IDC_GANTU_MON_LEARNING);
            // A box that did not appear leaves its answer unused, so this catches a missing
            // question as well as the caption check does.
            EXPECT_TRUE(script.finished()) << c.what;
        }
        EXPECT_EQ(Sent(0x123), c.sent) << c.what;
        std::vector<std::wstring> captions;
        for (const auto& box : kvo::user::messageBoxLog()) captions.push_back(box.caption);
        EXPECT_EQ(captions, c.captions) << c.what;
    }
    // The log is cleared at the start of each case, so it now holds the two boxes of the last one,
    // with the run question first.
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, L"Analysis is running! Are you sure to start/stop compensation learning now?");
    // MB_DEFBUTTON2 makes No the default, so a stray Enter does not disturb a running analysis.
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2));
}

TEST_F(GantuMonitorCommands, DecodeErrorsAcknowledgesOnceAndListsHighestFirst) {
    PumpStatus s;
    // Codes on both sides of 32, so an error set cut to 32 bits would lose 40 and 45.
    for (int code : {3, 17, 40, 45}) s.Errors.Set(code);
    SetStatus(s);
    Acknowledge({0x123});
    OpenPanel();
    Click(IDC_GANTU_MON_DECODE_ERRORS);
    // Four errors give a single command with byte 7: the list is acknowledged as a whole, not per
    // error.
    EXPECT_EQ(Sent(0x123), (std::vector<Bytes>{{7}}));
    // Disabled without a warning; a click that reaches the panel still
    // tells, and acknowledges nothing.
    EXPECT_FALSE(Enabled(IDC_GANTU_MON_DECODE_WARNINGS));
    Command(IDC_GANTU_MON_DECODE_WARNINGS);
    EXPECT_EQ(Codes().size(), 1u) << "warnings are not acknowledged";

    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, L"Decode Errors");
    std::wstring expected;
    // Set in rising order above, expected in falling order. Each line is the code padded to three
    // digits followed by its text, so 3 starts with "003: ".
    for (int code : {45, 40, 17, 3}) {
        wchar_t number[8];
        swprintf(number, 8, L"%03d: ", code);
        expected += number + std::wstring(State()->GetErrorText(code).GetString()) + L"\r\n";
    }
    EXPECT_EQ(boxes[0].text, expected);
    EXPECT_EQ(boxes[1].caption, L"Decode Warnings");
    EXPECT_EQ(boxes[1].text, L"No warning.");

    // Without errors the pump is still told the list was taken.
    SetStatus(PumpStatus{});
    kvo::user::clearMessageBoxLog();
    Click(IDC_GANTU_MON_DECODE_ERRORS);
    // The requests were not cleared, so the count is the earlier acknowledgement plus this one.
    EXPECT_EQ(Sent(0x123).size(), 2u);
    ASSERT_EQ(kvo::user::messageBoxLog().size(), 1u);
    EXPECT_EQ(kvo::user::messageBoxLog()[0].text, L"No error.");
}

TEST_F(GantuMonitorCommands, OutputClickAsksForTheOtherStateThanThePumpReported) {
    Acknowledge({0x1A7});
    PumpStatus s;
    s.DigitalOutput = 0;
    SetStatus(s);
    OpenPanel();
    Click(IDC_GANTU_MON_OUTPUT);
    // The panel inverts the state the pump last reported, not the one it last asked for. Without
    // this new status the second click would ask for 1 again.
    s.DigitalOutput = 1;
    SetStatus(s);
    Click(IDC_GANTU_MON_OUTPUT);
    EXPECT_EQ(Sent(0x1A7), (std::vector<Bytes>{{0, 1, 0, 0}, {0, 0, 0, 0}}));

    // Demo: the simulated output takes it, nothing reaches the pump.
    Peer().seen.clear();
    // The last status still reports the output as 1, so the first click in demo mode sets the
    // simulated output to 0. After a reported 0 the next click sets it to 1.
    m_Module.SetDemo(true);
    Click(IDC_GANTU_MON_OUTPUT);
    EXPECT_EQ(m_Module.Device()->GetSimulatedOutput(), 0);
    s.DigitalOutput = 0;
    SetStatus(s);
    Click(IDC_GANTU_MON_OUTPUT);
    EXPECT_EQ(m_Module.Device()->GetSimulatedOutput(), 1);
    EXPECT_TRUE(Peer().seen.empty());
}

TEST_F(GantuMonitorCommands, InfoAndLogAskDuringARunAndOpenOverTheMaster) {
    // Only channel 1 is set to psi and the panel is opened on that channel. The unit must follow
    // channel 1 although the device passed to the opener is channel 0.
    m_Module.RW()->m_Gantu_LCConfig[1].m_Units.m_nUnits[CUserUnits::PRESSURE] = CPressure::pu_psi;
    OpenPanel(1);
    std::vector<std::wstring> opened;
    std::vector<long> units;
    std::vector<CSubDevice*> channels;
    auto opener = [&](const wchar_t* what) {
        // The label is captured by value because the outer lambda's parameter is gone once it
        // returns. The vectors are captured by reference and outlive the panel's use of them in
        // this test.
        return [&, what](HWND, CSubDevice* channel, long unit) {
            opened.push_back(what);
            units.push_back(unit);
            channels.push_back(channel);
        };
    };
    // Replacing both openers records the call instead of showing a real dialog, so the script only
    // has to answer the questions.
    m_pHost->m_Panel.m_OpenInfo = opener(L"info");
    m_pHost->m_Panel.m_OpenLog = opener(L"log");

    Click(IDC_GANTU_MON_INFO);  // no run: no question
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
    SetRunning(true);
    // No comes first and must open nothing, Yes then opens the log once. That gives two boxes but
    // a single "log" entry.
    for (int answer : {IDNO, IDYES}) {
        drive::Script script;
        script.answer(answer);
        Command(IDC_GANTU_MON_LOG);  // disabled during a run; asked when it reaches the panel
        EXPECT_TRUE(script.finished());
    }
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"info", L"log"}));
    EXPECT_EQ(units, (std::vector<long>{CPressure::pu_psi, CPressure::pu_psi})) << "the monitor's channel's unit";
    EXPECT_EQ(channels, (std::vector<CSubDevice*>{m_Module.Channel(0), m_Module.Channel(0)})) << "the master asks";
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, L"Analysis is running! Are you sure to read log data now?");
    EXPECT_EQ(boxes[0].caption, L"Warning");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2));
}

TEST_F(GantuMonitorCommands, InfoReadsTheReportFromThePump) {
    Peer().replies[0x120] = Bytes(36, 0);
    // Bytes 18 and 19 hold the flow with the high byte first: 0x04E2 is 1250, shown as 1.25
    // ml/min.
    Peer().replies[0x120][18] = 0x04;
    Peer().replies[0x120][19] = 0xE2;  // 1250 / 1000 ml/min
    Peer().replies[0x120][32] = 0x80;
    // What the report reads of the configurations: the user's gradient
    // cycles and the pump's limits.
    m_Module.RW()->m_nGradCycles = 2;
    m_Module.RO()->m_Limits.MaxPurgeFlow = 13.75;
    std::wstring shown;
    OpenPanel();
    drive::Script script;
    // The text is copied inside the callback, because the dialog is modal and its controls are
    // gone by the time Click returns. Cancel is what lets Click return.
    script.dialog([&](HWND dialog) {
        shown = drive::text(::GetDlgItem(dialog, IDC_DEV_REPORT_TEXT));
        drive::click(::GetDlgItem(dialog, IDCANCEL));
    });
    Click(IDC_GANTU_MON_INFO);
    EXPECT_TRUE(script.finished());
    const std::vector<unsigned short> codes = Codes();
    EXPECT_EQ(codes.front(), 0x120) << "the status first: its shares are the concentrations";
    EXPECT_NE(shown.find(L"KvoVakuGantu v3.6.0.0"), std::wstring::npos);
    EXPECT_NE(shown.find(L"1.25 ml/min"), std::wstring::npos) << "the flow the pump reported";
    EXPECT_NE(shown.find(L"Grad. cycles: \t2"), std::wstring::npos);
    EXPECT_NE(shown.find(L"13.75"), std::wstring::npos) << "the limits block";
}

}  // namespace
}  // namespace gantu_monitor_test
