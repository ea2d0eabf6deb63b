// The UlmarDAD status panel's read-outs: the lamp, the enabling of the
// buttons by device state and run, the channels' wavelengths and
// absorbances (overrange, the A/B ratio, channels the model lacks), the
// error word, the intensity box and the scan file's proposed name; then the
// hosted panel refreshed from a channel's state on the runtime's notice, the
// decoded error word, and the demo detector's lamp.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CtrlApp.h"
#include "DADTexts.h"
#include "UlmarDADLines.h"
#include "kvo/base/assert.h"
#include "ulmardad_monitor_fixture.h"

namespace ulmardad_monitor_test {
namespace {

// Every read-out needs the module's string table.
class UlmarDADMonitorViewTest : public ::testing::Test {
protected:
    // Declared before the scope, because the scope's initializer calls State() on it; on
    // destruction the scope therefore ends first, while the module still exists.
    ulmardad_test::TestModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope{m_Module.State()};
};

// A complete input that each test then spoils in one or two places. Channel i measures at 210 + 10
// * i nm, so channel 3 is at 240 nm, and each channel holds 1.5. Busy and DFunction keep their
// defaults, so a test that depends on them has to set them itself.
UlmarDADMonitorInput FourChannelsAt(long deviceState) {
    UlmarDADMonitorInput in;
    in.DeviceState = deviceState;
    for (int i = 0; i < kUlmarDADMonitorChannels; ++i)
        in.Channels[i] = {.Exists = true, .HasMethod = true, .Wavelength = 210.0 + 10 * i, .LastValue = 1.5};
    return in;
}

TEST_F(UlmarDADMonitorViewTest, LampAndButtonsFollowTheDeviceStateAndTheRun) {
    // The rows pair idle and busy for states 2 and 7, since a run takes away different buttons in
    // each: at state 2 autozero survives the run, at state 7 no button does. Scans are allowed in
    // more states than the intensity reading, as the idle rows for 3 and 7 show.
    struct Case {
        long state;
        bool busy;
        const wchar_t* button;
        const wchar_t* lamp;
        bool lampButton, autozero, intensity, report, scans;
    } cases[] = {
        {0, false, L"Turn Lamp On", L"Lamp is off", true, false, false, true, false},
        {-1, false, L"Turn Lamp On", L"Lamp is on", true, false, false, true, false},
        {1, false, L"Turn Lamp Off", L"Lamp is warming", true, false, false, true, false},
        {2, false, L"Turn Lamp Off", L"Lamp is on", true, true, true, true, true},
        {2, true, L"Turn Lamp Off", L"Lamp is on", false, true, false, false, false},
        {3, false, L"Turn Lamp Off", L"Autozero", true, false, false, true, true},
        {7, false, L"Turn Lamp Off", L"Selftest", true, false, false, true, true},
        {7, true, L"Turn Lamp Off", L"Selftest", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        UlmarDADMonitorInput in = FourChannelsAt(c.state);
        in.Busy = c.busy;
        const UlmarDADMonitorView v = MakeUlmarDADMonitorView(in);
        // States 2 and 7 occur twice in the table, so the label needs the busy suffix to tell
        // which row failed.
        const std::string at = "state " + std::to_string(c.state) + (c.busy ? " busy" : "");
        EXPECT_EQ(v.Lamp, CString(c.button)) << at;
        EXPECT_EQ(v.LampState, CString(c.lamp)) << at;
        EXPECT_EQ(v.LampEnabled, c.lampButton) << at;
        EXPECT_EQ(v.AutozeroEnabled, c.autozero) << at;
        EXPECT_EQ(v.IntensityEnabled, c.intensity) << at;
        EXPECT_EQ(v.ReportEnabled, c.report) << at;
        EXPECT_EQ(v.ScansEnabled, c.scans) << at;
    }
}

TEST_F(UlmarDADMonitorViewTest, AbsorbanceTexts) {
    // A missing channel or a lamp that is not ready blanks the value before its size matters. The
    // limits count as out of range: 5000.0 is OVER and -5000.0 is UNDER, while -4999.99 is still
    // printed. The ratio applies to channel D alone and is the stored value divided by 1000 with
    // five decimals, so 1234.5 reads 1.23450; the range check uses the undivided value, so 6000.0
    // is OVER rather than 6.00000. A blanked ratio loses the mAU unit too.
    struct Case {
        const char* name;
        long state;
        int channel;
        double value;
        long dFunction;
        bool exists;
        const wchar_t* text;
    } cases[] = {
        {"measured", 2, 0, 12.345, ULMARDAD_DFUNC_D, true, L"12.35 mAU"},
        {"over range", 2, 1, 5000.0, ULMARDAD_DFUNC_D, true, L"OVER"},
        {"under range", 2, 1, -5000.0, ULMARDAD_DFUNC_D, true, L"UNDER"},
        {"just inside", 2, 1, -4999.99, ULMARDAD_DFUNC_D, true, L"-4999.99 mAU"},
        {"ratio on D", 2, 3, 1234.5, ULMARDAD_DFUNC_A_OVER_B, true, L"1.23450"},
        {"ratio only on D", 2, 2, 1234.5, ULMARDAD_DFUNC_A_OVER_B, true, L"1234.50 mAU"},
        {"ratio out of range", 2, 3, 6000.0, ULMARDAD_DFUNC_A_OVER_B, true, L"OVER"},
        {"ratio, lamp warming", 1, 3, 1234.5, ULMARDAD_DFUNC_A_OVER_B, true, L"----"},
        {"lamp warming", 1, 0, 12.0, ULMARDAD_DFUNC_D, true, L"---- mAU"},
        {"autozero", 3, 0, 12.0, ULMARDAD_DFUNC_D, true, L"---- mAU"},
        {"channel missing", 2, 2, 12.0, ULMARDAD_DFUNC_D, false, L"---- mAU"},
        {"ratio channel missing", 2, 3, 12.0, ULMARDAD_DFUNC_A_OVER_B, false, L"----"},
    };
    for (const Case& c : cases) {
        UlmarDADMonitorInput in = FourChannelsAt(c.state);
        in.DFunction = c.dFunction;
        // Just the channel under test is changed; the others keep 1.5 from FourChannelsAt and are
        // not checked.
        in.Channels[c.channel].LastValue = c.value;
        in.Channels[c.channel].Exists = c.exists;
        const UlmarDADMonitorView v = MakeUlmarDADMonitorView(in);
        EXPECT_EQ(v.Absorbance[c.channel], CString(c.text)) << c.name;
        // Enabling follows the channel's existence alone: the warming and autozero rows blank the
        // text and still expect an enabled field.
        EXPECT_EQ(v.ChannelEnabled[c.channel], c.exists) << c.name;
    }
}

TEST_F(UlmarDADMonitorViewTest, WavelengthsAndChannelDLabel) {
    UlmarDADMonitorInput in = FourChannelsAt(2);
    // The fraction checks that the text is rounded to whole nanometres: 254.4 becomes 254.
    in.Channels[1].Wavelength = 254.4;
    // This channel exists but has no method, the next one has a method but does not exist. Either
    // lack is enough to blank the wavelength.
    in.Channels[2].HasMethod = false;
    in.Channels[3].Exists = false;
    UlmarDADMonitorView v = MakeUlmarDADMonitorView(in);
    EXPECT_EQ(v.Wavelength[0], CString(L"210 nm"));
    EXPECT_EQ(v.Wavelength[1], CString(L"254 nm"));
    EXPECT_EQ(v.Wavelength[2], CString(L"----"));
    EXPECT_EQ(v.Wavelength[3], CString(L"----"));
    EXPECT_EQ(v.DLabel, CString(L"Absorbance D:"));
    // Channel D is still marked as missing here, so these checks also show that its label depends
    // on the D function and not on the channel being there.
    for (const auto& [function, label] : {std::pair{ULMARDAD_DFUNC_A_OVER_B, L"D = A/B:"},
                                          std::pair{ULMARDAD_DFUNC_A_PLUS_B, L"D = A+B:"},
                                          std::pair{ULMARDAD_DFUNC_ABS_A, L"D = |A|:"}}) {
        in.DFunction = function;
        EXPECT_EQ(MakeUlmarDADMonitorView(in).DLabel, CString(label)) << function;
    }
}

TEST_F(UlmarDADMonitorViewTest, ErrorWordShowsItsBytesLowestFirst) {
    // Zero means that there is no error and gives dashes, not a row of zeros.
    EXPECT_EQ(FormatUlmarDADErrorWord(0), CString(L"----"));
    // Bit 9 is bit 1 of the second byte. The word 0x00000200 has the bytes 00 02 00 00 from the
    // lowest up, and they are printed in that order, giving 0x00020000. The result is thus not the
    // usual hexadecimal form of the number.
    EXPECT_EQ(FormatUlmarDADErrorWord(1u << 9), CString(L"0x00020000"));
    EXPECT_EQ(FormatUlmarDADErrorWord(0x04030201), CString(L"0x01020304"));
    EXPECT_EQ(FormatUlmarDADErrorWord(0x80000000), CString(L"0x00000080"));
}

TEST_F(UlmarDADMonitorViewTest, IntensityLinesAreJoinedAndTheLastEnded) {
    // NaN stands for a figure that is not known, in the values as well as in the wavelengths.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {45.67, 999.9, 3.0};
    const double wavelengths[] = {254.0, nan, 280.4};
    // The count decides how many lines are made, whatever the arrays hold. Lines are separated by
    // a comma and a line break, and the last one made gets the full stop, so B ends with a stop
    // here and with a comma in the next check. Its NaN wavelength drops the whole "@ ... nm" part,
    // and 999.9 is shown as OVER.
    EXPECT_EQ(FormatUlmarDADIntensities(2, values, wavelengths),
              CString(L"Intensity A:  45.67 % @ 254 nm,\nIntensity B:  OVER %."));
    EXPECT_EQ(FormatUlmarDADIntensities(3, values, wavelengths),
              CString(L"Intensity A:  45.67 % @ 254 nm,\nIntensity B:  OVER %,\nIntensity C:  3.00 % @ 280 nm."));
    // With no intensities the text is empty, without even the closing full stop.
    EXPECT_EQ(FormatUlmarDADIntensities(0, values, wavelengths), CString(L""));
    const double unknown[] = {nan, 12.5};
    // An unknown value keeps its line and its wavelength and only the number turns into dashes,
    // whereas an unknown wavelength leaves no trace in line B.
    EXPECT_EQ(FormatUlmarDADIntensities(2, unknown, wavelengths),
              CString(L"Intensity A:  ---- % @ 254 nm,\nIntensity B:  12.50 %."));
}

TEST_F(UlmarDADMonitorViewTest, ScanFileNameCarriesKindAndLocalTime) {
    // Single-digit month, day, hour, minute and second are chosen to check the zero padding:
    // 9:05:02 must become 090502, so that names have a fixed length and sort by time.
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 7;
    t.wHour = 9;
    t.wMinute = 5;
    t.wSecond = 2;
    EXPECT_EQ(MakeUlmarDADScanFileName(false, t), CString(L"scan_abs_20260307_090502.txt"));
    EXPECT_EQ(MakeUlmarDADScanFileName(true, t), CString(L"scan_int_20260307_090502.txt"));
}

// The hosted panel over a device of the tests' module, without a line.
class UlmarDADMonitorPanel : public UlmarDADPanelTest {
protected:
    // The host has to go here and not only in the base destructor: that one runs after this
    // class's members are destroyed, when the device the panel is bound to would already be gone.
    // Demo mode is switched off for the tests that follow, whether or not this test switched it
    // on.
    ~UlmarDADMonitorPanel() override {
        m_pHost.reset();
        SetDemoMode(0);
    }
    // Call this first in a test: Device() dereferences the pointer, and Channel(), State(),
    // Method() and OpenPanel() all go through Device().
    void MakeDevice(long model) { m_Device = m_Module.MakeDevice(model); }
    CUlmarDADDevice& Device() override { return *m_Device; }

    // The order of these three matters: the scope needs the module's state, and the device,
    // declared last, is destroyed while both are still in place.
    ulmardad_test::TestModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope{m_Module.State()};
    std::unique_ptr<CUlmarDADDevice> m_Device;
};

TEST_F(UlmarDADMonitorPanel, RefreshShowsTheChannelsStateOnEachNotice) {
    MakeDevice(3);  // two channels
    ASSERT_EQ(Device().ChannelCount(ULMARDAD_CLSID_DETECTOR), 2);
    Method(0).m_Fields.Wavelength = 254.0;
    Method(1).m_Fields.Wavelength = 280.0;
    OpenPanel();
    EXPECT_EQ(Text(IDC_ULMARDAD_MON_LAMP), L"Turn Lamp On");
    EXPECT_EQ(Text(IDC_ULMARDAD_MON_LAMP_STATE), L"Lamp is off");
    EXPECT_EQ(Text(IDC_ULMARDAD_MON_ERROR_WORD), L"----");
    EXPECT_EQ(Text(IDC_ULMARDAD_MON_ABSORBANCE_A), L"---- mAU");
    EXPECT_FALSE(Enabled(IDC_ULMARDAD_MON_AUTOZERO));

    // Storing new values changes nothing on the screen by itself; the panel picks them up when the
    // notice arrives.
    State().SetDeviceState(ULMARDAD_STATE_LAMP_ON);
    State().SetErrorBits(1u << 9);
    Channel(0)->SetLastValue(12.5);
    Channel(1)->SetLastValue(5000.0);
    Notice();
    // Exactly one notice has been counted, so opening the panel filled the controls without going
    // through this message.
    EXPECT_EQ(m_pHost->m_nNotices, 1);
    EXPECT_EQ(Text(IDC_ULMARDAD_MON_LAMP), L"Turn Lamp Off");
    EXPECT_EQ(Text(IDC_ULMARDAD_MON_LAMP_STATE), L"Lamp is on");
    EXPECT_EQ(Text(IDC_ULMARDAD_MON_ERROR_WORD), L"0x00020000");
    EXPECT_EQ(Text(IDC_ULMARDAD_MON_WAVELENGTH_A), L"254 nm");
    // The controls of the four channels have consecutive ids, so channel i is at the id of A plus
    // i.
    EXPECT_EQ(Text(IDC_ULMARDAD_MON_WAVELENGTH_A + 1), L"280 nm");
    EXPECT_EQ(Text(IDC_ULMARDAD_MON_ABSORBANCE_A), L"12.50 mAU");
    EXPECT_EQ(Text(IDC_ULMARDAD_MON_ABSORBANCE_A + 1), L"OVER");
    EXPECT_EQ(Text(IDC_ULMARDAD_MON_D_LABEL), L"Absorbance D:");
    // The model has no channels C and D.
    for (int i : {2, 3}) {
        EXPECT_EQ(Text(IDC_ULMARDAD_MON_WAVELENGTH_A + i), L"----") << i;
        EXPECT_EQ(Text(IDC_ULMARDAD_MON_ABSORBANCE_A + i), L"---- mAU") << i;
        EXPECT_FALSE(Enabled(IDC_ULMARDAD_MON_WAVELENGTH_A + i)) << i;
        EXPECT_FALSE(Enabled(IDC_ULMARDAD_MON_ABSORBANCE_A + i)) << i;
    }
    for (int id : {IDC_ULMARDAD_MON_LAMP, IDC_ULMARDAD_MON_AUTOZERO, IDC_ULMARDAD_MON_INTENSITY,
                   IDC_ULMARDAD_MON_REPORT, IDC_ULMARDAD_MON_ABS_SCAN, IDC_ULMARDAD_MON_INT_SCAN,
                   IDC_ULMARDAD_MON_DECODE, IDC_ULMARDAD_MON_ABSORBANCE_A + 1})
        EXPECT_TRUE(Enabled(id)) << id;

    // A run: only autozero and decode stay.
    State().SetDetectorFlag(true);
    // The device state is still lamp on, so the run alone is what disables the buttons.
    Notice();
    for (int id : {IDC_ULMARDAD_MON_LAMP, IDC_ULMARDAD_MON_INTENSITY, IDC_ULMARDAD_MON_REPORT,
                   IDC_ULMARDAD_MON_ABS_SCAN, IDC_ULMARDAD_MON_INT_SCAN})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(IDC_ULMARDAD_MON_AUTOZERO));
    EXPECT_TRUE(Enabled(IDC_ULMARDAD_MON_DECODE));
}

TEST_F(UlmarDADMonitorPanel, ChannelDShowsTheRatioOfItsOwnMethod) {
    MakeDevice(0);  // four channels
    // The function is set on the method of channel D itself, index 3, because that is where the
    // panel looks for it.
    Method(3).m_Fields.DFunction = ULMARDAD_DFUNC_A_OVER_B;
    Channel(3)->SetLastValue(1234.5);
    State().SetDeviceState(ULMARDAD_STATE_LAMP_ON);
    OpenPanel();
    EXPECT_EQ(Text(IDC_ULMARDAD_MON_D_LABEL), L"D = A/B:");
    EXPECT_EQ(Text(IDC_ULMARDAD_MON_ABSORBANCE_A + 3), L"1.23450");
    // The master's D function is not channel D's.
    Method(3).m_Fields.DFunction = ULMARDAD_DFUNC_D;
    Method(0).m_Fields.DFunction = ULMARDAD_DFUNC_A_OVER_B;
    // The stored value has not changed: the same 1234.5 that was shown as the ratio 1.23450 now
    // appears as an absorbance in mAU.
    Notice();
    EXPECT_EQ(Text(IDC_ULMARDAD_MON_ABSORBANCE_A + 3), L"1234.50 mAU");
}

TEST_F(UlmarDADMonitorPanel, DecodeListsTheErrorBits) {
    MakeDevice(0);
    OpenPanel();
    Click(IDC_ULMARDAD_MON_DECODE);
    // Bit 9 is 1 * 8 + 1, hence ERR1 bit1, and bit 30 is 3 * 8 + 6, hence ERR3 bit6; bytes and
    // bits both count from 0. No notice follows, so the second click has to work from the state as
    // it is now. Bit 30 has no text of its own and falls back to "Unknown error!".
    State().SetErrorBits((1u << 9) | (1u << 30));
    Click(IDC_ULMARDAD_MON_DECODE);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], std::pair(std::wstring(L"Decode Errors"), std::wstring(L"No error.")));
    EXPECT_EQ(boxes[1].first, L"Decode Errors");
    EXPECT_EQ(boxes[1].second,
              L"ERR1 bit1: Bad identification of maximum exposition value during automatic max. exposition settings "
              L"caused by unworkable value of light intensity.\nERR3 bit6: Unknown error!");
}

TEST_F(UlmarDADMonitorPanel, DemoDetectorSwitchesItsLampWithoutALine) {
    MakeDevice(0);
    SetDemoMode(1);
    ASSERT_TRUE(IsDemoMode());
    OpenPanel();
    Click(IDC_ULMARDAD_MON_LAMP);
    EXPECT_EQ(Device().GetDemoState(), ULMARDAD_STATE_LAMP_ON);
    // The click changed only the device's demo state. With communication not started, the test
    // itself carries that state over to the channel before the panel can show it.
    State().SetDeviceState(Device().GetDemoState());
    Notice();
    EXPECT_EQ(Text(IDC_ULMARDAD_MON_LAMP), L"Turn Lamp Off");
    Click(IDC_ULMARDAD_MON_AUTOZERO);
    Click(IDC_ULMARDAD_MON_LAMP);
    EXPECT_EQ(Device().GetDemoState(), ULMARDAD_STATE_LAMP_OFF);
    // Neither the lamp clicks nor the autozero may bring up a box; checking this now assigns the
    // box below to the scan alone.
    EXPECT_TRUE(Boxes().empty());
    // The demo detector takes no scans: nothing to save.
    Command(IDC_ULMARDAD_MON_ABS_SCAN);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::pair(std::wstring(L"Error"), std::wstring(L"It wasn't able to read a scan!")));
}

TEST_F(UlmarDADMonitorPanel, WithoutAChannelEachButtonIsReportedAndSendsNothing) {
    MakeDevice(0);
    OpenPanel();
    // Bound again without a channel once the window is open, so that the handlers run against a
    // null channel with real controls behind them.
    m_pHost->m_Panel.Bind(m_pHost->m_hWnd, &Device(), nullptr);
    kvo::base::AssertCapture reports;
    for (UINT id : CUlmarDADMonitorPanel::kButtonIds) EXPECT_TRUE(m_pHost->m_Panel.OnCommand(id, BN_CLICKED)) << id;
    // Sent before the capture stops, so a report raised by the refresh would be counted together
    // with those of the clicks.
    Notice();
    reports.stop();
    ASSERT_EQ(reports.count(), 8u);
    for (const auto& r : reports.reports()) EXPECT_EQ(r.expression, L"pSD!=0");
    EXPECT_TRUE(Boxes().empty());
    // A command is taken only if both the id and the notification code fit: the lamp's read-out is
    // no button, and a double click on the real lamp button is left unhandled as well.
    EXPECT_FALSE(m_pHost->m_Panel.OnCommand(IDC_ULMARDAD_MON_LAMP_STATE, BN_CLICKED));
    EXPECT_FALSE(m_pHost->m_Panel.OnCommand(IDC_ULMARDAD_MON_LAMP, BN_DOUBLECLICKED));
}

}  // namespace
}  // namespace ulmardad_monitor_test
