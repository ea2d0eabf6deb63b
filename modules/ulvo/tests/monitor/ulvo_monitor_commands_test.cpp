// The Ulvo monitor's buttons against the simulator's Ulvo model in process:
// the commands each sends and in which order (lamp switching with and without
// the wait for the lamps to go off, autozero with its question during a run,
// acknowledge with the error box, the output toggle), the scan dialog filled
// from a simulator scan, the box of a scan that cannot be read, and the file
// names the scan and information dialogs propose for an instrument whose
// texts a file name cannot hold.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "DevReport_ids.h"
#include "SimpleGraph.h"
#include "UlvoDetScanDlg.h"
#include "UlvoROConfig.h"
#include "UlvoTexts.h"
#include "Ulvo_DetectorProtocol.h"
#include "afxdlgs.h"
#include "kvo/base/assert.h"
#include "kvo/sdk/messages.h"
#include "ulvo_monitor_fixture.h"

namespace ulvo_monitor_test {
namespace {

using UlvoMonitorCommands = UlvoMonitorTest;

// A ready instrument with both lamps on unless told otherwise. In these tests lamp code 0 is off
// and 1 is on; the other codes passed in stand for a lamp that is neither.
CUlvoStatus UlvoMonReady(int d2Lamp = 1, int wLamp = 1) {
    CUlvoStatus status;
    status.m_nState = ULVO_STATE_READY;
    status.m_nD2Lamp = d2Lamp;
    status.m_nWLamp = wLamp;
    return status;
}

// The payloads of the lamp orders seen, as "d2w" pairs ("10": D2 on, W off).
std::vector<std::string> UlvoMonLampOrders(const ulvo_wire::UlvoPeer& peer) {
    // An order whose payload is not two bytes long is passed over, so a malformed one shows up as
    // a missing entry in the expected list.
    std::vector<std::string> orders;
    for (const auto& r : peer.seen)
        if (r.code == ULVO_CMD_SET_LAMPS && r.payload.size() == 2)
            orders.push_back(std::to_string(r.payload[0]) + std::to_string(r.payload[1]));
    return orders;
}

// "<prefix><kind>_<14 digits>.rtf" exactly.
bool UlvoMonIsProposal(const std::wstring& name, const std::wstring& prefix, const std::wstring& kind) {
    const std::wstring head = prefix + kind + L"_";
    // The length is checked first, which keeps the digit loop and the comparison of the ending
    // inside the string.
    if (name.size() != head.size() + 14 + 4 || name.compare(0, head.size(), head) != 0) return false;
    for (size_t i = head.size(); i < head.size() + 14; ++i)
        if (!std::iswdigit(name[i])) return false;
    return name.compare(head.size() + 14, 4, L".rtf") == 0;
}

size_t UlvoMonCount(const std::vector<WORD>& codes, WORD code) {
    // The cast makes the count unsigned, so that it compares with codes.size() without mixing
    // signs.
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
}

TEST_F(UlvoMonitorCommands, SettledOrLitLampsAreSwitchedAtOnce) {
    const struct {
        const char* name;
        int d2, w;
        int button;
        const char* order;
    } cases[] = {
        {"both off, D2", 0, 0, IDC_ULVO_MON_LAMP_D2, "10"},
        {"both on, off", 1, 1, IDC_ULVO_MON_LAMPS_OFF, "00"},
        {"D2 lit, W starting: W", 1, 2, IDC_ULVO_MON_LAMP_W, "01"},
        {"W lit, D2 unknown: both", 5, 1, IDC_ULVO_MON_LAMPS_BOTH, "11"},
    };
    // The panel is opened once, in the first round, and later rounds only give it a new status.
    // One lamp settled or lit is enough for a direct order: with D2 lit and W starting, the button
    // for W sends "01" at once, without a "00" before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetStatus(UlvoMonReady(c.d2, c.w));
        if (!m_pHost) OpenPanel();
        Refresh();
        // Forgets what opening and refreshing the panel asked for, so the codes compared below
        // come from the click alone. Doing this before Refresh could let its requests into the
        // list.
        ForgetRequests();
        Click(c.button);
        EXPECT_EQ(Codes(), std::vector<WORD>{ULVO_CMD_SET_LAMPS});
        EXPECT_EQ(UlvoMonLampOrders(m_Module.Peer()), std::vector<std::string>{c.order});
    }
}

// Lamps neither settled nor lit: both off first, the lamps read until they
// are (the instrument takes 300 ms), then the pair asked for.
TEST_F(UlvoMonitorCommands, LampsInTransitGoOffFirst) {
    SetStatus(UlvoMonReady(3, 4));
    OpenPanel();
    // Neither lamp code is plain on or off, and the panel shows the lamp as state 2. In the demo
    // test further down a lit lamp shows as 1.
    EXPECT_EQ(m_pHost->m_Panel.m_D2Lamp.m_nState, 2);
    ForgetRequests();
    Click(IDC_ULVO_MON_LAMP_D2);
    const std::vector<WORD> codes = Codes();
    // The shortest possible run is the order to go off, two reads and the final order. Checking
    // this first also keeps front() and back() off an empty list.
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(codes.front(), ULVO_CMD_SET_LAMPS);
    EXPECT_EQ(codes.back(), ULVO_CMD_SET_LAMPS);
    EXPECT_GE(UlvoMonCount(codes, ULVO_CMD_READ_LAMPS), 2u) << "the lamps took 300 ms to go off";
    // Apart from the first and last codes everything is a lamp read, so the wait sends no other
    // command and no second order to go off.
    EXPECT_EQ(UlvoMonCount(codes, ULVO_CMD_READ_LAMPS), codes.size() - 2);
    EXPECT_EQ(UlvoMonLampOrders(m_Module.Peer()), (std::vector<std::string>{"00", "10"}));
    // The model itself is asked at the end, so the orders must have taken effect and not just been
    // sent: D2 on, W off.
    EXPECT_EQ(m_Model.lampCode(0, kvo::sim::Clock::now()), 1);
    EXPECT_EQ(m_Model.lampCode(1, kvo::sim::Clock::now()), 0);
}

TEST_F(UlvoMonitorCommands, AutozeroDuringARunAsksAndRecordsTheEvent) {
    SetStatus(UlvoMonReady());
    OpenPanel();
    // The detector flag is what marks a run here; with it cleared at the end of the test the same
    // click asks nothing.
    m_Module.State2()->SetDetectorFlag(true);
    kvo::sdk::MessageCapture messages;
    // Filters the messages anew on each call, because the capture keeps growing and the list is
    // needed both after No and after Yes.
    auto events = [&] {
        std::vector<kvo::sdk::RuntimeMessage> found;
        for (const auto& m : messages.messages())
            if (m.kind == kvo::sdk::MessageKind::SubDeviceEvent) found.push_back(m);
        return found;
    };
    ForgetRequests();
    {
        drive::Script script;
        // The answer is queued before the click, since the question is shown inside the click and
        // has to be answered for it to return.
        script.answer(IDNO);
        Click(IDC_ULVO_MON_AUTOZERO);
        EXPECT_TRUE(script.finished());
    }
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Analysis is running! Are you sure to execute autozero now?");
    EXPECT_EQ(boxes[0].caption, L"Warning");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2));
    EXPECT_TRUE(Codes().empty()) << "No sends nothing";
    EXPECT_TRUE(events().empty()) << "and records nothing";
    {
        drive::Script script;
        script.answer(IDYES);
        Click(IDC_ULVO_MON_AUTOZERO);
    }
    // Requests were last forgotten before the No click. The single autozero therefore covers both
    // clicks and shows again that No sent nothing.
    EXPECT_EQ(Codes(), std::vector<WORD>{ULVO_CMD_AUTOZERO});
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].code, IDS_ULVO_MON_EVENT_AUTOZERO);
    EXPECT_EQ(events()[0].text, L"Manual autozero was done during analysis.");

    // No run: no question.
    m_Module.State2()->SetDetectorFlag(false);
    // The log still holds the two earlier questions and would fail the check for an empty one.
    kvo::user::clearMessageBoxLog();
    ForgetRequests();
    Click(IDC_ULVO_MON_AUTOZERO);
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
    EXPECT_EQ(Codes(), std::vector<WORD>{ULVO_CMD_AUTOZERO});
}

TEST_F(UlvoMonitorCommands, DecodeErrorsAcknowledgesAndListsHighestFirst) {
    CUlvoStatus status = UlvoMonReady();
    for (int e : {3, 17, 40, 41}) status.m_Errors.Set(e);
    SetStatus(status);
    OpenPanel();
    // The field has room for the three highest numbers, and the dots stand for the rest. Error 3
    // is therefore not visible here and appears in the box only.
    EXPECT_EQ(m_pHost->Text(IDC_ULVO_MON_ERRORS), L"41,40,17,...");
    ForgetRequests();
    Click(IDC_ULVO_MON_DECODE_ERRORS);
    EXPECT_EQ(Codes(), std::vector<WORD>{ULVO_CMD_ACK_ERRORS});
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Decode Errors");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
    // The box lists all four errors, highest first, each number padded to three digits and each
    // line ended by a newline, the last one included.
    const std::wstring expected = std::wstring(L"041: ") + FormatErrorText(41).GetString() + L"\n040: " +
                                  FormatErrorText(40).GetString() + L"\n017: " + FormatErrorText(17).GetString() +
                                  L"\n003: " + FormatErrorText(3).GetString() + L"\n";
    EXPECT_EQ(boxes[0].text, expected);
}

TEST_F(UlvoMonitorCommands, NoWarningSaysSoWithoutAcknowledging) {
    SetStatus(UlvoMonReady());
    OpenPanel();
    ForgetRequests();
    EXPECT_TRUE(m_pHost->m_Panel.OnCommand(IDC_ULVO_MON_DECODE_WARNINGS, BN_CLICKED));
    // With nothing to acknowledge the click sends no command at all, unlike the error button
    // above, which sends one even before its texts are read.
    EXPECT_TRUE(Codes().empty());
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"No warning.");
    EXPECT_EQ(boxes[0].caption, L"Decode Warnings");
}

// In demo mode the output goes to the device's output cache; the toggle
// takes the other state of the record's output bit, whatever the mode.
TEST_F(UlvoMonitorCommands, OutputClickTogglesOutputZero) {
    m_Module.SetDemo(true);
    // The output is set to value 0, which is the choice "Off (Open)", in place of the default 1.
    Common().m_nDOutCfg = 0;
    CUlvoStatus status = UlvoMonReady();
    SetStatus(status);
    OpenPanel();
    Click(IDC_ULVO_MON_OUTPUT);
    EXPECT_EQ(m_Module.Device()->GetCachedOutputs() & 1, 1);
    // The toggle starts from the status record, so the test writes the new state there itself
    // before the second click. With the bit clear the first click caches 1; with it set the second
    // caches 0.
    status.m_nDigOut = 0x01;
    SetStatus(status);
    Refresh();
    // The button shows the record's state after a refresh, so this must come after Refresh and
    // before the next click.
    EXPECT_TRUE(m_pHost->m_Panel.m_Output.GetState());
    Click(IDC_ULVO_MON_OUTPUT);
    EXPECT_EQ(m_Module.Device()->GetCachedOutputs() & 1, 0);
    EXPECT_TRUE(Codes().empty()) << "demo: nothing reaches the instrument";
}

// Demo mode: the lamp switches work on the state's record, and nothing the
// panel does reaches the instrument.
TEST_F(UlvoMonitorCommands, DemoModeSendsNothing) {
    m_Module.SetDemo(true);
    CUlvoStatus status = UlvoMonReady(0, 0);
    // Starts idle with both lamps off, so that the switch to ready below can be seen as the result
    // of the lamp click. The error gives the decode button something to list.
    status.m_nState = ULVO_STATE_IDLE;
    status.m_Errors.Set(5);
    SetStatus(status);
    OpenPanel();
    ForgetRequests();
    Click(IDC_ULVO_MON_LAMP_D2);
    // Reads the record back into the same variable, replacing the values set up above. The lamp
    // click has changed the state's own copy, not this one.
    m_Module.State2()->GetStatus(status);
    EXPECT_EQ(status.m_nD2Lamp, 1);
    EXPECT_EQ(status.m_nWLamp, 0);
    EXPECT_EQ(status.m_nState, ULVO_STATE_READY);
    Refresh();
    EXPECT_EQ(m_pHost->m_Panel.m_D2Lamp.m_nState, 1);
    Click(IDC_ULVO_MON_AUTOZERO);
    Click(IDC_ULVO_MON_DECODE_ERRORS);
    // No run is marked, so autozero asks nothing and the one box is the error list. The code list
    // stays empty although three buttons were used.
    EXPECT_EQ(kvo::user::messageBoxLog().size(), 1u);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(UlvoMonitorCommands, ScanDialogShowsTheSimulatorScanAndRescansEnergy) {
    SetStatus(UlvoMonReady());
    OpenPanel();
    ASSERT_TRUE(m_pHost->Enabled(IDC_ULVO_MON_SCAN));
    std::wstring caption, intensityTitle, energyTitle;
    size_t intensityPoints = 0, energyPlots = 0;
    drive::Script script;
    // Queued before the click, as the scan dialog runs inside it. Results are copied into the
    // locals above because the dialog and its graph are gone when the checks at the end run.
    script.dialog([&](HWND dialog) {
        caption = drive::text(dialog);
        auto* graph = dynamic_cast<CSimpleGraph*>(
            CWnd::FromHandlePermanent(drive::findById(dialog, IDC_ULVO_SCAN_GRAPH)));
        // If the graph is not found or does not hold two plots, the point count stays 0 and the
        // check after the dialog fails, instead of the test reading a plot that is not there.
        if (graph && graph->GetPlotCount() == 2) {
            intensityPoints = graph->GetPlot(0)->m_X.size();
            EXPECT_EQ(graph->GetPlot(1)->m_X.size(), intensityPoints);
            EXPECT_TRUE(graph->GetMessageText().IsEmpty());
        }
        // Asking for the energy view makes the instrument scan again and does not just redraw.
        // This is why two scan starts are expected below: one for opening the dialog and one for
        // this click.
        drive::click(drive::findById(dialog, IDC_ULVO_SCAN_ENERGY));
        if (graph) energyPlots = graph->GetPlotCount();
        drive::click(drive::findById(dialog, IDCANCEL));
    });
    Click(IDC_ULVO_MON_SCAN);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(caption, L"Detector Scan");
    EXPECT_GT(intensityPoints, 100u) << "the simulator scans 190-800 nm";
    EXPECT_EQ(energyPlots, 2u);
    EXPECT_EQ(UlvoMonCount(Codes(), ULVO_CMD_START_SCAN), 2u);
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
}

TEST_F(UlvoMonitorCommands, ScanThatCannotBeReadGivesTheBox) {
    SetStatus(UlvoMonReady());
    OpenPanel();
    // Set after the panel is open, so that only the scan itself meets the refusal.
    m_Module.Peer().forward = nullptr;  // an instrument that refuses every command
    drive::Script script;
    Click(IDC_ULVO_MON_SCAN);
    // The failed read ends in exactly one warning. Nothing is queued to close a scan dialog, so
    // the click must come back without having opened one.
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Scan is not available. Probably the lamp is off or unit is busy.");
    EXPECT_EQ(boxes[0].caption, L"Warning");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
}

// During a run the three report buttons ask first; No reads nothing and
// records nothing, Yes records the run event and opens the dialog.
TEST_F(UlvoMonitorCommands, ReportsDuringARunAskFirst) {
    const struct {
        int button;
        const wchar_t* question;
        long event;
        const wchar_t* caption;
    } cases[] = {
        {IDC_ULVO_MON_INFO, L"Analysis is running! Are you sure to read info data now?", IDS_ULVO_MON_EVENT_INFO,
         L"Device Info"},
        {IDC_ULVO_MON_LOG, L"Analysis is running! Are you sure to read log data now?", IDS_ULVO_MON_EVENT_LOG,
         L"Device Log"},
        {IDC_ULVO_MON_SCAN, L"Analysis is running! Are you sure to read scan data now?", IDS_ULVO_MON_EVENT_SCAN,
         L"Detector Scan"},
    };
    SetStatus(UlvoMonReady());
    OpenPanel();
    m_Module.State2()->SetDetectorFlag(true);
    // Each button goes through both answers, first No and then Yes. The run flag set above stays
    // on for all of them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // A fresh capture for each button keeps the earlier buttons' events out of the lists
        // compared below.
        kvo::sdk::MessageCapture messages;
        kvo::user::clearMessageBoxLog();
        ForgetRequests();
        {
            drive::Script script;
            script.answer(IDNO);
            EXPECT_TRUE(m_pHost->m_Panel.OnCommand(c.button, BN_CLICKED));
            EXPECT_TRUE(script.finished());
        }
        const auto boxes = kvo::user::messageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.question);
        EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2));
        EXPECT_TRUE(Codes().empty());
        EXPECT_TRUE(messages.messages().empty());

        std::wstring caption;
        int textWidth = 0;
        {
            drive::Script script;
            script.answer(IDYES);
            // Two steps are queued in the order they occur: the question is answered first, and
            // only then does the report dialog open to be read and cancelled.
            script.dialog([&](HWND dialog) {
                caption = drive::text(dialog);
                RECT client{};
                // The width stays 0 when the dialog has no such text control, so the check on the
                // log dialog below would fail in that case.
                if (HWND text = drive::findById(dialog, IDC_DEV_REPORT_TEXT); text && ::GetClientRect(text, &client))
                    textWidth = client.right - client.left;
                drive::click(drive::findById(dialog, IDCANCEL));
            });
            EXPECT_TRUE(m_pHost->m_Panel.OnCommand(c.button, BN_CLICKED));
            EXPECT_TRUE(script.finished());
        }
        EXPECT_EQ(caption, c.caption);
        // The log dialog's own width, as the other modules' log dialogs: the
        // error log's columns (the description from 7800 twips on) and 4000
        // twips of description show, at 96 dpi.
        if (c.button == IDC_ULVO_MON_LOG) {
            // 11800 twips at 96 dots an inch are 11800 * 96 / 1440, about 786.7, which MulDiv
            // rounds to 787 pixels.
            EXPECT_GE(textWidth, MulDiv(7800 + 4000, 96, 1440));
        }
        EXPECT_FALSE(Codes().empty()) << "the dialog read the instrument";
        // Only the event messages are collected, so other messages sent while the dialog reads do
        // not count. Exactly one event, the button's own, must remain.
        std::vector<long> events;
        for (const auto& m : messages.messages())
            if (m.kind == kvo::sdk::MessageKind::SubDeviceEvent) events.push_back(m.code);
        EXPECT_EQ(events, std::vector<long>{c.event});
    }
}

TEST(UlvoMonitorScanPlot, WithoutSignalsTheGraphSaysSo) {
    CUlvoScanData scan(L"UV", L"1", L"1.0", L"TCP", L"KvoVakuUlvo v3.5.0.0");
    CUlvoDetScanDlg dialog;
    // The dialog holds a plain pointer to the scan. The scan is declared first, so it is destroyed
    // after the dialog and the pointer stays good. The dialog is never opened; plotting works on
    // its graph member directly.
    dialog.m_pScanData = &scan;
    dialog.PlotScan();
    EXPECT_EQ(std::wstring(dialog.m_Graph.GetMessageText()), L"Scan is not available!");

    // A channel shorter than the wavelength list stops the plotting.
    scan.m_nKind = 1;
    scan.m_nChannels = 2;
    scan.m_dWavelength = {200, 201, 202};
    scan.m_dSignal[0] = {1, 2, 3};
    // Two values against three wavelengths. The plot would pair each wavelength with a signal, so
    // the lengths must agree for every channel.
    scan.m_dSignal[1] = {1, 2};
    kvo::base::AssertCapture capture;
    dialog.PlotScan();
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_NE(capture.reports()[0].expression.find(L"m_dSignal[i].size()"), std::wstring::npos);
    // Channel 0 was complete and is already drawn when channel 1 stops the plotting. The earlier
    // plot stays, and the short one is left empty and not drawn in part.
    EXPECT_EQ(dialog.m_Graph.GetPlot(0)->m_X.size(), 3u);
    EXPECT_TRUE(dialog.m_Graph.GetPlot(1)->m_X.empty());
}

// The device name, model and serial number come from the instrument: the
// proposal names the device ("name-model") and keeps no character a file name
// cannot hold and no folder part.
TEST_F(UlvoMonitorCommands, SaveProposalsMakeHostileTextsSafe) {
    m_Module.RO()->SetDevName(L"Ulvo");
    m_Module.RO()->SetModel(L"..\\UV/<2>:");
    m_Module.RO()->SetSerialNumber(L"A|B?*\"");
    SetStatus(UlvoMonReady());
    OpenPanel();
    // Each forbidden character becomes one underscore and nothing is dropped. The model's
    // backslash, slash, brackets and colon give ".._UV__2__", the separator and "SN" follow, and
    // the serial number becomes "A_B___" with one more separator before the kind. The dots may
    // stay, since no folder separator is left beside them.
    const std::wstring safe = L"Ulvo-.._UV__2___SNA_B____";
    std::wstring scanName, infoName;
    {
        drive::Script script;
        // The file dialog opens from within the click on Save, so the second queued step runs
        // while this one is still waiting. The cancel below closes the scan dialog after the file
        // dialog has gone.
        script.dialog([&](HWND dialog) {
            drive::click(drive::findById(dialog, IDC_ULVO_SCAN_SAVE));
            drive::click(drive::findById(dialog, IDCANCEL));
        });
        script.dialog([&](HWND fileDialog) {
            scanName = drive::text(drive::findById(fileDialog, CFileDialog::kFileNameEdit));
            // Cancelled once the proposed name is read, so the test does not go on to write a
            // file.
            drive::click(drive::findById(fileDialog, IDCANCEL));
        });
        Click(IDC_ULVO_MON_SCAN);
        EXPECT_TRUE(script.finished());
    }
    {
        drive::Script script;
        script.dialog([&](HWND dialog) {
            // Control 2074 of the information dialog opens the file dialog that the next step
            // reads, just as the save button did for the scan.
            drive::click(drive::findById(dialog, 2074));
            drive::click(drive::findById(dialog, IDCANCEL));
        });
        script.dialog([&](HWND fileDialog) {
            infoName = drive::text(drive::findById(fileDialog, CFileDialog::kFileNameEdit));
            drive::click(drive::findById(fileDialog, IDCANCEL));
        });
        Click(IDC_ULVO_MON_INFO);
        EXPECT_TRUE(script.finished());
    }
    // Both dialogs must give the same prefix and differ only in the kind. The 14 digits are
    // checked for form alone, because their value changes from run to run.
    EXPECT_TRUE(UlvoMonIsProposal(scanName, safe, L"scan")) << scanName;
    EXPECT_TRUE(UlvoMonIsProposal(infoName, safe, L"info")) << infoName;
}

}  // namespace
}  // namespace ulvo_monitor_test
