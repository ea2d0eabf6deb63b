// The thermostat's three method pages over a stand-in owner, driven as a
// user: each page's lists and round trip (method -> controls -> edits ->
// method), the temperatures in the user's unit with their decimals and
// ranges, a value left as shown taken as shown, a refused value,
// the read-only rules and the input/output page's firmware gate.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <afxwin.h>

#include "DataClass.h"
#include "HeliqWire.h"
#include "Heliq_ThermostatMethod.h"
#include "Heliq_ThermostatPage1.h"
#include "Heliq_ThermostatPage2.h"
#include "Heliq_ThermostatPage3.h"
#include "Units.h"
#include "kvo/base/assert.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "heliq_method_fakes.h"

namespace {

namespace hpdrive = kvo::user::drive;

// What a page uses of its property control.
class HeliqPagesOwner {
public:
    // Open creates each page as a child of m_HelperDlg, so this window has to exist before the
    // first Open. It stays up for the life of the owner.
    HeliqPagesOwner() {
        m_HelperDlg.CreateEx(0, L"STATIC", L"sheet", WS_POPUP | WS_VISIBLE, 0, 0, 700, 400, nullptr, nullptr);
    }
    // The window is destroyed while its CWnd member still exists. Messages left over from that are
    // pumped next, and last the temporary CWnd objects MFC made for looked-up handles are dropped,
    // so nothing carries over into the next test.
    ~HeliqPagesOwner() {
        if (m_HelperDlg.GetSafeHwnd()) m_HelperDlg.DestroyWindow();
        hpdrive::pump();
        CWnd::DeleteTempMap();
    }
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return &m_Record; }
    // Clearing m_bHasRO makes the owner answer null here, which is how a test takes the read-only
    // configuration away. The user record above has no such switch.
    CROConfig* GetROConfig() { return m_bHasRO ? &m_RO : nullptr; }

    CWnd m_HelperDlg;
    HeliqFakeUserRecord m_Record;
    HeliqFakeROConfig m_RO;
    bool m_bHasRO = true;
};

// The template template parameter lets one fixture serve the three page classes, each built over
// HeliqPagesOwner. m_Owner and m_Method are declared before m_Page, so both outlive the page that
// holds pointers to them.
template <template <class> class PageTemplate>
class HeliqPageTest : public ::testing::Test {
protected:
    using Page = PageTemplate<HeliqPagesOwner>;

    // Celsius is the starting unit. A test that wants another calls SetUnit before Open, because
    // Open is where the page is built and its controls are filled.
    HeliqPageTest() { SetUnit(CTemperature::tu_C); }
    ~HeliqPageTest() override {
        if (m_Page && m_Page->GetSafeHwnd()) m_Page->DestroyWindow();
        m_Page.reset();
        hpdrive::pump();
    }
    void SetUnit(long unit) { m_Owner.m_Record.SetUnit(unit); }

    // Opening again within a test replaces the page but keeps m_Method, so the new page shows what
    // the last Save stored. A null method means m_Method; a page without any method must be
    // constructed directly. The message box log is cleared first, so boxes counted later belong to
    // this opening.
    bool Open(bool readOnly = false, CHeliq_ThermostatMethod* method = nullptr) {
        kvo::user::clearMessageBoxLog();
        // The assignment below deletes the old page object, so its window is destroyed first,
        // while the object is still whole.
        if (m_Page && m_Page->GetSafeHwnd()) m_Page->DestroyWindow();
        m_Page = std::make_unique<Page>(&m_Owner, method ? method : &m_Method);
        m_Page->SetReadOnly(readOnly);
        const bool made = m_Page->Create(m_Page->GetTemplateID(), &m_Owner.m_HelperDlg);
        if (made) m_Page->ShowWindow(SW_SHOW);
        hpdrive::pump();
        return made;
    }
    // UpdateData(TRUE) runs the page's data exchange from controls to method, as pressing OK
    // would. It returns FALSE when the exchange is broken off, for instance by a refused value.
    bool Save() { return m_Page->UpdateData(TRUE) == TRUE; }
    // This switches a page that is already open: the flag is set first, then UpdateReadOnly
    // applies it to the existing controls. Open needs only the flag, since it sets it before the
    // controls are created.
    void SetReadOnly(bool readOnly) {
        m_Page->SetReadOnly(readOnly);
        m_Page->UpdateReadOnly();
    }

    HWND Item(int id) const { return ::GetDlgItem(m_Page->GetSafeHwnd(), id); }
    std::wstring Selected(int id) const { return hpdrive::selectionText(Item(id)); }
    std::wstring Text(int id) const { return hpdrive::text(Item(id)); }
    bool Checked(int id) const { return hpdrive::checkState(Item(id)) == static_cast<UINT>(BST_CHECKED); }
    bool Enabled(int id) const { return hpdrive::isEnabled(Item(id)); }
    int Count(int id) const { return static_cast<int>(::SendMessage(Item(id), CB_GETCOUNT, 0, 0)); }

    HeliqPagesOwner m_Owner;
    CHeliq_ThermostatMethod m_Method;
    std::unique_ptr<Page> m_Page;
};

using HeliqPage1Test = HeliqPageTest<CHeliq_ThermostatPage1>;
using HeliqPage2Test = HeliqPageTest<CHeliq_ThermostatPage2>;
using HeliqPage3Test = HeliqPageTest<CHeliq_ThermostatPage3>;

TEST_F(HeliqPage1Test, RoundTripInCelsiusWithTheSettingsLists) {
    ASSERT_TRUE(Open());
    // Nothing has touched m_Method yet, so these are the values of a freshly constructed method.
    // The text drops trailing zeros: 30.0 is shown as 30.
    EXPECT_EQ(Text(IDC_HELIQ_SET_TEMPERATURE), L"30");
    EXPECT_EQ(Text(IDC_HELIQ_TOLERANCE), L"1");
    EXPECT_EQ(Text(IDC_HELIQ_TEMPERATURE_UNIT), L"\u00b0C");
    EXPECT_EQ(Text(IDC_HELIQ_TOLERANCE_UNIT), L"\u00b0C");
    EXPECT_TRUE(Checked(IDC_HELIQ_HEAT_ON));
    EXPECT_EQ(Count(IDC_HELIQ_LEAK_MODE), 3);
    EXPECT_EQ(Selected(IDC_HELIQ_LEAK_MODE), L"As warning");
    EXPECT_EQ(Count(IDC_HELIQ_KEY_LOCK), 3);
    EXPECT_EQ(Selected(IDC_HELIQ_KEY_LOCK), L"Allow HEAT, TEMP, FUNC");

    hpdrive::type(Item(IDC_HELIQ_SET_TEMPERATURE), L"45.5");
    hpdrive::type(Item(IDC_HELIQ_TOLERANCE), L"1.5");
    hpdrive::click(Item(IDC_HELIQ_HEAT_OFF));
    hpdrive::choose(Item(IDC_HELIQ_LEAK_MODE), L"As error");
    hpdrive::choose(Item(IDC_HELIQ_KEY_LOCK), L"Locked");
    ASSERT_TRUE(Save());
    EXPECT_DOUBLE_EQ(m_Method.m_dTemperature, 45.5);
    EXPECT_DOUBLE_EQ(m_Method.m_dTempTolerance, 1.5);
    EXPECT_EQ(m_Method.m_nHeat, HELIQ_HEAT_OFF);
    // The lists store a number, not the text: "As error" is kept as 2 and "Locked" as 0.
    EXPECT_EQ(m_Method.m_nLeakMode, 2);
    EXPECT_EQ(m_Method.m_nKeyLock, 0);
}

TEST_F(HeliqPage1Test, FahrenheitWithTwoDecimalsAndTheToleranceAsADifference) {
    SetUnit(CTemperature::tu_F);
    ASSERT_TRUE(Open());
    // A point is scaled and shifted, 30 * 1.8 + 32 = 86, while the tolerance is only scaled, 1 *
    // 1.8 = 1.8. Adding 32 to the tolerance as well would give 33.8.
    EXPECT_EQ(Text(IDC_HELIQ_SET_TEMPERATURE), L"86");
    EXPECT_EQ(Text(IDC_HELIQ_TOLERANCE), L"1.8");
    EXPECT_EQ(Text(IDC_HELIQ_TOLERANCE_UNIT), L"\u00b0F");
    // The ranges are converted the same way as the values: 0 to 80 degrees C becomes 32 to 176,
    // and the tolerance's 0.5 to 2 becomes 0.9 to 3.6.
    EXPECT_DOUBLE_EQ(m_Page->m_Temperature.GetMin().d, 32.0);
    EXPECT_DOUBLE_EQ(m_Page->m_Temperature.GetMax().d, 176.0);
    EXPECT_NEAR(m_Page->m_Tolerance.GetMin().d, 0.9, 1e-9);
    EXPECT_NEAR(m_Page->m_Tolerance.GetMax().d, 3.6, 1e-9);
    hpdrive::type(Item(IDC_HELIQ_SET_TEMPERATURE), L"104.00");
    hpdrive::type(Item(IDC_HELIQ_TOLERANCE), L"0.90");
    ASSERT_TRUE(Save());
    EXPECT_NEAR(m_Method.m_dTemperature, 40.0, 1e-9);
    EXPECT_NEAR(m_Method.m_dTempTolerance, 0.5, 1e-9);
}

TEST_F(HeliqPage1Test, KelvinRangeFollowsTheInstrumentsLimits) {
    SetUnit(CTemperature::tu_K);
    // The limits are the lowest and highest set point in degrees C, then the firmware. They are
    // set before Open so that the page's range comes from them: 5 + 273.15 = 278.15 and 60 +
    // 273.15 = 333.15.
    m_Owner.m_RO.m_Limits = {5.0, 60.0, 315};
    ASSERT_TRUE(Open());
    EXPECT_EQ(Text(IDC_HELIQ_SET_TEMPERATURE), L"303.15");
    EXPECT_EQ(Text(IDC_HELIQ_TEMPERATURE_UNIT), L"K");
    EXPECT_DOUBLE_EQ(m_Page->m_Temperature.GetMin().d, 278.15);
    EXPECT_DOUBLE_EQ(m_Page->m_Temperature.GetMax().d, 333.15);
}

// The page stores the number it shows, converted back to degrees Celsius:
// a value finer than the page's decimals takes the shown one.
TEST_F(HeliqPage1Test, ANumberLeftAsShownIsTakenAsShown) {
    // Each case follows one value through a page: what the method holds, the text shown for it,
    // and what the method holds after a Save with no edit.
    struct Case {
        long unit;
        double temperature, tolerance;  // stored, degrees C
        std::wstring shownTemperature, shownTolerance;
        double takenTemperature, takenTolerance;
    };
    // In Celsius one decimal is shown, so 30.04 becomes 30 and 0.77 becomes 0.8, and those are
    // stored. In kelvin 30.004 is 303.154, shown as 303.15 and taken back as 30.0. In Fahrenheit
    // 30.04 is 86.072, shown as 86.07, and the way back ends on 30.04 again.
    const Case cases[] = {
        // 86.07 and 1.39 degrees F are 30.0389 and 0.7722 degrees C: the
        // hundredths the instrument is sent.
        {CTemperature::tu_F, 30.04, 0.77, L"86.07", L"1.39", 30.04, 0.77},
        {CTemperature::tu_C, 30.04, 0.77, L"30", L"0.8", 30.0, 0.8},
        {CTemperature::tu_K, 30.004, 0.757, L"303.15", L"0.76", 30.0, 0.76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        SetUnit(c.unit);
        // Both values are set anew for each case, because the Save of the case before has
        // overwritten them.
        m_Method.m_dTemperature = c.temperature;
        m_Method.m_dTempTolerance = c.tolerance;
        ASSERT_TRUE(Open());
        EXPECT_EQ(Text(IDC_HELIQ_SET_TEMPERATURE), c.shownTemperature);
        EXPECT_EQ(Text(IDC_HELIQ_TOLERANCE), c.shownTolerance);
        ASSERT_TRUE(Save());
        EXPECT_NEAR(m_Method.m_dTemperature, c.takenTemperature, 1e-9);
        EXPECT_NEAR(m_Method.m_dTempTolerance, c.takenTolerance, 1e-9);
    }
}

// Opening the page in another unit and pressing OK gives the instrument the
// method's own set point and tolerance: every whole degree from 5 to 80 and
// every tolerance from 0.5 to 2 in steps of 0.02 goes out as it was, not a
// hundredth low after the conversion there and back.
TEST_F(HeliqPage1Test, OkInAnotherUnitSendsTheMethodsOwnHundredths) {
    for (long unit : {CTemperature::tu_F, CTemperature::tu_K}) {
        SetUnit(unit);
        for (int degrees = 5; degrees <= 80; ++degrees) {
            // The tolerance rises with the degrees so that one loop covers both ranges: 5 gives
            // 50, 37 gives 114 and 80 gives 200 hundredths.
            const int tolerance = 50 + 2 * (degrees - 5);  // hundredths, 0.5 to 2
            m_Method.m_dTemperature = degrees;
            m_Method.m_dTempTolerance = tolerance / 100.0;
            ASSERT_TRUE(Open());
            ASSERT_TRUE(Save());
            const std::wstring shown = Text(IDC_HELIQ_SET_TEMPERATURE) + L" / " + Text(IDC_HELIQ_TOLERANCE);
            SCOPED_TRACE(testing::Message() << "unit " << unit << ", " << degrees << " degrees C, tolerance "
                                            << tolerance << " hundredths, shown " << shown);
            // The comparison is in whole hundredths with no margin, so 37 degrees must come out as
            // exactly 3700. A margin as in the tests above would hide a set point that came back
            // slightly low.
            EXPECT_EQ(HeliqTruncateHundredths(m_Method.m_dTemperature), degrees * 100);
            EXPECT_EQ(HeliqTruncateHundredths(m_Method.m_dTempTolerance), tolerance);
        }
    }
}

TEST_F(HeliqPage1Test, AValueOutsideTheRangeIsRefusedAndNotStored) {
    ASSERT_TRUE(Open());
    hpdrive::type(Item(IDC_HELIQ_SET_TEMPERATURE), L"90.0");
    EXPECT_FALSE(Save());
    EXPECT_DOUBLE_EQ(m_Method.m_dTemperature, 30.0);
    // Open emptied the log, so the single box comes from this Save. The message writes value and
    // limits with the page's one decimal, even where the edit field would drop a trailing zero.
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Set Temperature is 90.0, but it should be between 0.0 and 80.0.");
}

TEST_F(HeliqPage1Test, ReadOnlyDisablesTheNumbersUntilEditableAgain) {
    ASSERT_TRUE(Open(true));
    EXPECT_FALSE(Enabled(IDC_HELIQ_SET_TEMPERATURE));
    EXPECT_FALSE(Enabled(IDC_HELIQ_TOLERANCE));
    EXPECT_FALSE(Enabled(IDC_HELIQ_LEAK_MODE));
    SetReadOnly(false);
    EXPECT_TRUE(Enabled(IDC_HELIQ_SET_TEMPERATURE));
    EXPECT_TRUE(Enabled(IDC_HELIQ_TOLERANCE));
}

TEST_F(HeliqPage1Test, MissingPartsAreReportedAndNothingIsExchanged) {
    kvo::base::AssertCapture capture;
    // Without the read-only configuration the page window is still created, but the gap is
    // reported. The opening may report it more than once, so only the first report is checked.
    m_Owner.m_bHasRO = false;
    ASSERT_TRUE(Open());
    ASSERT_GE(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"pRO");
    EXPECT_EQ(capture.reports()[0].source, CHeliq_ThermostatPage1<HeliqPagesOwner>::kSource);
    capture.clear();
    // Open replaces a null method with m_Method, so this page is constructed directly. It never
    // gets a window; the exchange is called by hand in the saving direction and has to stop at the
    // missing method.
    CHeliq_ThermostatPage1<HeliqPagesOwner> orphan(&m_Owner, nullptr);
    CDataExchange dx(&orphan, TRUE);
    orphan.ExchangeMethodData(&dx);
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"pMethod");
    capture.clear();
    CHeliq_ThermostatPage1<HeliqPagesOwner> ownerless(nullptr, &m_Method);
    CDataExchange dx2(&ownerless, TRUE);
    ownerless.ExchangeMethodData(&dx2);
    // Exactly one report shows that the exchange ends at the first missing part. The set point
    // checked last is still the initial 30.0, so nothing was written to the method.
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"GetProperty()");
    EXPECT_DOUBLE_EQ(m_Method.m_dTemperature, 30.0);
}

TEST_F(HeliqPage2Test, BrightnessBeeperBitsAndLogLevel) {
    ASSERT_TRUE(Open());
    EXPECT_EQ(Count(IDC_HELIQ_BRIGHTNESS), 8);
    EXPECT_EQ(Selected(IDC_HELIQ_BRIGHTNESS), L"4 (50%)");
    EXPECT_EQ(Count(IDC_HELIQ_DISPLAY_UNIT), 0) << "the panel unit is not edited here";
    for (int id : {IDC_HELIQ_BEEP_KEYBOARD, IDC_HELIQ_BEEP_ERRORS, IDC_HELIQ_BEEP_WARNINGS, IDC_HELIQ_BEEP_OPERATIONS})
        EXPECT_TRUE(Checked(id)) << id;
    EXPECT_EQ(Selected(IDC_HELIQ_LOG_LEVEL), L"Normal");

    hpdrive::choose(Item(IDC_HELIQ_BRIGHTNESS), L"8 (100%)");
    hpdrive::click(Item(IDC_HELIQ_BEEP_ERRORS));
    hpdrive::click(Item(IDC_HELIQ_BEEP_OPERATIONS));
    hpdrive::choose(Item(IDC_HELIQ_LOG_LEVEL), L"Detail");
    ASSERT_TRUE(Save());
    // The stored brightness counts from zero: the eighth level, "8 (100%)", is kept as 7.
    EXPECT_EQ(m_Method.m_nBrightness, 7);
    // Unchecking errors and operations leaves keyboard, 0x1, and warnings, 0x4, which together are
    // 0x5.
    EXPECT_EQ(m_Method.m_nBeepMask, 0x5);
    EXPECT_EQ(m_Method.m_nLogLevel, 1);
    EXPECT_EQ(m_Method.m_nDispTempUnit, 0);

    m_Method.m_nBeepMask = 0x8 | 0x30;  // bits the page does not show stay
    ASSERT_TRUE(Open());
    EXPECT_FALSE(Checked(IDC_HELIQ_BEEP_KEYBOARD));
    EXPECT_TRUE(Checked(IDC_HELIQ_BEEP_OPERATIONS));
    // The click adds 0x4 to 0x38, giving 0x3C. Save may change only the bits of the four check
    // boxes; building the mask from the boxes alone would lose 0x30.
    hpdrive::click(Item(IDC_HELIQ_BEEP_WARNINGS));
    ASSERT_TRUE(Save());
    EXPECT_EQ(m_Method.m_nBeepMask, 0x8 | 0x4 | 0x30);
}

TEST_F(HeliqPage3Test, InputsAndOutputFromFirmware221) {
    // 221 stands for firmware 2.21, the lowest with these controls enabled; the next test takes
    // 220 as the other side of the boundary. It is set before Open, when the page decides.
    m_Owner.m_RO.m_Limits.firmware = 221;
    ASSERT_TRUE(Open());
    EXPECT_EQ(Count(IDC_HELIQ_AIN1), 2);
    EXPECT_EQ(Count(IDC_HELIQ_DIN1), 3);
    EXPECT_EQ(Count(IDC_HELIQ_DIN2), 3);
    EXPECT_EQ(Count(IDC_HELIQ_DOUT1), 6);
    EXPECT_EQ(Selected(IDC_HELIQ_DOUT1), L"Remote (On/Off)");
    for (int id : {IDC_HELIQ_AIN1, IDC_HELIQ_DIN1, IDC_HELIQ_DIN2, IDC_HELIQ_DOUT1}) EXPECT_TRUE(Enabled(id)) << id;
    hpdrive::choose(Item(IDC_HELIQ_AIN1), L"Temp. Control");
    hpdrive::choose(Item(IDC_HELIQ_DIN1), L"Safety Stop");
    hpdrive::choose(Item(IDC_HELIQ_DIN2), L"Heat (Cool)");
    hpdrive::choose(Item(IDC_HELIQ_DOUT1), L"DIn2");
    ASSERT_TRUE(Save());
    EXPECT_EQ(m_Method.m_nDBAIn1Cfg, 1);
    EXPECT_EQ(m_Method.m_nDBDIn1Cfg, 1);
    EXPECT_EQ(m_Method.m_nDBDIn2Cfg, 2);
    // The output's six choices are stored from zero, so DIn2 is 5.
    EXPECT_EQ(m_Method.m_nDBDOutCfg, 5);
}

TEST_F(HeliqPage3Test, DisabledBeforeFirmware221AndWhenReadOnly) {
    const struct {
        const char* name;
        LONG firmware;
        bool readOnly;
        // Old firmware or the read-only flag is enough on its own to disable the controls. The
        // middle case, with neither, shows that 315 itself does not disable them.
        bool enabled;
    } cases[] = {{"firmware 2.20", 220, false, false}, {"firmware 3.15", 315, false, true},
                 {"read-only", 315, true, false}};
    for (const auto& c : cases) {
        m_Owner.m_RO.m_Limits.firmware = c.firmware;
        ASSERT_TRUE(Open(c.readOnly)) << c.name;
        for (int id : {IDC_HELIQ_AIN1, IDC_HELIQ_DIN1, IDC_HELIQ_DIN2, IDC_HELIQ_DOUT1})
            EXPECT_EQ(Enabled(id), c.enabled) << c.name << " " << id;
    }
}

}  // namespace
