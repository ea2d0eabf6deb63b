// The Qor Detector monitor panel over a device whose record the test writes
// (no communication): what each item shows and which buttons are enabled
// for a given state, model and record, the decoded error list, the digital
// lines, and the lamp indicator's icon.
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "QorStatus.h"
#include "QorTexts.h"
#include "kvo/base/assert.h"
#include "kvo/sim/qor_model.h"
#include "qor_monitor_fixture.h"

namespace qor_monitor_test {
namespace {

CBitMask64 QorMonBits(std::initializer_list<int> bits) {
    CBitMask64 mask;
    for (int bit : bits) mask.Set(bit);
    return mask;
}

class QorMonitorPanel : public QorMonitorTest {
protected:
    // What the instrument reported: its state, error bits, the status byte
    // of its digital lines and, for series 18 or not, the model flag.
    void Report(int state, const CBitMask64& errors = {}, BYTE statusIO = 0x03) {
        Record().m_nState = state;
        Record().m_Stream.NoteStatus(1000.0, state, errors);
        QorStatusRecord status;
        status.header[QOR_STATUS_STATE] = static_cast<BYTE>(state);
        status.header[QOR_STATUS_DIGITAL_IO] = statusIO;
        Record().ApplyStatus(status);
    }
    // One readings line of the stream.
    void Readings(const std::string& line) {
        QorStreamOutput out;
        Record().m_Stream.Take(reinterpret_cast<const BYTE*>(line.data()), static_cast<int>(line.size()), 1000.0, out);
        ASSERT_TRUE(out.Taken);
    }
    void Older() {
        Record().m_bSeries18 = false;
        CQorROConfig* ro = m_pDevice->GetROConfig();
        ro->m_strDevName = L"QorUV2";
        ro->m_strModel = L"2A";
    }
};

// Everything one record shows on a series-18, four-channel instrument.
TEST_F(QorMonitorPanel, ShowsTheRecord) {
    Record().m_bSeries18 = true;
    Record().m_Stream.SetSeries18(true);
    Record().m_Stream.SetChannelCount(4);
    const int wavelengths[4] = {254, 280, 220, 360};
    Record().m_Stream.SetWavelengths(wavelengths);
    Record().m_dLineRate = 4.6;
    Common().m_nDOutCfg[0] = 1;
    Common().m_nDOutCfg[1] = 0;
    Report(QOR_STATE_MEASURING, QorMonBits({2, 7, 9, 40, 63}), 0x01 | 0x80);  // input 1 off, input 2 on, output 2 on
    Readings("ABsA+001234:0B-000550:1C+000000:2D+099999:3\n");
    QorMonitorHost& host = OpenPanel();

    EXPECT_EQ(host.Text(IDC_QOR_MON_STATE), std::wstring(GetLampStateText(QOR_STATE_MEASURING)));
    const wchar_t* wl[4] = {L"254 nm", L"280 nm", L"220 nm", L"360 nm"};
    const wchar_t* abs[4] = {L"12.3 mAU", L"-5.5 mAU OV", L"0.0 mAU UN", L"1000.0 mAU BG"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(host.Text(IDC_QOR_MON_WL_FIRST + i), wl[i]);
        EXPECT_EQ(host.Text(IDC_QOR_MON_VALUE_FIRST + i), abs[i]);
    }
    EXPECT_EQ(host.Text(IDC_QOR_MON_ERRORS), L"63,40,9,7,...");
    EXPECT_EQ(host.Text(IDC_QOR_MON_RATE), L"Freq: 5 Hz");
    EXPECT_EQ(host.Text(IDC_QOR_MON_LAMP), L"Turn Lamp Off");

    CQor_DetectorMonitorPanel& panel = host.m_Panel;
    EXPECT_EQ(panel.m_Lamp.m_nState, 1);
    EXPECT_FALSE(panel.m_Inputs[0].GetState());
    EXPECT_TRUE(panel.m_Inputs[1].GetState());
    EXPECT_FALSE(panel.m_Outputs[0].GetState());
    EXPECT_TRUE(panel.m_Outputs[1].GetState());
    EXPECT_TRUE(panel.m_Outputs[0].IsClickable()) << "mode 1: the user's to switch";
    EXPECT_FALSE(panel.m_Outputs[1].IsClickable()) << "mode 0: shown, not switchable";
    for (int id : {IDC_QOR_MON_IN1_LABEL, IDC_QOR_MON_OUT2_LABEL, IDC_QOR_MON_INPUT2, IDC_QOR_MON_OUTPUT2})
        EXPECT_TRUE(host.Visible(id)) << id;

    // The next record: the lines follow.
    kvo::sim::QorModel instrument(kvo::sim::qor::series18());
    Readings(instrument.spectrumLine(2.0) + "\n");
    Report(QOR_STATE_CONT_SCAN, QorMonBits({5}), 0x02 | 0x40);
    Refresh();
    EXPECT_TRUE(panel.m_Inputs[0].GetState());
    EXPECT_FALSE(panel.m_Inputs[1].GetState());
    EXPECT_TRUE(panel.m_Outputs[0].GetState());
    EXPECT_FALSE(panel.m_Outputs[1].GetState());
    EXPECT_EQ(host.Text(IDC_QOR_MON_ERRORS), L"5");
    EXPECT_NE(host.Text(IDC_QOR_MON_VALUE_FIRST).find(L" mAU"), std::wstring::npos);
    EXPECT_NE(host.Text(IDC_QOR_MON_VALUE_FIRST), abs[0]);
    // A spectrum line gives D from the spectrum as well.
    EXPECT_NE(host.Text(IDC_QOR_MON_VALUE_FIRST + 3).find(L" mAU"), std::wstring::npos);
}

// The state decides the texts, the indicator, the lamp button and which
// actions are offered.
TEST_F(QorMonitorPanel, StateDecidesLampButtonsAndValues) {
    const struct {
        int state;
        int indicator;
        UINT icon;
        const wchar_t* lampCaption;
        bool autozero, scan, values;
    } cases[] = {
        {QOR_STATE_IDLE, 0, 651, L"Turn Lamp On", false, false, false},
        {QOR_STATE_INIT_LAMP, 2, 653, L"Turn Lamp Off", false, false, false},
        {QOR_STATE_MEASURING, 1, 652, L"Turn Lamp Off", true, true, true},
        {QOR_STATE_AUTOZERO, 1, 652, L"Turn Lamp Off", true, false, false},
        {QOR_STATE_SELF_TEST, 0, 651, L"Turn Lamp On", false, false, false},
        {QOR_STATE_FACTORY_CAL, 2, 653, L"Turn Lamp Off", false, false, false},
        {QOR_STATE_CONT_SCAN, 1, 652, L"Turn Lamp Off", true, true, true},
    };
    Readings("ABsA+000250:0B+000250:0\n");
    QorMonitorHost& host = OpenPanel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Report(c.state);
        Refresh();
        EXPECT_EQ(host.Text(IDC_QOR_MON_STATE), std::wstring(GetLampStateText(c.state)));
        EXPECT_EQ(host.m_Panel.m_Lamp.m_nState, c.indicator);
        EXPECT_EQ(CDigIcon3Button::GetStateIconId(host.m_Panel.m_Lamp.m_nState), c.icon);
        EXPECT_EQ(host.Text(IDC_QOR_MON_LAMP), c.lampCaption);
        EXPECT_TRUE(host.Enabled(IDC_QOR_MON_LAMP));
        EXPECT_EQ(host.Enabled(IDC_QOR_MON_AUTOZERO), c.autozero);
        EXPECT_EQ(host.Enabled(IDC_QOR_MON_SCAN), c.scan);
        EXPECT_TRUE(host.Enabled(IDC_QOR_MON_SCAN_CCD));
        EXPECT_TRUE(host.Enabled(IDC_QOR_MON_INFO));
        EXPECT_TRUE(host.Enabled(IDC_QOR_MON_DECODE));
        EXPECT_EQ(host.Text(IDC_QOR_MON_VALUE_FIRST), c.values ? L"2.5 mAU" : L"---");
    }
    // A run in progress: no lamp, information or scans from the monitor;
    // Decode stays.
    Report(QOR_STATE_MEASURING);
    State().SetDetectorFlag(true);
    Refresh();
    for (int id : {IDC_QOR_MON_LAMP, IDC_QOR_MON_INFO, IDC_QOR_MON_SCAN, IDC_QOR_MON_SCAN_CCD})
        EXPECT_FALSE(host.Enabled(id)) << id;
    EXPECT_TRUE(host.Enabled(IDC_QOR_MON_DECODE));
    EXPECT_TRUE(host.Enabled(IDC_QOR_MON_AUTOZERO)) << "autozero asks instead";
    State().SetDetectorFlag(false);
}

// The model's channel count: the channels it lacks show no wavelength and
// no value.
TEST_F(QorMonitorPanel, ChannelsBeyondTheModelShowNothing) {
    const struct {
        const wchar_t* devName;
        const wchar_t* model;
        int shown;
    } cases[] = {{L"QorUV2", L"2A", 2}, {L"Qor18DAD800", L"SQX7", 4}, {L"QorUV1", L"1A", 1}};
    Readings("ABsA+000100:0B+000200:0C+000300:0D+000400:0\n");
    Report(QOR_STATE_MEASURING);
    QorMonitorHost& host = OpenPanel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        m_pDevice->GetROConfig()->m_strDevName = c.devName;
        m_pDevice->GetROConfig()->m_strModel = c.model;
        Refresh();
        for (int i = 0; i < 4; ++i) {
            const bool shown = i < c.shown;
            EXPECT_EQ(host.Text(IDC_QOR_MON_WL_FIRST + i) == L"---", !shown) << i;
            EXPECT_EQ(host.Text(IDC_QOR_MON_VALUE_FIRST + i) == L"---", !shown) << i;
        }
    }
}

// Error bits 3 and 20: older instruments number them from 1 and name the
// error byte and bit; series-18 instruments number them from 0.
TEST_F(QorMonitorPanel, ErrorBitsAreListedAndDecodedByGeneration) {
    const CBitMask64 errors = QorMonBits({3, 20});
    const struct {
        bool series18;
        const wchar_t* field;
        std::wstring decoded;
    } cases[] = {
        {false, L"21,4",
         L" 4 - ERR0 bit3: " + std::wstring(GetErrorText(3, false)) + L"\n21 - ERR2 bit4: " +
             std::wstring(GetErrorText(20, false)) + L"\n"},
        {true, L"20,3",
         L" 3 - " + std::wstring(GetErrorText(3, true)) + L"\n20 - " + std::wstring(GetErrorText(20, true)) + L"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.series18);
        if (c.series18) {
            Record().m_bSeries18 = true;
        } else {
            Older();
        }
        Report(QOR_STATE_MEASURING, errors);
        QorMonitorHost& host = OpenPanel();
        EXPECT_EQ(host.Text(IDC_QOR_MON_ERRORS), c.field);
        kvo::user::clearMessageBoxLog();
        drive::Script script;
        script.answer(IDOK);
        ASSERT_TRUE(drive::click(host.Item(IDC_QOR_MON_DECODE)));
        const auto boxes = kvo::user::messageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, L"Decode Errors");
        EXPECT_EQ(boxes[0].text, c.decoded);
        EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
        EXPECT_EQ(boxes[0].owner, host.m_hWnd);
    }
    // No bit: "---" in the field, "No error" decoded.
    Report(QOR_STATE_MEASURING);
    Refresh();
    EXPECT_EQ(m_pHost->Text(IDC_QOR_MON_ERRORS), L"---");
    kvo::user::clearMessageBoxLog();
    drive::Script script;
    script.answer(IDOK);
    ASSERT_TRUE(drive::click(m_pHost->Item(IDC_QOR_MON_DECODE)));
    ASSERT_EQ(kvo::user::messageBoxLog().size(), 1u);
    EXPECT_EQ(kvo::user::messageBoxLog()[0].text, L"No error");
}

// The digital lines exist on series-18 instruments only; at the start they
// show the last status byte, not yet switchable.
TEST_F(QorMonitorPanel, DigitalLinesBySeriesAndStatusByte) {
    const int items[] = {IDC_QOR_MON_IN1_LABEL, IDC_QOR_MON_IN2_LABEL, IDC_QOR_MON_OUT1_LABEL, IDC_QOR_MON_OUT2_LABEL,
                         IDC_QOR_MON_INPUT1,    IDC_QOR_MON_INPUT2,    IDC_QOR_MON_OUTPUT1,    IDC_QOR_MON_OUTPUT2};
    Older();
    Report(QOR_STATE_IDLE, {}, 0x00 | 0xC0);
    QorMonitorHost& older = OpenPanel();
    for (int id : items) EXPECT_FALSE(older.Visible(id)) << id;

    Record().m_bSeries18 = true;
    QorMonitorHost& host = OpenPanel();
    for (int id : items) EXPECT_TRUE(host.Visible(id)) << id;
    CQor_DetectorMonitorPanel& panel = host.m_Panel;
    EXPECT_TRUE(panel.m_Inputs[0].GetState()) << "bits clear: both inputs active";
    EXPECT_TRUE(panel.m_Inputs[1].GetState());
    EXPECT_TRUE(panel.m_Outputs[0].GetState());
    EXPECT_TRUE(panel.m_Outputs[1].GetState());
    EXPECT_EQ(panel.m_Lamp.m_nState, 0);
}

// A missing source is reported by its name and leaves every item as it was.
TEST_F(QorMonitorPanel, MissingSourceLeavesThePanel) {
    Report(QOR_STATE_MEASURING);
    QorMonitorHost& host = OpenPanel();
    const std::wstring shown = host.Text(IDC_QOR_MON_STATE);
    ASSERT_EQ(shown, std::wstring(GetLampStateText(QOR_STATE_MEASURING)));
    Report(QOR_STATE_IDLE);

    CBasePoolMethod* method = m_pDetector->m_pMethod;
    m_pDetector->m_pMethod = nullptr;
    {
        kvo::base::AssertCapture asserts;
        host.UpdateData(FALSE);
        ASSERT_EQ(asserts.count(), 1u);
        EXPECT_EQ(asserts.reports()[0].expression, L"pC");
        EXPECT_EQ(asserts.reports()[0].source, L"COMQor_DetectorMonitor");
    }
    m_pDetector->m_pMethod = method;
    {
        kvo::base::AssertCapture asserts;
        host.m_Panel.Bind(host.m_hWnd, nullptr, m_pDetector);
        host.UpdateData(FALSE);
        host.m_Panel.InitControls();
        EXPECT_FALSE(host.m_Panel.OnCommand(IDC_QOR_MON_LAMP, BN_CLICKED));
        ASSERT_EQ(asserts.count(), 3u);
        EXPECT_EQ(asserts.reports()[0].expression, L"pD");
        EXPECT_EQ(asserts.reports()[2].expression, L"pD!=0");
    }
    EXPECT_EQ(host.Text(IDC_QOR_MON_STATE), shown);
    // Another button code, or an id that is not the panel's, is not handled.
    host.m_Panel.Bind(host.m_hWnd, m_pDevice, m_pDetector);
    EXPECT_FALSE(host.m_Panel.OnCommand(IDC_QOR_MON_DECODE, BN_DOUBLECLICKED));
    EXPECT_FALSE(host.m_Panel.OnCommand(IDC_QOR_MON_HW_STATUS, BN_CLICKED));
}

// The lamp indicator paints the module's icon of its state in its middle.
TEST_F(QorMonitorPanel, LampIndicatorPaintsTheIconOfItsState) {
    QorMonitorHost& host = OpenPanel();
    const HWND lamp = host.Item(IDC_QOR_MON_LAMP_INDICATOR);
    RECT r{};
    ::GetClientRect(lamp, &r);
    const POINT middle{(r.right - r.left) / 2, (r.bottom - r.top) / 2};
    const struct {
        int state;
        bool red, green, blue;  // which components are strong
    } cases[] = {{QOR_STATE_IDLE, true, true, true}, {QOR_STATE_MEASURING, false, true, false},
                 {QOR_STATE_INIT_LAMP, true, true, false}};
    const auto png = std::filesystem::temp_directory_path() / "qor_monitor_lamp.png";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Report(c.state);
        Refresh();
        ASSERT_TRUE(kvo::user::snapshot(host.m_hWnd, png));
        const COLORREF colour = kvo::user::pixel(lamp, middle);
        ASSERT_NE(colour, CLR_INVALID);
        EXPECT_EQ(GetRValue(colour) > 128, c.red);
        EXPECT_EQ(GetGValue(colour) > 128, c.green);
        EXPECT_EQ(GetBValue(colour) > 128, c.blue);
    }
    std::filesystem::remove(png);
}

}  // namespace
}  // namespace qor_monitor_test
