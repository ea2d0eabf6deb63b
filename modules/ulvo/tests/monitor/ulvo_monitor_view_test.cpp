// What the Ulvo monitor shows and offers for a status record: the texts and
// icons, the enabling rules, the decoded error lines, and the panel's items
// after a refresh - among them the output indicator, which follows bit 0 of
// the output byte as it is, not the input byte.
#include <gtest/gtest.h>

#include <string>

#include "UlvoTexts.h"
#include "Ulvo_DetectorProtocol.h"
#include "kvo/base/assert.h"
#include "ulvo_monitor_fixture.h"

namespace ulvo_monitor_test {
namespace {

// Turns a list of code numbers into the mask the status record carries, one bit for each code: {3,
// 17} sets bits 3 and 17. With 64 bits the codes run from 0 to 63, and both ends appear in the
// tables below. An empty list leaves the mask as constructed.
CBitMask64 UlvoMonMask(std::initializer_list<int> bits) {
    CBitMask64 mask;
    for (int b : bits) mask.Set(b);
    return mask;
}

// MakeUlvoMonitorView works on a plain input record, so the texts are tested without a window, a
// device or a detector. The status decides the absorbance text; the number counts only when the
// status is ULVO_DATA_OK, and a status outside the known ones (7) reads like "not a number".
TEST(UlvoMonitorView, TextsFollowTheRecord) {
    const struct {
        const char* name;
        int absStatus;
        double absorbance;
        bool refValid, samValid;
        const wchar_t *absText, *refText, *samText;
    } cases[] = {
        {"value", ULVO_DATA_OK, 12.34567, true, true, L"12.346", L"55.13", L"42.00"},
        {"not a number", ULVO_DATA_NAN, 1.0, true, false, L"---", L"55.13", L"---"},
        {"under", ULVO_DATA_NEG_OVERFLOW, -9000.0, false, true, L"UNDER", L"---", L"42.00"},
        {"over", ULVO_DATA_POS_OVERFLOW, 9000.0, false, false, L"OVER", L"---", L"---"},
        {"unknown status", 7, 1.0, true, true, L"---", L"55.13", L"42.00"},
    };
    // The expected texts also fix the rounding: absorbance takes three decimals (12.34567 gives
    // 12.346), the energies two (55.126 gives 55.13), and the wavelength none (254.6 gives 255).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UlvoMonitorInput in;
        in.Status.m_nState = ULVO_STATE_READY;
        in.Status.m_dWavelength = 254.6;
        in.Status.m_bReferenceValid = c.refValid;
        // The reference and sample carry real numbers in every row, also where their valid flag is
        // false. A "---" can therefore come only from the flag, not from a zero value.
        in.Status.m_dReference = 55.126;
        in.Status.m_bSampleValid = c.samValid;
        in.Status.m_dSample = 42.0;
        in.AbsorbanceStatus = c.absStatus;
        in.Absorbance = c.absorbance;
        const UlvoMonitorView v = MakeUlvoMonitorView(in);
        EXPECT_EQ(std::wstring(v.Absorbance), c.absText);
        EXPECT_EQ(std::wstring(v.Reference), c.refText);
        EXPECT_EQ(std::wstring(v.Sample), c.samText);
        EXPECT_EQ(std::wstring(v.Wavelength), L"255");
        EXPECT_EQ(v.State, FormatStateText(ULVO_STATE_READY));
    }
}

// Lamp states 0 and 1 map to icons of the same number, and the states 2 to 5 in these rows share
// icon 2. The two lamps get different states in each row, so mixing them up would show.
TEST(UlvoMonitorView, LampIconsMasksAndLines) {
    const struct {
        int d2, w;
        int d2Icon, wIcon;
        // Codes are given in ascending order and expected highest first. Three fit on the line:
        // {1, 5, 9} becomes "9,5,1", while the fourth code of {3, 17, 40, 41} is replaced by
        // "...".
        std::initializer_list<int> errors, warnings;
        const wchar_t *errorText, *warningText;
        // The inputs are inverted, a set bit reading as false: 0x01 gives in0 false and in1 true,
        // and 0x02 the reverse. The output is taken as it is.
        BYTE digIn, digOut;
        bool in0, in1, out;
    } cases[] = {
        {0, 1, 0, 1, {}, {}, L"---", L"---", 0x00, 0x00, true, true, false},
        {3, 0, 2, 0, {3, 17, 40, 41}, {2}, L"41,40,17,...", L"2", 0x01, 0x01, false, true, true},
        {1, 5, 1, 2, {0, 63}, {1, 5, 9}, L"63,0", L"9,5,1", 0x02, 0x00, true, false, false},
        // Only bit 0 of the output byte counts, and it is not inverted.
        {2, 4, 2, 2, {7}, {}, L"7", L"---", 0x03, 0xFE, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "lamps " << c.d2 << "," << c.w);
        UlvoMonitorInput in;
        in.Status.m_nD2Lamp = c.d2;
        in.Status.m_nWLamp = c.w;
        in.Status.m_Errors = UlvoMonMask(c.errors);
        in.Status.m_Warnings = UlvoMonMask(c.warnings);
        in.Status.m_nDigIn = c.digIn;
        in.Status.m_nDigOut = c.digOut;
        const UlvoMonitorView v = MakeUlvoMonitorView(in);
        EXPECT_EQ(v.D2Icon, c.d2Icon);
        EXPECT_EQ(v.WIcon, c.wIcon);
        EXPECT_EQ(std::wstring(v.Errors), c.errorText);
        EXPECT_EQ(std::wstring(v.Warnings), c.warningText);
        EXPECT_EQ(v.Inputs[0], c.in0);
        EXPECT_EQ(v.Inputs[1], c.in1);
        EXPECT_EQ(v.Output, c.out);
    }
}

// As the rows have it, a lamp switch needs an instrument that is not busy and the lamp fitted,
// "both" needs both lamps, and "off" only the idle line. Autozero needs the ready state but may be
// used while busy. Info and log go away with the detector flag, and a scan needs the ready state
// and no detector flag.
TEST(UlvoMonitorView, EnablingRules) {
    const struct {
        const char* name;
        int state;
        bool busy, d2Fitted, wFitted, detectorFlag;
        // -1 means that no warning is set. 0 is a warning number like the others, so the "no
        // tungsten" row expects decoding to be offered for it.
        long highestWarning;
        bool off, d2, w, both, autozero, decodeWarnings, info, scan;
    } cases[] = {
        {"ready, both lamps", ULVO_STATE_READY, false, true, true, false, -1,
         true, true, true, true, true, false, true, true},
        {"ready, no tungsten", ULVO_STATE_READY, false, true, false, false, 0,
         true, true, false, false, true, true, true, true},
        {"ready, no deuterium", ULVO_STATE_READY, false, false, true, false, 4,
         true, false, true, false, true, true, true, true},
        {"busy", ULVO_STATE_READY, true, true, true, false, -1,
         false, false, false, false, true, false, true, true},
        {"run: detector flag", ULVO_STATE_READY, true, true, true, true, 2,
         false, false, false, false, true, true, false, false},
        {"idle", ULVO_STATE_IDLE, false, true, true, false, -1,
         true, true, true, true, false, false, true, false},
        {"preheating", ULVO_STATE_PREHEATING, false, true, true, false, -1,
         true, true, true, true, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UlvoMonitorInput in;
        in.Status.m_nState = c.state;
        in.Busy = c.busy;
        in.Lamps.IsD2Lamp = c.d2Fitted;
        in.Lamps.IsWLamp = c.wFitted;
        in.DetectorFlag = c.detectorFlag;
        in.HighestWarning = c.highestWarning;
        const UlvoMonitorView v = MakeUlvoMonitorView(in);
        EXPECT_EQ(v.LampsOff, c.off);
        EXPECT_EQ(v.LampD2, c.d2);
        EXPECT_EQ(v.LampW, c.w);
        EXPECT_EQ(v.LampsBoth, c.both);
        EXPECT_EQ(v.Autozero, c.autozero);
        EXPECT_EQ(v.DecodeWarnings, c.decodeWarnings);
        EXPECT_EQ(v.Info, c.info);
        // The log button has no column of its own because it follows the same rule as the info
        // button.
        EXPECT_EQ(v.Log, c.info);
        EXPECT_EQ(v.Scan, c.scan);
    }
}

// Unlike the short panel line, this list holds all codes, each with three digits, its text and a
// line end. The expected string is built with FormatErrorText, so the test fixes order and layout
// but not the wording of the errors.
TEST(UlvoMonitorView, CodeLinesHighestFirst) {
    const CString lines = FormatUlvoCodeLines({3, 17, 40, 41}, &FormatErrorText, L"none");
    const CString expected = L"041: " + FormatErrorText(41) + L"\n040: " + FormatErrorText(40) + L"\n017: " +
                             FormatErrorText(17) + L"\n003: " + FormatErrorText(3) + L"\n";
    EXPECT_EQ(std::wstring(lines), std::wstring(expected));
    // Without codes the caller's text comes back alone, with no line end after it.
    EXPECT_EQ(std::wstring(FormatUlvoCodeLines({}, &FormatWarningText, L"No warning.")), L"No warning.");
}

using UlvoMonitorPanel = UlvoMonitorTest;

// The values come from three places: the status record in the state, the data status on the
// detector, and the output mode in the common method. All are set before OpenPanel, which
// initialises the controls and does the first refresh.
TEST_F(UlvoMonitorPanel, RefreshFillsTheItemsFromTheStateRecord) {
    CUlvoStatus status;
    status.m_nState = ULVO_STATE_READY;
    status.m_nD2Lamp = 1;
    status.m_nWLamp = 3;
    status.m_dWavelength = 280.0;
    status.m_Errors = UlvoMonMask({3, 17, 40, 41});
    status.m_Warnings = UlvoMonMask({6});
    status.m_nDigIn = 0x01;
    status.m_nDigOut = 0x01;
    status.m_bReferenceValid = true;
    status.m_dReference = 71.5;
    SetStatus(status);
    m_Module.Detector()->m_nDataStatus = ULVO_DATA_NEG_OVERFLOW;
    Common().m_nDOutCfg = 1;
    UlvoMonitorHost& host = OpenPanel();

    EXPECT_EQ(host.Text(IDC_ULVO_MON_STATE), std::wstring(FormatStateText(ULVO_STATE_READY)));
    EXPECT_EQ(host.Text(IDC_ULVO_MON_WAVELENGTH), L"280");
    EXPECT_EQ(host.Text(IDC_ULVO_MON_ABSORBANCE), L"UNDER");
    EXPECT_EQ(host.Text(IDC_ULVO_MON_ERRORS), L"41,40,17,...");
    EXPECT_EQ(host.Text(IDC_ULVO_MON_WARNINGS), L"6");
    EXPECT_EQ(host.Text(IDC_ULVO_MON_REFERENCE), L"71.50");
    // The sample was never marked valid in the record, so its item shows dashes although the
    // reference beside it has a value.
    EXPECT_EQ(host.Text(IDC_ULVO_MON_SAMPLE), L"---");
    CUlvo_DetectorMonitorPanel& panel = host.m_Panel;
    EXPECT_EQ(panel.m_D2Lamp.m_nState, 1);
    EXPECT_EQ(panel.m_WLamp.m_nState, 2);
    EXPECT_FALSE(panel.m_Inputs[0].GetState());
    EXPECT_TRUE(panel.m_Inputs[1].GetState());
    EXPECT_TRUE(panel.m_Output.GetState());
    EXPECT_TRUE(panel.m_Output.GetAltIcons()) << "mode 1: Remote (On/Off)";
    EXPECT_TRUE(host.Enabled(IDC_ULVO_MON_AUTOZERO));
    EXPECT_TRUE(host.Enabled(IDC_ULVO_MON_SCAN));
    EXPECT_TRUE(host.Enabled(IDC_ULVO_MON_DECODE_WARNINGS));
    EXPECT_FALSE(host.Visible(IDC_ULVO_MON_TEST));

    // A run: the detector flag takes the reports away, the busy state the
    // lamp switches; errors can still be decoded.
    m_Module.State2()->SetDetectorFlag(true);
    status.m_Warnings = CBitMask64();
    status.m_nDigOut = 0;
    // The changed record has to be put into the state again before the refresh. Its errors are
    // left as they were, which is why decoding errors stays enabled below while decoding warnings,
    // now without any, does not.
    SetStatus(status);
    Common().m_nDOutCfg = 0;
    Refresh();
    for (int id : {IDC_ULVO_MON_INFO, IDC_ULVO_MON_LOG, IDC_ULVO_MON_SCAN, IDC_ULVO_MON_LAMPS_OFF,
                   IDC_ULVO_MON_LAMP_D2, IDC_ULVO_MON_LAMPS_BOTH, IDC_ULVO_MON_DECODE_WARNINGS})
        EXPECT_FALSE(host.Enabled(id)) << id;
    EXPECT_TRUE(host.Enabled(IDC_ULVO_MON_DECODE_ERRORS));
    EXPECT_FALSE(panel.m_Output.GetState());
    EXPECT_FALSE(panel.m_Output.GetAltIcons());
}

// The output indicator starts from the output byte's bit 0, whatever the
// inputs read.
TEST_F(UlvoMonitorPanel, OutputIndicatorStartsFromTheOutputBit) {
    // The second and third rows set only one of the two bytes, so an indicator that followed the
    // input, inverted or not, would fail in one of the rows.
    const struct {
        BYTE digIn, digOut;
        bool output;
    } cases[] = {{0x00, 0x00, false}, {0x00, 0x01, true}, {0x01, 0x00, false}, {0x03, 0x01, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.digIn) << "/" << int(c.digOut));
        CUlvoStatus status;
        status.m_nDigIn = c.digIn;
        status.m_nDigOut = c.digOut;
        SetStatus(status);
        // This panel has no host window and no data exchange. Bind and InitControls alone must
        // give the indicators their first state.
        CUlvo_DetectorMonitorPanel panel;
        panel.Bind(nullptr, m_Module.Device(), m_Module.Detector());
        panel.InitControls();
        EXPECT_EQ(panel.m_Output.GetState(), c.output);
        EXPECT_EQ(panel.m_Inputs[0].GetState(), (c.digIn & 1) == 0);
    }
}

TEST_F(UlvoMonitorPanel, MissingMethodIsReportedAndLeavesThePanel) {
    UlvoMonitorHost& host = OpenPanel();
    const std::wstring before = host.Text(IDC_ULVO_MON_WAVELENGTH);
    // The detector's method pointer is kept here and put back before the last refresh, which needs
    // it again.
    CBasePoolMethod* method = m_Module.Detector()->m_pMethod;
    m_Module.Detector()->m_pMethod = nullptr;
    CUlvoStatus status;
    status.m_dWavelength = 612.0;
    SetStatus(status);
    {
        kvo::base::AssertCapture capture;
        Refresh();
        ASSERT_EQ(capture.reports().size(), 1u);
        EXPECT_EQ(capture.reports()[0].message, L"GetMethod()");
    }
    m_Module.Detector()->m_pMethod = method;
    // The wavelength comes from the status record and not from the method, yet 612 is not shown.
    // The refresh stops at the missing method before it fills any such item, and the next one with
    // a method catches up.
    EXPECT_EQ(host.Text(IDC_ULVO_MON_WAVELENGTH), before);
    Refresh();
    EXPECT_EQ(host.Text(IDC_ULVO_MON_WAVELENGTH), L"612");
}

}  // namespace
}  // namespace ulvo_monitor_test
