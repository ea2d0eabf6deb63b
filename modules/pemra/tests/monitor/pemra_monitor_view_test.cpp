// What the Pemra monitor shows: the tube line in its three forms, the state
// line with the collecting valve, volume and flow by run and flow source,
// errors and warnings, the inputs and the output, and which manual buttons
// a run enables; then the panel itself over the device and collector.
#include <gtest/gtest.h>

#include <filesystem>

#include "PemraTexts.h"
#include "kvo/base/assert.h"
#include "pemra_monitor_fixture.h"

namespace pemra_monitor_test {
namespace {

// Checks the monitor's display first through its formatting functions, with hand-filled records
// and no window, then through the real panel. The panel tests share the fixture's device and
// collector: a record goes into the device with SetStatus, and opening or refreshing the panel
// carries it to the controls. A record set after opening therefore needs a Refresh before the
// controls are read. This helper builds the idle record that the tube line and panel tests start
// from.
PEMRA_STATUS PemraMonTube(WORD tube, BYTE rack = 0, BYTE position = 0) {
    PEMRA_STATUS s;
    s.State = PEMRA_STATE_IDLE;
    s.Tube = tube;
    s.Rack = rack;
    s.Position = position;
    return s;
}

// Tube 0 reads as home, and resetAt picks the number in brackets: 0 takes the start tube, 1 and 2
// the current one, unless that is still 0. Tube 0xFFFF reads as undefined even with a rack and
// position set. For other tubes the record alone decides the text, so current 12 doesn't show
// beside tube 5.
TEST(PemraMonitorView, TubeLine) {
    const struct {
        const char* name;
        PEMRA_STATUS status;
        int current, start, resetAt;
        const wchar_t* line;
    } cases[] = {
        {"home, reset each run: the start tube", PemraMonTube(0), 12, 4, 0, L"Home (4)"},
        {"home, reset at sequence start: the current tube", PemraMonTube(0), 12, 4, 1, L"Home (12)"},
        {"home, no current tube yet: the start tube", PemraMonTube(0), 0, 4, 2, L"Home (4)"},
        {"undefined", PemraMonTube(0xFFFF, 1, 3), 12, 4, 0, L"Undefined"},
        {"tube 5 in rack B at 5", PemraMonTube(5, 2, 5), 12, 4, 0, L"5  (B5)"},
        {"tube 40 in rack A at 40", PemraMonTube(40, 1, 40), 40, 1, 1, L"40  (A40)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPemraTubePosition(c.status, c.current, c.start, c.resetAt), CString(c.line)) << c.name;
}

// One input is changed step by step, so each block relies on the values set before it, and the
// order of the blocks matters.
TEST(PemraMonitorView, StateVolumeFlowAndButtonsFollowTheRun) {
    PemraMonitorInput in;
    in.Status.State = PEMRA_STATE_RUNNING;
    in.TubeVolume = 1.25;
    in.WorkerFlow = 0.5;
    in.FlowRate = 2.0;
    in.FlowSource = 1;
    PemraMonitorView idle = MakePemraMonitorView(in);
    EXPECT_EQ(idle.State, StateText(PEMRA_STATE_RUNNING));
    EXPECT_EQ(idle.LastVolume, CString(L"---"));
    EXPECT_EQ(idle.Flow, CString(L"---")) << "the gradient's flow is known only in a run";
    EXPECT_TRUE(idle.Reset && idle.Info && idle.Log);
    EXPECT_FALSE(idle.CollectAll || idle.WasteAll || idle.Next);

    in.RunActive = true;
    // With a run active, this flag replaces the plain state text with "Collecting".
    in.Status.ValveFlags = 0x10;
    const PemraMonitorView run = MakePemraMonitorView(in);
    EXPECT_EQ(run.State, CString(L"Collecting"));
    // 1.25 is an exact tie at one decimal and goes to the even digit, hence 1.2 and not 1.3.
    EXPECT_EQ(run.LastVolume, CString(L"1.2"));
    EXPECT_EQ(run.Flow, CString(L"0.500"));
    EXPECT_TRUE(run.CollectAll && run.WasteAll && run.Next);
    EXPECT_FALSE(run.Reset || run.Info || run.Log);

    // Source 1 showed the worker's 0.5 and only in a run; source 0 shows FlowRate.
    in.FlowSource = 0;
    EXPECT_EQ(MakePemraMonitorView(in).Flow, CString(L"2.000"));
    in.RunActive = false;
    EXPECT_EQ(MakePemraMonitorView(in).Flow, CString(L"2.000")) << "the method's rate, run or not";
}

TEST(PemraMonitorView, DigitalLinesAndCodes) {
    PemraMonitorInput in;
    in.Status.DigIn = 0x05;  // a clear bit is an active input: input 1
    in.Status.DigOut = 0x01;
    in.DOutMode = 1;
    // Four codes against a limit of three, so that the list has to be cut short.
    for (int code : {3, 12, 40, 63}) in.Errors.Set(code);
    in.Warnings.Set(2);
    const PemraMonitorView v = MakePemraMonitorView(in);
    EXPECT_FALSE(v.Inputs[0]);
    EXPECT_TRUE(v.Inputs[1]);
    EXPECT_FALSE(v.Inputs[2]);
    EXPECT_TRUE(v.Output);
    EXPECT_TRUE(v.OutputRemote);
    EXPECT_EQ(v.Errors, FormatBitMaskList(in.Errors, 3));
    // The mark is four characters long, so finding it at length - 4 proves that it ends the text.
    EXPECT_EQ(v.Errors.Find(L",..."), v.Errors.GetLength() - 4) << v.Errors.GetString();
    EXPECT_EQ(v.Warnings, CString(L"2"));
    in.Status.DigOut = 0;
    in.DOutMode = 0;
    EXPECT_FALSE(MakePemraMonitorView(in).Output);
    EXPECT_FALSE(MakePemraMonitorView(in).OutputRemote);
}

TEST(PemraMonitorView, CodeLinesHighestFirst) {
    // The codes go in ascending and come out highest first, padded to three digits, with a line
    // break after the last one too. An empty list gives the fallback text without a line break.
    EXPECT_EQ(FormatPemraCodeLines({3, 12}, &ErrorText, L"No error."),
              L"012: " + ErrorText(12) + L"\r\n003: " + ErrorText(3) + L"\r\n");
    EXPECT_EQ(FormatPemraCodeLines({}, &WarningText, L"No warning."), CString(L"No warning."));
}

using PemraMonitorPanelView = PemraMonitorTest;

TEST_F(PemraMonitorPanelView, ShowsTheDeviceAndCollectorAndEnablesByTheRun) {
    PEMRA_STATUS s = PemraMonTube(5, 2, 5);
    // 0x06 is binary 110: bit 0 is clear, so the first input lamp is on and the second off.
    s.DigIn = 0x06;
    SetStatus(s);
    // Flow index 0 selects the method's own rate, which is why the flow shows 1.500 below although
    // no run is active.
    m_Collector.m_Method.m_nExtFlowIdx = 0;
    m_Collector.m_Method.m_dFlowRate = 1.5;
    // Bit 7 of the first argument is code 7, the number the error line shows.
    m_Module.Device()->SetMasks(CBitMask64(1u << 7, 0), CBitMask64());
    OpenPanel();
    for (int id : {IDC_PEMRA_MON_START, IDC_PEMRA_MON_STOP, IDC_PEMRA_MON_TEST})
        EXPECT_FALSE(m_pHost->Visible(id)) << id;
    EXPECT_EQ(Text(IDC_PEMRA_MON_STATE), StateText(PEMRA_STATE_IDLE).GetString());
    EXPECT_EQ(Text(IDC_PEMRA_MON_TUBE), L"5  (B5)");
    EXPECT_EQ(Text(IDC_PEMRA_MON_FLOW), L"1.500");
    EXPECT_EQ(Text(IDC_PEMRA_MON_LAST_VOLUME), L"---");
    EXPECT_EQ(Text(IDC_PEMRA_MON_ERRORS), L"7");
    EXPECT_EQ(Text(IDC_PEMRA_MON_WARNINGS), L"---");
    EXPECT_TRUE(m_pHost->m_Panel.m_Inputs[0].GetState());
    EXPECT_FALSE(m_pHost->m_Panel.m_Inputs[1].GetState());
    for (int id : {IDC_PEMRA_MON_COLLECT_ALL, IDC_PEMRA_MON_WASTE_ALL, IDC_PEMRA_MON_NEXT})
        EXPECT_FALSE(Enabled(id)) << id;
    // Resume is enabled without a run, unlike the other manual mode buttons.
    for (int id : {IDC_PEMRA_MON_RESET, IDC_PEMRA_MON_INFO, IDC_PEMRA_MON_LOG, IDC_PEMRA_MON_RESUME})
        EXPECT_TRUE(Enabled(id)) << id;

    SetRunActive(true);
    // The record's state is still idle here; the active run and the valve flag are enough for
    // "Collecting".
    s.ValveFlags = 0x10;
    s.DigOut = 1;
    SetStatus(s);
    Refresh();
    EXPECT_EQ(Text(IDC_PEMRA_MON_STATE), L"Collecting");
    // No volume has been collected, but during a run that reads as 0.0 and no longer as dashes.
    EXPECT_EQ(Text(IDC_PEMRA_MON_LAST_VOLUME), L"0.0");
    EXPECT_TRUE(m_pHost->m_Panel.m_Output.GetState());
    for (int id : {IDC_PEMRA_MON_COLLECT_ALL, IDC_PEMRA_MON_WASTE_ALL, IDC_PEMRA_MON_NEXT})
        EXPECT_TRUE(Enabled(id)) << id;
    for (int id : {IDC_PEMRA_MON_RESET, IDC_PEMRA_MON_INFO, IDC_PEMRA_MON_LOG}) EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(PemraMonitorPanelView, MissingCollectorIsReportedAndShowsNothing) {
    kvo::base::AssertCapture capture;
    SetStatus(PemraMonTube(5, 2, 5));
    OpenPanel();
    const std::wstring shown = Text(IDC_PEMRA_MON_TUBE);
    // OpenPanel replaces a null collector with the fixture's own, so the missing one has to be
    // bound directly after opening.
    m_pHost->m_Panel.Bind(m_pHost->m_hWnd, m_Module.Device(), nullptr);
    SetStatus(PemraMonTube(7, 1, 7));
    Refresh();
    // The device now holds tube 7, yet the line keeps the text for tube 5, because a refresh
    // without a collector leaves the controls alone.
    EXPECT_EQ(Text(IDC_PEMRA_MON_TUBE), shown);
    Click(IDC_PEMRA_MON_RESET);
    EXPECT_TRUE(Codes().empty());
    // One report comes from the refresh and one from the reset click.
    ASSERT_EQ(capture.count(), 2u);
    for (const auto& r : capture.reports()) {
        EXPECT_EQ(r.source, L"Pemra_FRC\\COMPemra_FRCMonitor");
        EXPECT_EQ(r.expression, L"pSD");
    }
}

// An input lamp is painted anew when its state changes: the active and the
// idle input look different, and they swap with the status record.
TEST_F(PemraMonitorPanelView, InputLampsAreRepaintedWhenTheyChange) {
    PEMRA_STATUS s = PemraMonTube(1, 1, 1);
    s.DigIn = 0x06;  // input 1 active, input 2 idle
    SetStatus(s);
    OpenPanel();
    const auto png = std::filesystem::temp_directory_path() / "pemra_monitor_inputs.png";
    auto middleColour = [&](int id) {
        const HWND lamp = m_pHost->Item(id);
        RECT r{};
        ::GetClientRect(lamp, &r);
        // EXPECT is needed here: a fatal assertion returns without a value, which a lambda
        // returning a colour cannot do.
        EXPECT_TRUE(kvo::user::snapshot(m_pHost->m_hWnd, png));
        return kvo::user::pixel(lamp, POINT{(r.right - r.left) / 2, (r.bottom - r.top) / 2});
    };
    const COLORREF active = middleColour(IDC_PEMRA_MON_INPUT1);
    const COLORREF idle = middleColour(IDC_PEMRA_MON_INPUT2);
    ASSERT_NE(active, CLR_INVALID);
    // If both lamps had the same colour, the swap checked below would pass without any repainting.
    ASSERT_NE(active, idle);
    // From 110 to 101, bit 0 becomes set and bit 1 clear, so input 1 goes idle and input 2 active.
    s.DigIn = 0x05;
    SetStatus(s);
    Refresh();
    EXPECT_EQ(middleColour(IDC_PEMRA_MON_INPUT1), idle);
    EXPECT_EQ(middleColour(IDC_PEMRA_MON_INPUT2), active);
    std::filesystem::remove(png);
}

}  // namespace
}  // namespace pemra_monitor_test
