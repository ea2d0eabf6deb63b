// The Detector and PDA monitor panels over a Tavra device whose record the
// test writes (no communication): what each item shows and which buttons
// are enabled for a given record, configuration and state, the decoded
// warning list, and the spectrum graph.
#include <cmath>
#include <filesystem>

#include "DataClass.h"
#include "TavraTexts.h"
#include "Tavra_DetectorState.h"
#include "kvo/base/assert.h"
#include "kvo/user/user.h"
#include "monitor_fixture.h"

namespace monitor_test {
namespace {

// Sets one bit per listed code, so Mask({1, 3}) has bits 1 and 3 set; an empty list gives a
// default-constructed mask, which the tests use as "nothing active".
CBitMask64 Mask(std::initializer_list<int> codes) {
    CBitMask64 mask;
    for (int code : codes) mask.Set(code);
    return mask;
}

// Adds nothing to MonitorTest; the separate type gives the Detector tests their own suite name.
class DetectorPanel : public MonitorTest {};

// Everything the panel reads from one record: state, lamps, lines,
// channels, math channels, errors and the parameters line.
TEST_F(DetectorPanel, ShowsTheRecord) {
    // The 500 written here is expected further down as "TC = 0.5 s", so the parameters line
    // divides the time constant by 1000.
    Common().m_ConfigPars.wTimeConstant = 500;
    Common().m_ConfigPars.nDigitalOutputMode = 0;
    // The record, the configuration and the errors are written before OpenDetector, so the panel's
    // first display must already show them.
    Record([](TAVRA_ALL_DATA& all) {
        all.StatusHeader[TAVRA_SH_STATE] = TAVRA_STATE_READY;
        all.StatusHeader[TAVRA_SH_D2_LAMP] = 1;
        all.StatusHeader[TAVRA_SH_W_LAMP] = 2;
        all.StatusHeader[TAVRA_SH_INPUTS] = 0x02;  // active low: input 1 active, input 2 not
        all.StatusHeader[TAVRA_SH_OUTPUT] = 0x01;
        for (int i = 0; i < TAVRA_DETECTOR_CHANNELS; ++i) {
            // Wavelengths differ from channel to channel (250, 251, ...), so an item that read its
            // neighbour's channel would fail the comparison.
            all.DetectorWL[i] = 250 + i;
            // The fourth decimal tells rounding from cutting: three places give 12.346 when
            // rounded, 12.345 when cut.
            all.DetectorValue[i] = 12.3456;
            all.DetectorPointError[i] = 0;
        }
        // One channel carries a point error and its neighbour has 0, so both forms of the value
        // text are covered: with the code in hexadecimal behind it, and plain.
        all.DetectorPointError[0] = 0x10;
        // The sum is 11, binary 1011; 11 & 7 leaves 3, the function expected as "Average (A-D)".
        all.MathFunction[0] = 3 + 8;  // only the low three bits count
        all.MathFunction[1] = 6;      // M2 has no function 6
        all.MathValue[0] = -1.0;
        // M2 gets an error but no value here, so its item shows the record's 0.000 with the error
        // behind it, even though its function text stays empty.
        all.MathPointError[1] = 0xFF;
        all.ChannelRate = 10.0;
        all.SpectrumRate = 5.0;
    });
    // Four errors are one more than the item lists: the three highest appear in falling order, and
    // code 2 is replaced by the dots.
    m_pDevice->SetActiveErrors(Mask({2, 7, 9, 40}));
    DetectorHost& host = OpenDetector();

    EXPECT_EQ(host.Text(IDC_TAVRA_MON_STATE), L"Ready");
    EXPECT_EQ(host.Text(IDC_TAVRA_MON_VALUE_FIRST), L"12.346 (0x10)");
    EXPECT_EQ(host.Text(IDC_TAVRA_MON_VALUE_FIRST + 1), L"12.346");
    EXPECT_EQ(host.Text(IDC_TAVRA_MON_WL_FIRST), L"250 nm");
    // Channels beyond the configured two keep their text but are disabled.
    EXPECT_TRUE(host.Enabled(IDC_TAVRA_MON_WL_FIRST + 1));
    EXPECT_FALSE(host.Enabled(IDC_TAVRA_MON_WL_FIRST + 4));
    EXPECT_EQ(host.Text(IDC_TAVRA_MON_WL_FIRST + 4), L"254 nm");
    EXPECT_EQ(host.Text(IDC_TAVRA_MON_M1_FUNCTION), L"Average (A-D)");
    EXPECT_EQ(host.Text(IDC_TAVRA_MON_M2_FUNCTION), L"");
    EXPECT_EQ(host.Text(IDC_TAVRA_MON_M1_VALUE), L"-1.000");
    EXPECT_EQ(host.Text(IDC_TAVRA_MON_M2_VALUE), L"0.000 (0xFF)");
    EXPECT_EQ(host.Text(IDC_TAVRA_MON_ERRORS), L"40,9,7,...");
    EXPECT_EQ(host.Text(IDC_TAVRA_MON_WARNINGS), L"---");
    EXPECT_EQ(host.Text(IDC_TAVRA_MON_PARAMETERS), L" Real channel rate = 10 Hz; spectrum rate = 5 Hz; TC = 0.5 s");

    CTavra_DetectorMonitorPanel& panel = host.m_Panel;
    // The indicators hold the status bytes of the record unchanged, 1 for D2 and 2 for W, so a
    // mix-up of the two lamps would show.
    EXPECT_EQ(panel.m_D2Lamp.m_nState, 1);
    EXPECT_EQ(panel.m_WLamp.m_nState, 2);
    EXPECT_TRUE(panel.m_Inputs[0].GetState());
    EXPECT_FALSE(panel.m_Inputs[1].GetState());
    EXPECT_TRUE(panel.m_Output.GetState());
    EXPECT_FALSE(panel.m_Output.IsClickable()) << "output mode 0: not the user's to switch";
    EXPECT_FALSE(host.Enabled(IDC_TAVRA_MON_SCAN));
    EXPECT_FALSE(drive::isVisible(host.Item(IDC_TAVRA_MON_TEST)));

    // The remote mode makes the output a push button; the next record shows.
    Common().m_ConfigPars.nDigitalOutputMode = 1;
    // With the mode now 1 and the output bit cleared, the output must be clickable and dark at
    // once: being clickable depends on the configuration, the lamp on the record.
    Record([](TAVRA_ALL_DATA& all) { all.StatusHeader[TAVRA_SH_OUTPUT] = 0; });
    // One error fits into the item, so its text is the bare number without dots.
    m_pDevice->SetActiveErrors(Mask({5}));
    Refresh();
    EXPECT_TRUE(panel.m_Output.IsClickable());
    EXPECT_FALSE(panel.m_Output.GetState());
    EXPECT_EQ(host.Text(IDC_TAVRA_MON_ERRORS), L"5");
}

// The device state: its text, whether values are shown, autozero allowed.
TEST_F(DetectorPanel, DeviceStateDecidesTextsValuesAndAutozero) {
    // The two flags are independent. States 3 and 5 show values but refuse an autozero, and 6
    // allows both. State 9 has the same text as state 0, "Service", yet shows values, so the text
    // alone does not tell whether values are shown.
    struct Case {
        BYTE state;
        const wchar_t* text;
        bool valuesShown;
        bool autozero;
    } cases[] = {{0, L"Service", false, false},         {1, L"Starting up...", false, false},
                 {2, L"Lamp is off", false, false},     {3, L"Lamps updating", true, false},
                 {5, L"Autozero...", true, false},      {6, L"Ready", true, true},
                 {9, L"Service", true, false}};
    // Written once before the loop, since the later Record calls change just the state byte and
    // keep the rest. With real values in the record, "---" proves that the panel hides them. M2 is
    // left unset, hence its "0.000".
    Record([](TAVRA_ALL_DATA& all) {
        all.DetectorValue[1] = 0.5;
        all.MathValue[0] = 2.25;
    });
    DetectorHost& host = OpenDetector();
    for (const Case& c : cases) {
        Record([&](TAVRA_ALL_DATA& all) { all.StatusHeader[TAVRA_SH_STATE] = c.state; });
        Refresh();
        // The cast makes the trace print a number; a BYTE would be streamed as a character.
        SCOPED_TRACE(int(c.state));
        EXPECT_EQ(host.Text(IDC_TAVRA_MON_STATE), c.text);
        EXPECT_EQ(host.Text(IDC_TAVRA_MON_VALUE_FIRST + 1), c.valuesShown ? L"0.500" : L"---");
        EXPECT_EQ(host.Text(IDC_TAVRA_MON_M1_VALUE), c.valuesShown ? L"2.250" : L"---");
        EXPECT_EQ(host.Text(IDC_TAVRA_MON_M2_VALUE), c.valuesShown ? L"0.000" : L"---");
        EXPECT_EQ(host.Enabled(IDC_TAVRA_MON_AUTOZERO), c.autozero);
    }
}

// The lamp buttons while an analysis runs and without a W lamp; Info and
// Log while the detector flag is set.
TEST_F(DetectorPanel, ButtonsFollowTheRunAndTheLampsFitted) {
    // A missing W lamp takes away the W button and also the one for both lamps, while off and D2
    // stay. A running analysis disables the four lamp buttons and Info and Log, whatever lamps are
    // fitted.
    struct Case {
        bool secLamp;
        bool running;
        bool off, d2, w, both, info;
    } cases[] = {{true, false, true, true, true, true, true},
                 {false, false, true, true, false, false, true},
                 {true, true, false, false, false, false, false}};
    DetectorHost& host = OpenDetector();
    // The running flag belongs to the Tavra state class, so the base pointer is cast down; the
    // assertion stops the test before a failed cast is dereferenced in the loop.
    auto* state = dynamic_cast<CTavra_DetectorState*>(m_pDetector->GetState());
    ASSERT_NE(state, nullptr);
    for (const Case& c : cases) {
        // The capability is switched on the device that is already open, so the panel has to read
        // it again at Refresh and not keep what it saw when it was opened.
        m_pDevice->GetROConfig()->m_Capabilities.IsSecLamp = c.secLamp;
        state->SetDetectorFlag(c.running);
        Refresh();
        SCOPED_TRACE(testing::Message() << c.secLamp << c.running);
        EXPECT_EQ(host.Enabled(IDC_TAVRA_MON_LAMPS_OFF), c.off);
        EXPECT_EQ(host.Enabled(IDC_TAVRA_MON_LAMP_D2), c.d2);
        EXPECT_EQ(host.Enabled(IDC_TAVRA_MON_LAMP_W), c.w);
        EXPECT_EQ(host.Enabled(IDC_TAVRA_MON_LAMPS_BOTH), c.both);
        EXPECT_EQ(host.Enabled(IDC_TAVRA_MON_INFO), c.info);
        EXPECT_EQ(host.Enabled(IDC_TAVRA_MON_LOG), c.info);
        // Decoding errors stays possible in each row, also during an analysis.
        EXPECT_TRUE(host.Enabled(IDC_TAVRA_MON_DECODE_ERRORS));
    }
}

// "Decode Warn." is off only while warning 0 is the highest; its list
// names every active warning, highest first.
TEST_F(DetectorPanel, DecodeWarningsListsTheActiveWarnings) {
    DetectorHost& host = OpenDetector();
    // An empty mask and a mask with warning 0 differ: the first leaves the button enabled and the
    // box says "No warning.", the second disables it. The empty text of the second row is not
    // compared, because the loop skips the click there. Codes are padded to three digits, and each
    // entry ends with a line break, the last one included.
    struct Case {
        CBitMask64 warnings;
        bool enabled;
        std::wstring text;
    } cases[] = {{Mask({}), true, L"No warning."},
                 {Mask({0}), false, L""},
                 {Mask({1, 3}), true,
                  L"003: " + std::wstring(GetWarningText(3)) + L"\r\n001: " + std::wstring(GetWarningText(1)) + L"\r\n"}};
    for (const Case& c : cases) {
        m_pDevice->SetActiveWarnings(c.warnings);
        Refresh();
        EXPECT_EQ(host.Enabled(IDC_TAVRA_MON_DECODE_WARNINGS), c.enabled);
        if (!c.enabled) continue;
        // The log keeps the boxes of earlier rows, so it is emptied here for the count of one
        // below to mean this click's box.
        kvo::user::clearMessageBoxLog();
        drive::Script script;
        // The answer is queued before the click, because the box opens inside the click and needs
        // it there.
        script.answer(IDOK);
        EXPECT_TRUE(drive::click(host.Item(IDC_TAVRA_MON_DECODE_WARNINGS)));
        const auto boxes = kvo::user::messageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, L"Decode Warnings");
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].owner, host.m_hWnd);
    }
}

// A missing source is reported and leaves every item as it was.
TEST_F(DetectorPanel, MissingSourceLeavesThePanel) {
    Record([](TAVRA_ALL_DATA& all) { all.StatusHeader[TAVRA_SH_STATE] = TAVRA_STATE_READY; });
    DetectorHost& host = OpenDetector();
    ASSERT_EQ(host.Text(IDC_TAVRA_MON_STATE), L"Ready");
    // The record moves on to "Lamp is off" without a Refresh. If a panel with a missing source
    // still read the record, its text would change; "Ready" below therefore proves that the items
    // were not touched.
    Record([](TAVRA_ALL_DATA& all) { all.StatusHeader[TAVRA_SH_STATE] = TAVRA_STATE_LAMP_OFF; });
    // The last row passes a sub-device requested under the math detector's class id instead of the
    // Detector's; it has to end in the same pSD report as a null pointer.
    struct Case {
        CDevice* device;
        CSubDevice* sub;
        const wchar_t* expression;
    } cases[] = {{nullptr, m_pDetector, L"pD"},
                 {m_pDevice, nullptr, L"pSD"},
                 {m_pDevice, m_pDevice->GetSubDevice(0, TAVRA_CLSID_MATHDETECTOR), L"pSD"}};
    for (const Case& c : cases) {
        // A new capture per row keeps the count at this row's reports, and the expression tells
        // which of the two sources was found missing.
        kvo::base::AssertCapture asserts;
        host.m_Panel.Bind(host.m_hWnd, c.device, c.sub);
        host.UpdateData(FALSE);
        ASSERT_EQ(asserts.count(), 1u);
        EXPECT_EQ(asserts.reports()[0].expression, c.expression);
        EXPECT_EQ(host.Text(IDC_TAVRA_MON_STATE), L"Ready");
    }
}

// At a connection the output lamp shows the output (the inputs byte says
// nothing about it), the lamp indicators start grey.
TEST_F(DetectorPanel, ResetShowsTheLinesAsTheyAre) {
    Record([](TAVRA_ALL_DATA& all) {
        all.StatusHeader[TAVRA_SH_INPUTS] = 0x00;  // both inputs active
        all.StatusHeader[TAVRA_SH_OUTPUT] = 0x00;
        all.StatusHeader[TAVRA_SH_D2_LAMP] = 1;
    });
    // The host is built by hand instead of through OpenDetector, so that the controls can be
    // examined straight after InitControls, with no Refresh in between.
    DetectorHost host;
    host.m_Panel.Bind(nullptr, m_pDevice, m_pDetector);
    ASSERT_TRUE(host.Open(m_Station));
    // The first Bind had no window to pass, since the handle exists only after Open; this one
    // supplies it before InitControls works on the controls.
    host.m_Panel.Bind(host.m_hWnd, m_pDevice, m_pDetector);
    host.m_Panel.InitControls();
    // Inputs are active low, so the byte 0x00 lights both, while the same 0x00 in the output byte
    // means off. The three checks together show that the two bytes are read with opposite sense.
    EXPECT_TRUE(host.m_Panel.m_Inputs[0].GetState());
    EXPECT_TRUE(host.m_Panel.m_Inputs[1].GetState());
    EXPECT_FALSE(host.m_Panel.m_Output.GetState());
    // The record already says 1 for this lamp, but the indicator stays at 0: InitControls does not
    // take over the lamp status.
    EXPECT_EQ(host.m_Panel.m_D2Lamp.m_nState, 0);
}

// The lamp indicator paints the icon of its state in its middle.
TEST_F(DetectorPanel, LampIndicatorPaintsTheIconOfItsState) {
    DetectorHost& host = OpenDetector();
    const HWND lamp = host.Item(IDC_TAVRA_MON_D2_INDICATOR);
    RECT r{};
    ::GetClientRect(lamp, &r);
    const POINT middle{(r.right - r.left) / 2, (r.bottom - r.top) / 2};
    // Three strong components make a light grey (state 0), green alone is state 1, and red with
    // green makes yellow (state 2).
    struct Case {
        BYTE status;
        bool red, green, blue;  // which components are strong
    } cases[] = {{0, true, true, true}, {1, false, true, false}, {2, true, true, false}};
    const auto png = std::filesystem::temp_directory_path() / "tavra_monitor_lamp.png";
    for (const Case& c : cases) {
        Record([&](TAVRA_ALL_DATA& all) { all.StatusHeader[TAVRA_SH_D2_LAMP] = c.status; });
        Refresh();
        ASSERT_TRUE(kvo::user::snapshot(host.m_hWnd, png));
        const COLORREF colour = kvo::user::pixel(lamp, middle);
        // CLR_INVALID has all its bits set, so its three components would read 255 and pass as the
        // grey of state 0; it has to be ruled out first.
        ASSERT_NE(colour, CLR_INVALID);
        SCOPED_TRACE(int(c.status));
        // Comparing with half strength instead of an exact colour leaves room for the icon's
        // shading.
        EXPECT_EQ(GetRValue(colour) > 128, c.red);
        EXPECT_EQ(GetGValue(colour) > 128, c.green);
        EXPECT_EQ(GetBValue(colour) > 128, c.blue);
    }
    std::filesystem::remove(png);
}

// ---- the PDA panel --------------------------------------------------------------------------

class PDAPanel : public MonitorTest {
protected:
    // A spectrum from `from` nm in 1 nm steps with values from `value`.
    void Spectrum(int points, double from, const std::function<double(int)>& value, BYTE state = TAVRA_STATE_READY) {
        // The loop stops at the smaller of the point count and the array size, so a count that is
        // too large cannot write past the record. With 0 points the status and the count become 0,
        // but the arrays keep the values of an earlier call.
        Record([&](TAVRA_ALL_DATA& all) {
            all.StatusHeader[TAVRA_SH_STATE] = state;
            all.SpectrumStatus = points > 0 ? 1 : 0;
            all.PointCount = points;
            for (int i = 0; i < points && i < TAVRA_MAX_SPECTRUM_POINTS; ++i) {
                all.Wavelength[i] = from + i;
                all.SpectrumValue[i] = value(i);
                // A single flag at index 1 lets a test check that flags stay with their point.
                all.SpectrumPointError[i] = i == 1 ? 0x21 : 0;
            }
            // These two wavelengths are where the vertical channel lines are expected, at 254 and
            // 280 nm.
            all.DetectorWL[0] = 254;
            all.DetectorWL[1] = 280;
        });
    }
    // Goes through the PDA host, so it may be used only after OpenPDA has created one.
    CSimpleGraph& Graph() { return m_pPDAHost->m_Panel.m_Graph; }
};

TEST_F(PDAPanel, ShowsTheLatestSpectrumWithChannelLinesAndBand) {
    // 401 points in 1 nm steps run from 200 to 600 nm, and the values rise from -2 at i = 0 to -2
    // + 52 = 50 at i = 400, the limits expected in the status text.
    Spectrum(401, 200.0, [](int i) { return -2.0 + 52.0 * i / 400.0; });
    PDAHost& host = OpenPDA();
    EXPECT_EQ(host.Text(IDC_TAVRA_MON_SPECTRUM_STATUS), L"Wavelength [nm]: 200 - 600, Abs [mAU]: min -2.0; max 50.0");
    GraphPlot* plot = Graph().GetPlot(0);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->m_strName, CString(L"Abs scan"));
    EXPECT_EQ(plot->m_crColor, RGB(0, 0, 192));
    ASSERT_EQ(plot->m_Y.size(), 401u);
    EXPECT_DOUBLE_EQ(plot->m_X[400], 600.0);
    ASSERT_EQ(plot->m_Flags.size(), 401u);
    EXPECT_EQ(plot->m_Flags[1], 0x21);
    double x0, x1, y0, y1;
    Graph().GetRange(x0, x1, y0, y1);
    EXPECT_LE(x0, 200.0);
    EXPECT_GE(x1, 600.0);
    // The highest value, 50, is below 100, so the range is taken from -2 to 100. Its span is 102
    // and 5 % of that is 5.1, which gives -7.1 and 105.1.
    EXPECT_NEAR(y0, -7.1, 1e-9);
    EXPECT_NEAR(y1, 105.1, 1e-9);
    ASSERT_NE(Graph().GetBand(0), nullptr);
    EXPECT_DOUBLE_EQ(Graph().GetBand(0)->m_dFrom, 200.0);
    EXPECT_DOUBLE_EQ(Graph().GetBand(0)->m_dTo, 600.0);
    for (unsigned i = 0; i < 2; ++i) {
        GraphVLine* line = Graph().GetVLine(i);
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->m_bVisible);
        EXPECT_EQ(line->m_strName, CString(L"wl-line"));
    }
    EXPECT_DOUBLE_EQ(Graph().GetVLine(0)->m_dPosition, 254.0);
    EXPECT_DOUBLE_EQ(Graph().GetVLine(1)->m_dPosition, 280.0);
    EXPECT_EQ(Graph().GetVLine(2), nullptr) << "one line per Detector channel";
    EXPECT_EQ(std::wstring(Graph().GetMessageText()), L"");
    EXPECT_FALSE(Graph().IsTitleShown());
}

// The y range: at least up to 100 mAU, with a 5 % margin of the span.
TEST_F(PDAPanel, RangeTakesAMarginAroundTheValues) {
    // Values run from 10 to 250, so the minimum top of 100 has no effect. The span is 240 and the
    // margin 12, which gives -2 and 262.
    Spectrum(51, 300.0, [](int i) { return 10.0 + 240.0 * i / 50.0; });
    OpenPDA();
    double x0, x1, y0, y1;
    Graph().GetRange(x0, x1, y0, y1);
    EXPECT_NEAR(y0, -2.0, 1e-9);
    EXPECT_NEAR(y1, 262.0, 1e-9);
}

// Without a spectrum: nothing plotted, no lines, and the legend says why.
TEST_F(PDAPanel, LegendSaysWhyNoSpectrumComes) {
    // The device state outranks the demo legend: "DEMO" appears when the lamp is ready, but the
    // last row still reports the lamp as off. The preheating row has a spectrum and a legend at
    // the same time, so a legend does not imply an empty graph.
    struct Case {
        BYTE state;
        bool spectrum;
        bool demo;
        const wchar_t* legend;
    } cases[] = {{TAVRA_STATE_LAMP_OFF, false, false, L"Lamp is OFF"},
                 {TAVRA_STATE_PREHEATING, true, false, L"Lamp is Not Ready"},
                 {TAVRA_STATE_AUTOZERO, false, false, L"Autozero"},
                 {TAVRA_STATE_READY, false, false, L""},
                 {TAVRA_STATE_READY, false, true, L"DEMO"},
                 {TAVRA_STATE_LAMP_OFF, false, true, L"Lamp is OFF"}};
    PDAHost& host = OpenPDA();
    for (const Case& c : cases) {
        m_Module.setDemo(c.demo);
        // After the preheating row the arrays still hold its ten points. The later rows expect an
        // empty plot all the same, so the panel must go by the status and the count.
        Spectrum(c.spectrum ? 10 : 0, 200.0, [](int) { return 1.0; }, c.state);
        Refresh();
        SCOPED_TRACE(testing::Message() << int(c.state) << c.spectrum << c.demo);
        EXPECT_EQ(std::wstring(Graph().GetMessageText()), c.legend);
        if (!c.spectrum) {
            // The plot and the line objects remain in the graph without a spectrum; the plot loses
            // its points and the line is hidden.
            EXPECT_TRUE(Graph().GetPlot(0)->m_Y.empty());
            EXPECT_EQ(host.Text(IDC_TAVRA_MON_SPECTRUM_STATUS), L"");
            EXPECT_FALSE(Graph().GetVLine(0)->m_bVisible);
        }
    }
    m_Module.setDemo(false);
}

// A point count past the record's arrays is cut to them.
TEST_F(PDAPanel, PointCountBeyondTheRecordIsCut) {
    Spectrum(TAVRA_MAX_SPECTRUM_POINTS, 190.0, [](int i) { return i * 0.01; });
    // The arrays are filled to their end first and then the count alone is raised, so the points
    // up to the limit are real data and the status still announces a spectrum.
    Record([](TAVRA_ALL_DATA& all) { all.PointCount = 5000; });
    OpenPDA();
    EXPECT_EQ(Graph().GetPlot(0)->m_Y.size(), static_cast<size_t>(TAVRA_MAX_SPECTRUM_POINTS));
    // A negative count must give an empty plot; turned into an unsigned size it would become a
    // huge number.
    Record([](TAVRA_ALL_DATA& all) { all.PointCount = -3; });
    Refresh();
    EXPECT_TRUE(Graph().GetPlot(0)->m_Y.empty());
}

// A monitor connected again starts from one plot, one line per channel
// and one band.
TEST_F(PDAPanel, ReconnectingRebuildsTheGraph) {
    Spectrum(10, 200.0, [](int) { return 1.0; });
    PDAHost& host = OpenPDA();
    // Two further calls on the same panel: if InitControls added to the graph instead of
    // rebuilding it, there would be more than one plot, a third line and a second band.
    host.m_Panel.InitControls();
    host.m_Panel.InitControls();
    EXPECT_EQ(Graph().GetPlotCount(), 1u);
    EXPECT_NE(Graph().GetVLine(1), nullptr);
    EXPECT_EQ(Graph().GetVLine(2), nullptr);
    EXPECT_NE(Graph().GetBand(0), nullptr);
    EXPECT_EQ(Graph().GetBand(1), nullptr);
    // Without a device only the plot is made.
    host.m_Panel.Bind(nullptr);
    // The lines come from the device's channels, so they must be gone after this call, while the
    // plot does not depend on a device.
    host.m_Panel.InitControls();
    EXPECT_EQ(Graph().GetPlotCount(), 1u);
    EXPECT_EQ(Graph().GetVLine(0), nullptr);
    kvo::base::AssertCapture asserts;
    host.UpdateData(FALSE);
    // Refreshing the unbound panel ends at the first missing source with a single report.
    EXPECT_EQ(asserts.count(), 1u);
}

// What the station's snapshot of the panel shows: the spectrum's colour in
// the graph.
TEST_F(PDAPanel, SnapshotShowsTheSpectrum) {
    // i / 60 reaches about 6.7 at the last point, slightly more than one full period, so the curve
    // swings between -50 and 50 across the graph.
    Spectrum(401, 200.0, [](int i) { return 50.0 * std::sin(i / 60.0); });
    PDAHost& host = OpenPDA();
    const auto png = std::filesystem::temp_directory_path() / "tavra_pda_monitor.png";
    ASSERT_TRUE(kvo::user::snapshot(host.m_hWnd, png));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    const HWND graph = host.Item(IDC_TAVRA_MON_SPECTRUM_GRAPH);
    RECT r{};
    ::GetClientRect(graph, &r);
    EXPECT_GT(r.right, 400);
    int spectrum = 0, band = 0;
    // Every row is examined but just every second column: a thin, flat stretch of the curve could
    // fall between skipped rows, whereas skipping columns merely halves the hits. A width above
    // 400 leaves at least 201 columns, so 50 hits need the curve in about a quarter of them.
    for (int x = 0; x < r.right; x += 2)
        for (int y = 0; y < r.bottom; y += 1) {
            const COLORREF c = kvo::user::pixel(graph, POINT{x, y});
            // The comparison yields 0 or 1 and is added as a count. The colour must match exactly,
            // so blended edge pixels do not count.
            spectrum += c == RGB(0, 0, 192);
            band += c == RGB(255, 255, 192);
        }
    EXPECT_GT(spectrum, 50);
    // The band is a filled area and not a line, hence the much higher limit.
    EXPECT_GT(band, 1000);
    std::filesystem::remove(png);
}

TEST(MonitorTexts, ValueRange) {
    // The smallest and the largest value stand in the middle, so taking the first and last element
    // would fail.
    const double values[] = {3.0, -1.5, 7.25, 0.0};
    // Neither 9 is an expected result, so an output that was left unwritten would be noticed.
    double low = 9, high = 9;
    GetValueRange(4, values, &low, &high);
    EXPECT_EQ(low, -1.5);
    EXPECT_EQ(high, 7.25);
    GetValueRange(0, values, &low, &high);
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 0.0);
    // Both hold 0 from the call before; without setting them again, the null case would pass even
    // if nothing was written.
    low = high = 9;
    GetValueRange(3, nullptr, &low, &high);
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 0.0);
}

}  // namespace
}  // namespace monitor_test
