// The Ulvo detector's four method pages over a stand-in owner: each page's
// round trip (method -> controls -> edits -> method), the lists and limits
// that depend on the firmware, the rate and time constant moved to their
// list entries, the temperature in the user's unit, the enabling rules, and
// the wavelength grid's range after a reload.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <afxwin.h>

#include "UlvoCommonDetectorMethod.h"
#include "UlvoROConfig.h"
#include "UlvoRWConfig.h"
#include "Ulvo_DetectorPage1.h"
#include "Ulvo_DetectorPage2.h"
#include "Ulvo_DetectorPage3.h"
#include "Ulvo_DetectorPage4.h"
#include "Ulvo_DetectorPoolMethod.h"
#include "Units.h"
#include "kvo/base/assert.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace {

namespace drive = kvo::user::drive;

// What a page uses of its property control.
class UlvoPagesOwner {
public:
    // The page needs a real parent window to be created as a child dialog. A plain visible static
    // window serves as the sheet.
    UlvoPagesOwner() {
        m_HelperDlg.CreateEx(0, L"STATIC", L"sheet", WS_POPUP | WS_VISIBLE, 0, 0, 800, 400, nullptr, nullptr);
    }
    // The window goes first, then the messages still queued are handled, and last the temporary
    // CWnd objects made for window handles are dropped, so that nothing is carried into the next
    // test.
    ~UlvoPagesOwner() {
        if (m_HelperDlg.GetSafeHwnd()) m_HelperDlg.DestroyWindow();
        drive::pump();
        CWnd::DeleteTempMap();
    }
    // Both getters hand out bare pointers that the owner does not own. They are null until the
    // fixture sets them, and one test sets the read-only configuration back to null on purpose.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return m_pRecord; }
    CROConfig* GetROConfig() { return m_pRO; }

    CWnd m_HelperDlg;
    CSubDeviceRWConfig* m_pRecord = nullptr;
    CROConfig* m_pRO = nullptr;
};

// Each page class is itself a template over its owner type. The fixture takes the page template
// and fills in UlvoPagesOwner, so one set of helpers serves all four pages.
template <template <class> class PageTemplate>
class UlvoPageTest : public ::testing::Test {
protected:
    using Page = PageTemplate<UlvoPagesOwner>;

    // The starting point for every test is firmware 1.10 and a wavelength range of 190 to 600.
    // These are set after SetDefault so that the defaults cannot replace them. Tests that need an
    // older firmware change it before they open the page.
    UlvoPageTest() {
        m_RO.SetDefault();
        m_RO.SetFW(L"1.10");
        m_RO.m_HWConfig.MinWL = 190;
        m_RO.m_HWConfig.MaxWL = 600;
        m_RW.SetDefault();
        m_Owner.m_pRecord = &m_RW.m_Ulvo_DetectorConfig[0];
        m_Owner.m_pRO = &m_RO;
        Common().SetDefault();
    }
    // The page's window is destroyed while the page object and the parent window still exist. The
    // owner, a member, takes its own window down only after this destructor has run.
    ~UlvoPageTest() override {
        if (m_Page && m_Page->GetSafeHwnd()) m_Page->DestroyWindow();
        m_Page.reset();
        drive::pump();
    }

    // Can be called again within a test: the old window is destroyed and a new page is made over
    // the same method, so values set or saved before are what the new page shows. Read-only is set
    // before Create, so the first display already follows it. The message box log is emptied, so
    // later checks see only boxes from this page on.
    bool Open(bool readOnly = false) {
        kvo::user::clearMessageBoxLog();
        if (m_Page && m_Page->GetSafeHwnd()) m_Page->DestroyWindow();
        m_Page = std::make_unique<Page>(&m_Owner, &m_Pool);
        m_Page->SetReadOnly(readOnly);
        const bool made = m_Page->Create(m_Page->GetTemplateID(), &m_Owner.m_HelperDlg);
        if (made) m_Page->ShowWindow(SW_SHOW);
        drive::pump();
        return made;
    }
    // Moves the controls into the method. False means that the exchange refused a value, which the
    // range tests rely on.
    bool Save() { return m_Page->UpdateData(TRUE) == TRUE; }
    bool Reload() { return m_Page->UpdateData(FALSE) == TRUE; }

    HWND Item(int id) const { return ::GetDlgItem(m_Page->GetSafeHwnd(), id); }
    std::wstring Selected(int id) const { return drive::selectionText(Item(id)); }
    int Count(int id) const { return static_cast<int>(::SendMessage(Item(id), CB_GETCOUNT, 0, 0)); }
    std::wstring Text(int id) const { return drive::text(Item(id)); }
    bool Enabled(int id) const { return drive::isEnabled(Item(id)); }
    bool Checked(int id) const { return drive::checkState(Item(id)) == static_cast<UINT>(BST_CHECKED); }
    // The field is emptied first so that the typed text is the whole content and is not added to
    // the old value. A failed ASSERT in this helper and in Choose leaves only the helper; the test
    // itself goes on.
    void Type(int id, const wchar_t* value) {
        ::SetWindowTextW(Item(id), L"");
        ASSERT_TRUE(drive::type(Item(id), value)) << id;
    }
    void Choose(int id, const wchar_t* entry) { ASSERT_TRUE(drive::choose(Item(id), entry)) << id; }

    CUlvoCommonDetectorMethod& Common() { return *static_cast<CUlvoCommonDetectorMethod*>(m_Pool.GetCommon()); }
    CUlvo_DetectorSpecificMethod& Specific() {
        return *static_cast<CUlvo_DetectorSpecificMethod*>(m_Pool.GetSpecific());
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // page goes before the method pool and the owner it points to, and the owner before the
    // configurations it points to.
    CUlvoROConfig m_RO;
    CUlvoRWConfig m_RW;
    UlvoPagesOwner m_Owner;
    CUlvo_DetectorPoolMethod m_Pool;
    std::unique_ptr<Page> m_Page;
};

using UlvoPage1Test = UlvoPageTest<CUlvo_DetectorPage1>;
using UlvoPage2Test = UlvoPageTest<CUlvo_DetectorPage2>;
using UlvoPage3Test = UlvoPageTest<CUlvo_DetectorPage3>;
using UlvoPage4Test = UlvoPageTest<CUlvo_DetectorPage4>;

TEST_F(UlvoPage1Test, RoundTripAndTheRateMovedToItsEntry) {
    // Neither 3.0 Hz nor 0.4 s is in its list. Opening the page moves them to the entries 2 Hz and
    // 0.5 s, and the rate is changed in the method itself without a save.
    Common().m_dRate = 3.0;
    Common().m_dTimeConst = 0.4;
    // The lamp fields hold the button chosen: 0 keeps the lamp as it is, 1 switches it on and 2
    // off. The page therefore opens with deuterium "off" and tungsten "keep", and is saved later
    // as 1 and 2.
    Common().m_nPriLamp = 2;
    Common().m_nSecLamp = 0;
    Common().m_nLeakMode = 2;
    Common().m_nKeyLock = 1;
    Common().m_nNegativeRange = 1;
    Common().m_bStartAutozero = true;
    Specific().m_dWavelength = 280;
    ASSERT_TRUE(Open());
    EXPECT_EQ(Count(IDC_ULVO_SAMPLE_RATE), 7);
    EXPECT_EQ(Count(IDC_ULVO_TIME_CONSTANT), 8);
    EXPECT_EQ(Selected(IDC_ULVO_SAMPLE_RATE), L"2 Hz");
    EXPECT_EQ(Common().m_dRate, 2.0) << "showing the page already moved the rate to its entry";
    // The argument is not the rate in Hz: 1 belongs to the 2 Hz entry and 5 to the 50 Hz entry
    // chosen below.
    EXPECT_EQ(Text(IDC_ULVO_PEAK_WIDTH), std::wstring(FormatMinPeakWidth(1).GetString()));
    EXPECT_EQ(Selected(IDC_ULVO_TIME_CONSTANT), L"0.5 s");
    EXPECT_EQ(Text(IDC_ULVO_WAVELENGTH), L"280");
    EXPECT_TRUE(Checked(IDC_ULVO_D2_OFF));
    EXPECT_TRUE(Checked(IDC_ULVO_W_KEEP));
    EXPECT_EQ(Selected(IDC_ULVO_LEAK_MODE), L"As error");
    EXPECT_EQ(Selected(IDC_ULVO_KEY_LOCK), L"Allow AUTOZERO");
    EXPECT_EQ(Selected(IDC_ULVO_NEGATIVE_RANGE), L"Higher (-0.8AU)");
    EXPECT_TRUE(Checked(IDC_ULVO_START_AUTOZERO));

    Choose(IDC_ULVO_SAMPLE_RATE, L"50 Hz");
    EXPECT_EQ(Text(IDC_ULVO_PEAK_WIDTH), std::wstring(FormatMinPeakWidth(5).GetString()))
        << "the hint follows the list";
    Choose(IDC_ULVO_TIME_CONSTANT, L"0.02 s");
    Type(IDC_ULVO_WAVELENGTH, L"254");
    ASSERT_TRUE(drive::click(Item(IDC_ULVO_D2_ON)));
    ASSERT_TRUE(drive::click(Item(IDC_ULVO_W_OFF)));
    Choose(IDC_ULVO_LEAK_MODE, L"Off");
    Choose(IDC_ULVO_KEY_LOCK, L"Unlocked");
    Choose(IDC_ULVO_NEGATIVE_RANGE, L"Normal (-0.2AU)");
    // The box was checked when the page opened, so one click clears it.
    ASSERT_TRUE(drive::click(Item(IDC_ULVO_START_AUTOZERO)));
    ASSERT_TRUE(Save());
    EXPECT_EQ(Common().m_dRate, 50.0);
    EXPECT_EQ(Common().m_dTimeConst, 0.02);
    EXPECT_EQ(Specific().m_dWavelength, 254.0);
    EXPECT_EQ(Common().m_nPriLamp, 1);
    EXPECT_EQ(Common().m_nSecLamp, 2);
    EXPECT_EQ(Common().m_nLeakMode, 0);
    EXPECT_EQ(Common().m_nKeyLock, 2);
    EXPECT_EQ(Common().m_nNegativeRange, 0);
    EXPECT_FALSE(Common().m_bStartAutozero);
}

TEST_F(UlvoPage1Test, WavelengthOutsideTheInstrumentsRangeIsRefused) {
    ASSERT_TRUE(Open());
    // 650 lies above the upper limit of 600 set in the fixture. The save fails, the method keeps
    // its default wavelength, and the user is told with a box.
    Type(IDC_ULVO_WAVELENGTH, L"650");
    EXPECT_FALSE(Save());
    EXPECT_EQ(Specific().m_dWavelength, CUlvo_DetectorSpecificMethod::kDefaultWavelength);
    EXPECT_FALSE(kvo::user::messageBoxLog().empty());
}

TEST_F(UlvoPage2Test, RoundTripInTheUsersTemperatureUnit) {
    // The unit is read from the detector's record, so it is set before the page opens. Only the
    // display changes with it; the method holds Celsius throughout.
    m_RW.m_Ulvo_DetectorConfig[0].m_Units.m_nUnits[CUserUnits::TEMPERATURE] = CTemperature::tu_F;
    Common().m_nLampsPreheatTime = 120;
    Common().m_nLampsTurnMode = 1;
    Common().m_nLampUse = 1;
    Common().m_nOptFilterUse = 3;
    Common().m_nBrightness = 4;
    Common().m_nAbsUnits = 2;
    Common().m_nAbsPrecision = 3;
    Common().m_nFanMode = 3;
    // 40.123 degrees Celsius is 104.2214 in Fahrenheit and is shown as 104.22. Converting that
    // text back would give about 40.122, so the save below, which must leave 40.123, shows that an
    // unedited field is not read back.
    Common().m_dIlluminatorTemper = 40.123;
    Common().m_nBeepMask = 0x10 | 0x04;  // warnings; bit 4 is none of the page's
    Common().m_bWlChgAutozero = true;
    ASSERT_TRUE(Open());
    EXPECT_EQ(Text(IDC_ULVO_PREHEAT_TIME), L"120");
    EXPECT_EQ(Selected(IDC_ULVO_LAMP_TURN_MODE), L"On");
    EXPECT_EQ(Selected(IDC_ULVO_LAMP_USE), L"W");
    EXPECT_EQ(Selected(IDC_ULVO_OPT_FILTER), L"Yellow");
    // The stored brightness counts from 0 and the list from 1: 4 is the fifth of eight steps,
    // 62.5%.
    EXPECT_EQ(Selected(IDC_ULVO_BRIGHTNESS), L"5 (62.5%)");
    EXPECT_EQ(Selected(IDC_ULVO_ABS_UNITS), L"mAU zero supp.");
    EXPECT_EQ(Selected(IDC_ULVO_ABS_PRECISION), L"1.234567");
    EXPECT_EQ(Selected(IDC_ULVO_FAN_MODE), L"Const. Temperature");
    EXPECT_EQ(Text(IDC_ULVO_ILLUM_TEMPER), L"104.22") << "two decimals in Fahrenheit";
    EXPECT_EQ(Text(IDC_ULVO_ILLUM_TEMPER_LABEL),
              L"Illum. Temperature [" + std::wstring(KvoTemperatureUnitText(CTemperature::tu_F).GetString()) + L"]");
    EXPECT_FALSE(Checked(IDC_ULVO_BEEP_KEYBOARD));
    EXPECT_TRUE(Checked(IDC_ULVO_BEEP_WARNINGS));
    EXPECT_TRUE(Checked(IDC_ULVO_WL_CHG_AUTOZERO));
    ASSERT_TRUE(Save());
    EXPECT_EQ(Common().m_dIlluminatorTemper, 40.123) << "an untouched temperature is not rounded through its text";

    // 113 degrees Fahrenheit is (113 - 32) / 1.8 = 45 Celsius. The comparison allows a small
    // difference because the value passes through a floating point conversion.
    Type(IDC_ULVO_ILLUM_TEMPER, L"113");
    Type(IDC_ULVO_PREHEAT_TIME, L"600");
    Choose(IDC_ULVO_LAMP_USE, L"Both");
    ASSERT_TRUE(drive::click(Item(IDC_ULVO_BEEP_KEYBOARD)));
    ASSERT_TRUE(drive::click(Item(IDC_ULVO_BEEP_WARNINGS)));
    ASSERT_TRUE(drive::click(Item(IDC_ULVO_WL_CHG_AUTOZERO)));
    ASSERT_TRUE(Save());
    EXPECT_NEAR(Common().m_dIlluminatorTemper, 45.0, 1e-9) << "the method keeps degrees Celsius";
    EXPECT_EQ(Common().m_nLampsPreheatTime, 600);
    EXPECT_EQ(Common().m_nLampUse, 2);
    // The mask was 0x14. Checking the keyboard box adds 0x01, clearing the warnings box removes
    // 0x04, and 0x10, which no box stands for, must survive: 0x11.
    EXPECT_EQ(Common().m_nBeepMask, 0x10 | 0x01) << "each box its own bit, the others stay";
    EXPECT_FALSE(Common().m_bWlChgAutozero);

    // The mode comes first, because the voltage field can be edited only in the constant voltage
    // mode.
    Choose(IDC_ULVO_FAN_MODE, L"Const. Voltage");
    Type(IDC_ULVO_FAN_VOLTAGE, L"12.5");
    ASSERT_TRUE(Save());
    EXPECT_EQ(Common().m_nFanMode, 1);
    EXPECT_EQ(Common().m_dFanVoltage, 12.5);
}

TEST_F(UlvoPage2Test, FanModeAndFirmwareDecideWhatCanBeEdited) {
    struct Case {
        const char* name;
        const wchar_t* firmware;
        bool readOnly;
        long fanMode;
        // One flag for each control that can be edited. At most one of the three fan fields is
        // open in a row, and read-only closes them all.
        bool voltage, speed, temperature, wlChange;
    };
    const Case cases[] = {
        {"fan off", L"1.10", false, 0, false, false, false, true},
        {"constant voltage", L"1.10", false, 1, true, false, false, true},
        {"constant speed", L"1.10", false, 2, false, true, false, true},
        {"constant temperature", L"1.10", false, 3, false, false, true, true},
        {"read-only", L"1.10", true, 3, false, false, false, false},
        {"firmware 109", L"1.09", false, 2, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_RO.SetFW(c.firmware);
        Common().m_nFanMode = c.fanMode;
        // Set again in every round, because opening the page with firmware 1.09 clears it. In the
        // read-only row the option stays true although its box is disabled: the firmware decides
        // the value, read-only just the editing.
        Common().m_bWlChgAutozero = true;
        ASSERT_TRUE(Open(c.readOnly));
        EXPECT_EQ(Enabled(IDC_ULVO_FAN_VOLTAGE), c.voltage);
        EXPECT_EQ(Enabled(IDC_ULVO_FAN_SPEED), c.speed);
        EXPECT_EQ(Enabled(IDC_ULVO_ILLUM_TEMPER), c.temperature);
        EXPECT_EQ(Enabled(IDC_ULVO_WL_CHG_AUTOZERO), c.wlChange);
        // Older firmware has no such option: opening the page clears it.
        EXPECT_EQ(Common().m_bWlChgAutozero, m_RO.GetFWNumber() >= 110);
    }
    // Changing the fan mode switches the edits at once.
    m_RO.SetFW(L"1.10");
    Common().m_nFanMode = 0;
    ASSERT_TRUE(Open());
    // Choosing in the open page, without a save or a reload, must already move the enabling to the
    // field of the new mode.
    Choose(IDC_ULVO_FAN_MODE, L"Const. Speed");
    EXPECT_TRUE(Enabled(IDC_ULVO_FAN_SPEED));
    EXPECT_FALSE(Enabled(IDC_ULVO_FAN_VOLTAGE));
}

// The shared helper reaches each listed item the page has, and no other.
TEST_F(UlvoPage2Test, ApplyToDlgItemsReachesEachListedItem) {
    ASSERT_TRUE(Open());
    // The callback is a lambda without captures, so it can reach the list only because the list is
    // static. A static list outlives the test, hence the clear before use.
    static std::vector<HWND> reached;
    reached.clear();
    ApplyToDlgItems(
        m_Page->GetSafeHwnd(),
        [](HWND item, LPARAM argument) {
            reached.push_back(item);
            ::EnableWindow(item, static_cast<BOOL>(argument));
        },
        FALSE, {IDC_ULVO_FAN_VOLTAGE, 0x7FF0, IDC_ULVO_FAN_SPEED});
    // 0x7FF0 is an id the page does not have; it is skipped and the callback is not run for it.
    // The other two are reached in the order listed, each with the FALSE that was passed along.
    EXPECT_EQ(reached, (std::vector<HWND>{Item(IDC_ULVO_FAN_VOLTAGE), Item(IDC_ULVO_FAN_SPEED)}));
    EXPECT_FALSE(Enabled(IDC_ULVO_FAN_VOLTAGE));
    EXPECT_FALSE(Enabled(IDC_ULVO_FAN_SPEED));
}

TEST_F(UlvoPage3Test, RoundTripAndFirmwareLists) {
    Common().m_nDOutCfg = 4;
    Common().m_nThresholdA = -100;
    Common().m_nThresholdB = 4000;
    Common().m_nDIn1Cfg = 1;
    Common().m_nARange = 3;
    // 6 is the last of the seven ratio entries, "---". The list for firmware 1.09 has only six, so
    // this value has no entry there.
    Common().m_nARatio = 6;
    Common().m_nAOffset = 500;
    ASSERT_TRUE(Open());
    EXPECT_EQ(Count(IDC_ULVO_DOUT_MODE), 10);
    EXPECT_EQ(Count(IDC_ULVO_A_RATIO), 7);
    EXPECT_EQ(Selected(IDC_ULVO_DOUT_MODE), L"On >ThA & <ThB");
    EXPECT_EQ(Text(IDC_ULVO_THRESHOLD_A), L"-100");
    EXPECT_EQ(Text(IDC_ULVO_THRESHOLD_B), L"4000");
    EXPECT_EQ(Selected(IDC_ULVO_DIN1_MODE), L"Make Autozero");
    EXPECT_EQ(Selected(IDC_ULVO_DIN2_MODE), L"None");
    EXPECT_EQ(Selected(IDC_ULVO_A_RANGE), L"4V");
    EXPECT_EQ(Selected(IDC_ULVO_A_RATIO), L"---");
    EXPECT_EQ(Text(IDC_ULVO_A_OFFSET), L"500");
    Type(IDC_ULVO_THRESHOLD_A, L"250");
    Choose(IDC_ULVO_DIN2_MODE, L"Make Autozero");
    Choose(IDC_ULVO_A_RATIO, L"0.5V/AU");
    Type(IDC_ULVO_A_OFFSET, L"0");
    ASSERT_TRUE(Save());
    EXPECT_EQ(Common().m_nThresholdA, 250);
    EXPECT_EQ(Common().m_nDIn2Cfg, 1);
    EXPECT_EQ(Common().m_nARatio, 1);
    EXPECT_EQ(Common().m_nAOffset, 0);
    // 1001 is above the limit of the offset. The save is refused and the method keeps the 0 from
    // the save before.
    Type(IDC_ULVO_A_OFFSET, L"1001");
    EXPECT_FALSE(Save());
    EXPECT_EQ(Common().m_nAOffset, 0);

    m_RO.SetFW(L"1.09");
    // The lists are filled for the firmware found when the page is made, so the page is opened
    // anew after the change. The older firmware gets 8 output modes instead of 10, and 6 ratios
    // instead of 7.
    ASSERT_TRUE(Open());
    EXPECT_EQ(Count(IDC_ULVO_DOUT_MODE), 8);
    // CB_SETCURSEL returns the index it selected, or an error past the end of the list. Index 7 is
    // the last of the eight modes, so this also shows that the shortened list ends with the DIN2
    // entry.
    ASSERT_TRUE(::SendMessage(Item(IDC_ULVO_DOUT_MODE), CB_SETCURSEL, 7, 0) == 7);
    EXPECT_EQ(Selected(IDC_ULVO_DOUT_MODE), L"On when DIN2 is low");
    EXPECT_EQ(Count(IDC_ULVO_A_RATIO), 6);
}

TEST_F(UlvoPage3Test, OutputModeOpensTheThresholdsItCompares) {
    struct Case {
        const wchar_t* mode;
        bool readOnly;
        bool a, b;
    };
    // A threshold is open only if the mode's text compares with it: "On >ThA" opens A alone, and
    // the two combined modes open both. The last row repeats a combined mode on a read-only page,
    // where both stay closed.
    const Case cases[] = {
        {L"Off (Open)", false, false, false}, {L"Remote (On/Off)", false, false, false},
        {L"On >ThA", false, true, false},     {L"On >ThB", false, false, true},
        {L"On >ThA & <ThB", false, true, true}, {L"On <ThA & >ThB", false, true, true},
        {L"On when leakage", false, false, false}, {L"On >ThA & <ThB", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.mode, c.mode + wcslen(c.mode)) << " read-only " << c.readOnly);
        ASSERT_TRUE(Open(c.readOnly));
        ::SendMessage(Item(IDC_ULVO_DOUT_MODE), CB_SELECTSTRING, static_cast<WPARAM>(-1),
                      reinterpret_cast<LPARAM>(c.mode));
        // Selecting by message does not send the notification a user's choice would, so the page
        // has to be told by hand. The selection matches the beginning of an entry, so "On >ThA"
        // must stand in the list before "On >ThA & <ThB" to be found itself.
        m_Page->UpdateThresholds();
        EXPECT_EQ(Enabled(IDC_ULVO_THRESHOLD_A), c.a);
        EXPECT_EQ(Enabled(IDC_ULVO_THRESHOLD_B), c.b);
    }
    ASSERT_TRUE(Open());
    // This time the choice goes through the driver as a user's would, and the page must follow
    // without the direct call.
    Choose(IDC_ULVO_DOUT_MODE, L"On >ThB");
    EXPECT_FALSE(Enabled(IDC_ULVO_THRESHOLD_A)) << "a change of the mode switches at once";
    EXPECT_TRUE(Enabled(IDC_ULVO_THRESHOLD_B));
}

TEST_F(UlvoPage4Test, GridShowsTheProgramAndKeepsTheRangeAfterEveryReload) {
    CWLTable& table = Common().m_WLTable;
    table.SetCount(2);
    table.GetRow(0).m_dTime = 1;
    table.GetRow(0).m_dWavelength = 254;
    table.GetRow(1).m_dTime = 5;
    table.GetRow(1).m_dWavelength = 280;
    ASSERT_TRUE(Open());
    CWLTableCtrl& grid = m_Page->m_Grid;
    // Two entries make four grid rows: the header, the two entries and an empty row for a new one.
    // Grid row 2 is therefore table row 1. Column 1 holds the time and column 2 the wavelength.
    ASSERT_EQ(grid.GetRowCount(), 4);
    EXPECT_EQ(grid.GetItemText(2, 1), L"5.00");
    EXPECT_EQ(grid.GetItemText(2, 2), L"280");
    EXPECT_TRUE(grid.IsEditable());
    // The range is checked after two more reloads because a reload fills the grid again, and the
    // limits must not be lost with it.
    for (int reload = 0; reload < 2; ++reload) ASSERT_TRUE(Reload());
    EXPECT_EQ(grid.GetMinWavelength(), 190);
    EXPECT_EQ(grid.GetMaxWavelength(), 600);
    // 1000 is cut to the upper limit of 600 rather than refused. The table has the new value at
    // once, before any save.
    grid.OnEndEditCell(1, 2, L"1000");
    EXPECT_EQ(grid.GetItemText(1, 2), L"600");
    EXPECT_EQ(table.GetRow(0).m_dWavelength, 600);
    // Row 3 is the entry row, so a time typed there adds a third entry. After the save the entries
    // are in order of time, 1, 3, 5, and the new one is found at index 1 and not at the end.
    grid.OnEndEditCell(3, 1, L"3");
    ASSERT_TRUE(Save());
    EXPECT_EQ(table.GetCount(), 3);
    EXPECT_EQ(table.GetRow(1).m_dTime, 3.0);

    // Reset empties the method's table directly, without a save.
    ASSERT_TRUE(drive::click(Item(IDC_ULVO_WL_RESET)));
    EXPECT_EQ(table.GetCount(), 0);
    EXPECT_EQ(grid.GetRowCount(), 2) << "the header and the entry row";
}

TEST_F(UlvoPage4Test, ReadOnlyPageShowsAGridThatCannotBeEdited) {
    ASSERT_TRUE(Open(true));
    // The control stays enabled on a read-only page, since a disabled window would take no
    // scrolling. Editing is stopped by the grid's own flag instead, and the reset button is
    // disabled.
    EXPECT_TRUE(Enabled(IDC_ULVO_WL_TABLE)) << "it still scrolls";
    EXPECT_FALSE(m_Page->m_Grid.IsEditable());
    EXPECT_FALSE(Enabled(IDC_ULVO_WL_RESET));
}

TEST_F(UlvoPage4Test, MissingConfigurationIsReportedAndNothingIsExchanged) {
    // The pointer is cleared before the page exists, so the first exchange during creation already
    // meets the missing configuration. The capture has to be in place by then as well.
    m_Owner.m_pRO = nullptr;
    kvo::base::AssertCapture capture;
    // The result is left unchecked, as only the report matters here. Just the first report is
    // compared, so further ones may follow it.
    Open();
    ASSERT_FALSE(capture.reports().empty());
    EXPECT_EQ(capture.reports()[0].expression, L"GetROConfig()");
    EXPECT_EQ(capture.reports()[0].source, L"Ulvo_Detector\\CUlvo_DetectorPage4");
}

}  // namespace
