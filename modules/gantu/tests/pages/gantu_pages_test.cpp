// The pump channel's method pages over a stand-in owner, driven as a user
// drives them: each page's round trip (method -> controls -> edits ->
// method), values in the user's units with their decimals and the ranges
// from the read-only configuration, the valve lists by the pump's valve
// count, the beep flags beside the pump's other bits, and the auxiliary
// pump page's enabling by mode and channel count and its composition made
// whole when a share is left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <afxwin.h>

#include "GantuROConfig.h"
#include "GantuRWConfig.h"
#include "Gantu_LC/Gantu_LCAuxiliaryPumpPage.h"
#include "Gantu_LC/Gantu_LCMethod.h"
#include "Gantu_LC/Gantu_LCPage1.h"
#include "Gantu_LC/Gantu_LCPage2.h"
#include "Gantu_LC/Gantu_LCPage3.h"
#include "Units.h"
#include "kvo/base/assert.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "method_page_driver.h"

namespace {

namespace gpdrive = kvo::user::drive;

// What a page uses of its property control: the sheet window, the channel's
// user record, the device's two configurations.
class GantuPagesOwner {
public:
    // Sets up a window to act as the sheet and default configurations, then gives the pump known
    // limits. The limits are in the units the method stores, MPa and ml/min, whatever unit the
    // user works in: 60 bar is tested below as 6 MPa against the upper limit of 5.
    GantuPagesOwner() {
        m_HelperDlg.CreateEx(0, L"STATIC", L"sheet", WS_POPUP | WS_VISIBLE, 0, 0, 900, 400, nullptr, nullptr);
        m_RW.SetDefault();
        m_RO.SetDefault();
        m_RO.m_Limits.MinCompPress = 0.5;
        m_RO.m_Limits.MaxCompPress = 5.0;
        m_RO.m_Limits.MaxFlow = 10.0;
        m_RO.m_Limits.MaxPressure = 40.0;
        m_RO.m_Limits.MinPressDifference = 1.0;
        m_RO.m_Limits.MaxValves = 4;
        // Points at the first channel's record inside this owner's own configuration. A test sets
        // it to null to play a channel without a record.
        m_pRecord = &m_RW.m_Gantu_LCConfig[0];
    }
    // The order matters: the window goes first, then the messages still waiting are handled, and
    // last MFC's temporary window objects are dropped, which otherwise happens in the idle time of
    // a message loop that these tests do not have.
    ~GantuPagesOwner() {
        if (m_HelperDlg.GetSafeHwnd()) m_HelperDlg.DestroyWindow();
        gpdrive::pump();
        CWnd::DeleteTempMap();
    }
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return m_pRecord; }
    // Gives null once a test clears the flag, so a page can be opened as if the read-only
    // configuration were missing.
    CROConfig* GetROConfig() { return m_bHasRO ? &m_RO : nullptr; }
    CRWConfig* GetRWConfig() { return &m_RW; }
    // Reaches the first record directly and not through m_pRecord, so it works even while that
    // pointer is null.
    CUserUnits& Units() { return m_RW.m_Gantu_LCConfig[0].m_Units; }

    CWnd m_HelperDlg;
    CGantuRWConfig m_RW;
    CGantuROConfig m_RO;
    CSubDeviceRWConfig* m_pRecord = nullptr;
    bool m_bHasRO = true;
};

// The owner and method a page test works on; a base of its own, so that
// they are made before the page driver that holds them.
struct GantuPageParts {
    GantuPagesOwner m_Owner;
    CGantu_LCMethod m_Method;
};

template <template <class> class PageTemplate>
class GantuPageTest : public ::testing::Test,
                      protected GantuPageParts,
                      protected kvo::test::MethodPageDriver<PageTemplate<GantuPagesOwner>, GantuPagesOwner,
                                                            CGantu_LCMethod> {
protected:
    // The driver gets the owner and the method made by the first base. The defaults are set after
    // that, but before a test can open the page.
    GantuPageTest() : GantuPageTest::MethodPageDriver(m_Owner, m_Method) { m_Method.SetDefault(); }

    // Item comes from a base that depends on the template parameter, so it is found only through
    // this->.
    int Entries(int id) const { return static_cast<int>(::SendMessageW(this->Item(id), CB_GETCOUNT, 0, 0)); }
    std::wstring Entry(int id, int index) const {
        // The list box text message copies without being told the buffer's size, so the entries
        // read here have to be shorter than 64 characters.
        wchar_t text[64] = {};
        ::SendMessageW(this->Item(id), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        return text;
    }
    // This is the very object that the page reads and saves, so a test uses it both to prepare the
    // settings and to check what was stored.
    CGantu_LCSpecificMethod& S() { return *m_Method.GetGantuSpecific(); }
};

using GantuPage1Test = GantuPageTest<CGantu_LCPage1>;
using GantuPage2Test = GantuPageTest<CGantu_LCPage2>;
using GantuPage3Test = GantuPageTest<CGantu_LCPage3>;
template <class Owner>
using GantuAuxPage = CGantu_LCAuxiliaryPumpPage<Owner>;
using GantuAuxPageTest = GantuPageTest<GantuAuxPage>;

TEST_F(GantuPage1Test, RoundTripWithThePulsationInTheUsersPressureUnit) {
    m_Owner.Units().m_nUnits[CUserUnits::PRESSURE] = CPressure::pu_bar;
    // The settings have to be made before the page opens, as opening is what carries them into the
    // controls. 2.5 MPa appears as 25 bar.
    S().m_dMaxPulsation = 2.5;
    S().m_nSolventUse = 1;
    S().m_dSolventsLimit = 120.0;
    ASSERT_TRUE(Open());
    EXPECT_EQ(Text(IDC_GANTU_MAX_PULSATION), L"25");
    EXPECT_EQ(Text(IDC_GANTU_PULSATION_UNIT), L"bar");
    EXPECT_EQ(Selected(IDC_GANTU_COMPENSATION), L"Off");
    EXPECT_EQ(Selected(IDC_GANTU_LEAKAGE_USE), L"As Error");
    EXPECT_EQ(Selected(IDC_GANTU_KEY_LOCK), L"Allow PUMP, PURGE, FLOW");
    EXPECT_EQ(Selected(IDC_GANTU_SOLVENT_USE), L"As Warning");
    EXPECT_EQ(Text(IDC_GANTU_SOLVENTS_LIMIT), L"120");
    EXPECT_TRUE(Checked(IDC_GANTU_AUTO_VALVE_CLOSING));

    // List choices are stored as their position in the list: this one as 2, while Off and Locked
    // below become 0 in their own lists.
    Choose(IDC_GANTU_COMPENSATION, L"Learned 1 (mem)");
    Type(IDC_GANTU_MAX_PULSATION, L"30");
    Choose(IDC_GANTU_LEAKAGE_USE, L"Off");
    Choose(IDC_GANTU_KEY_LOCK, L"Locked");
    Choose(IDC_GANTU_SOLVENT_USE, L"As Error");
    Type(IDC_GANTU_SOLVENTS_LIMIT, L"2500");
    // The box was found checked above, so this click clears it and 0 is stored.
    Click(IDC_GANTU_AUTO_VALVE_CLOSING);
    ASSERT_TRUE(Save());
    EXPECT_EQ(S().m_nCompensation, 2);
    // The typed 30 is in bar and goes back into the method as 3 MPa.
    EXPECT_DOUBLE_EQ(S().m_dMaxPulsation, 3.0);
    EXPECT_EQ(S().m_nLeakageUse, 0);
    EXPECT_EQ(S().m_nRemoteKeyLock, 0);
    EXPECT_EQ(S().m_nSolventUse, 2);
    EXPECT_DOUBLE_EQ(S().m_dSolventsLimit, 2500.0);
    EXPECT_EQ(S().m_byAutoGrValveClosing, 0);
}

TEST_F(GantuPage1Test, PulsationDecimalsFollowThePressureUnit) {
    const struct {
        long unit;
        const wchar_t* text;
        const wchar_t* label;
    } cases[] = {
        {0, L"2.5", L"MPa"},  // no unit chosen: the base unit
        {CPressure::pu_MPa, L"2.5", L"MPa"},
        {CPressure::pu_psi, L"362.6", L"psi"},
        {CPressure::pu_bar, L"25", L"bar"},
    };
    // One stored value for all rows, so the texts differ by unit alone: 2.5 MPa is about 362.59
    // psi, shown with one decimal, and exactly 25 bar.
    S().m_dMaxPulsation = 2.5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        m_Owner.Units().m_nUnits[CUserUnits::PRESSURE] = c.unit;
        // The page is opened again for each unit, since the unit is taken up on opening.
        ASSERT_TRUE(Open());
        EXPECT_EQ(Text(IDC_GANTU_MAX_PULSATION), c.text);
        EXPECT_EQ(Text(IDC_GANTU_PULSATION_UNIT), c.label);
    }
}

TEST_F(GantuPage1Test, PulsationOutsideThePumpsCompensationRangeIsRefused) {
    m_Owner.Units().m_nUnits[CUserUnits::PRESSURE] = CPressure::pu_bar;
    S().m_dMaxPulsation = 2.5;
    ASSERT_TRUE(Open());
    Type(IDC_GANTU_MAX_PULSATION, L"60");  // 6 MPa, above 5
    EXPECT_FALSE(Save());
    // A refused save leaves the method's value as it was.
    EXPECT_DOUBLE_EQ(S().m_dMaxPulsation, 2.5);
}

TEST_F(GantuPage1Test, MissingRecordAndConfigurationAreReported) {
    // The capture has to exist before the page opens, because the report comes while it opens.
    kvo::base::AssertCapture capture;
    m_Owner.m_bHasRO = false;
    // Opening succeeds even so: the missing configuration is reported but does not keep the page
    // away.
    ASSERT_TRUE(Open());
    std::vector<std::wstring> reported;
    for (const auto& r : capture.reports()) reported.push_back(r.expression);
    EXPECT_EQ(reported, std::vector<std::wstring>{L"GetROConfig()"});
    // The first page is closed before the owner changes, so the second half starts with a page of
    // its own.
    Close();

    kvo::base::AssertCapture second;
    m_Owner.m_bHasRO = true;
    m_Owner.m_pRecord = nullptr;
    // A value other than the default, which would be seen in the control if the page filled it in
    // spite of the missing record.
    S().m_dSolventsLimit = 7;
    ASSERT_TRUE(Open());
    EXPECT_EQ(Text(IDC_GANTU_SOLVENTS_LIMIT), L"") << "a page without the channel's record shows nothing";
    // More than one report is allowed here; the first has to be the missing record.
    ASSERT_GE(second.count(), 1u);
    EXPECT_EQ(second.reports()[0].expression, L"pSDRW");
}

// The valve count from the configuration is held between four and six: 0 and 3 still give four
// entries, and 8 gives six.
TEST_F(GantuPage2Test, ValveListsOfferAtLeastFourAndAtMostSixValves) {
    const struct {
        long maxValves;
        int entries;
    } cases[] = {{0, 4}, {3, 4}, {4, 4}, {5, 5}, {6, 6}, {8, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxValves);
        m_Owner.m_RO.m_Limits.MaxValves = c.maxValves;
        ASSERT_TRUE(Open());
        // All four channel lists get the same length, and a wrong one ends the test before its
        // entries are read.
        for (int i = 0; i < GANTU_CHANNELS; ++i) ASSERT_EQ(Entries(IDC_GANTU_VALVE_FIRST + i), c.entries) << i;
        EXPECT_EQ(Entry(IDC_GANTU_VALVE_FIRST, 0), L"0 (A)");
        // Builds the last entry from the count: with six entries it is "5 (F)". This way of making
        // the digit holds for up to ten entries.
        const std::wstring last{wchar_t(L'0' + c.entries - 1), L' ', L'(', wchar_t(L'A' + c.entries - 1), L')'};
        EXPECT_EQ(Entry(IDC_GANTU_VALVE_FIRST, c.entries - 1), last);
    }
}

TEST_F(GantuPage2Test, RoundTripKeepsThePumpsOtherBeepBits) {
    S().m_nBeepMode = 0x15;  // Keyboard, Warnings and a bit the page does not show
    S().m_nBrightness = 5;
    S().m_nPressUnit = 1;
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Checked(IDC_GANTU_BEEP_FIRST));
    EXPECT_FALSE(Checked(IDC_GANTU_BEEP_FIRST + 1));
    EXPECT_TRUE(Checked(IDC_GANTU_BEEP_FIRST + 2));
    EXPECT_FALSE(Checked(IDC_GANTU_BEEP_FIRST + 3));
    // The list starts at 1 and goes up in eighths, so the stored 5 selects the sixth entry, 6/8 or
    // 75%.
    EXPECT_EQ(Selected(IDC_GANTU_BRIGHTNESS), L"6 (75%)");
    EXPECT_EQ(Selected(IDC_GANTU_PRESS_UNIT), L"bar");
    EXPECT_EQ(Selected(IDC_GANTU_LOG_LEVEL), L"Normal");
    EXPECT_EQ(Selected(IDC_GANTU_VALVE_FIRST + 3), L"3 (D)");

    Click(IDC_GANTU_BEEP_FIRST);
    // The two clicks clear bit 0 and set bit 3. 0x15 is 10101 in binary and becomes 11100, which
    // is 0x1C; bit 4 has no box and must come through unchanged.
    Click(IDC_GANTU_BEEP_FIRST + 3);
    Choose(IDC_GANTU_BRIGHTNESS, L"1 (12.5%)");
    Choose(IDC_GANTU_PRESS_UNIT, L"psi");
    Choose(IDC_GANTU_LOG_LEVEL, L"Detail");
    // The first and last channels trade valves, so a page that stored the lists in the wrong order
    // would fail.
    Choose(IDC_GANTU_VALVE_FIRST, L"3 (D)");
    Choose(IDC_GANTU_VALVE_FIRST + 3, L"0 (A)");
    ASSERT_TRUE(Save());
    EXPECT_EQ(S().m_nBeepMode, 0x1C);
    EXPECT_EQ(S().m_nBrightness, 0);
    EXPECT_EQ(S().m_nPressUnit, 2);
    EXPECT_EQ(S().m_nLogLevel, 1);
    EXPECT_EQ(S().m_nValveIndex[0], 3);
    EXPECT_EQ(S().m_nValveIndex[3], 0);
}

TEST_F(GantuPage3Test, RoundTripOfTheInputAndOutputModes) {
    ASSERT_TRUE(Open());
    EXPECT_EQ(Selected(IDC_GANTU_DOUT_MODE), L"Remote (On/Off)");
    // Eight entries make Leakage, chosen below, the last one, stored as 7.
    EXPECT_EQ(Entries(IDC_GANTU_DOUT_MODE), 8);
    Choose(IDC_GANTU_AIN1_MODE, L"Flow");
    // The two inputs get different modes, so storing them the wrong way round would show.
    Choose(IDC_GANTU_DIN1_MODE, L"Safety Stop");
    Choose(IDC_GANTU_DIN2_MODE, L"Program Start");
    Choose(IDC_GANTU_DOUT_MODE, L"Leakage");
    ASSERT_TRUE(Save());
    EXPECT_EQ(S().m_nAIn1Cfg, 1);
    EXPECT_EQ(S().m_nDIn1Cfg, 1);
    EXPECT_EQ(S().m_nDIn2Cfg, 3);
    EXPECT_EQ(S().m_nDOutCfg, 7);
}

TEST_F(GantuAuxPageTest, TwoChannelsDisableCAndDWhichAreStoredAsZero) {
    m_Owner.m_RW.m_nLCCount = 2;
    // C starts with a share although only two channels are in use, to see what becomes of it.
    const double shares[4] = {60.0, 30.0, 10.0, 0.0};
    for (int i = 0; i < 4; ++i) S().m_dAuxSolvent[i] = shares[i];
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Enabled(IDC_GANTU_AUX_SHARE_FIRST));
    EXPECT_TRUE(Enabled(IDC_GANTU_AUX_SHARE_FIRST + 1));
    EXPECT_FALSE(Enabled(IDC_GANTU_AUX_SHARE_FIRST + 2));
    EXPECT_FALSE(Enabled(IDC_GANTU_AUX_SHARE_FIRST + 3));
    EXPECT_EQ(Text(IDC_GANTU_AUX_SHARE_FIRST + 2), L"0");
    ASSERT_TRUE(Save());
    // Opening and saving alone do not make the composition whole: A and B stay at 60 and 30
    // although C's 10 is gone.
    EXPECT_DOUBLE_EQ(S().m_dAuxSolvent[0], 60.0);
    EXPECT_DOUBLE_EQ(S().m_dAuxSolvent[1], 30.0);
    EXPECT_EQ(S().m_dAuxSolvent[2], 0.0);
    EXPECT_EQ(S().m_dAuxSolvent[3], 0.0);
}

TEST_F(GantuAuxPageTest, LeavingAShareMakesTheCompositionWholeWithThatShareKept) {
    m_Owner.m_RW.m_nLCCount = 2;
    S().m_dAuxSolvent[0] = 90.0;
    S().m_dAuxSolvent[1] = 10.0;
    ASSERT_TRUE(Open());
    // More decimals than the page shows, so that leaving the field has something to round.
    Type(IDC_GANTU_AUX_SHARE_FIRST, L"70.04");
    ::SetFocus(Item(IDC_GANTU_AUX_SHARE_FIRST + 1));
    // The messages that follow the change of focus are handled here, before the texts are read.
    gpdrive::pump();
    // B takes what A leaves of 100, 29.96 or 30.0 with one decimal, and A itself is rewritten as
    // 70.0.
    EXPECT_EQ(Text(IDC_GANTU_AUX_SHARE_FIRST + 1), L"30.0");
    EXPECT_EQ(Text(IDC_GANTU_AUX_SHARE_FIRST), L"70.0");

    // B edited and left: B is kept, A takes the rest.
    Type(IDC_GANTU_AUX_SHARE_FIRST + 1, L"45");
    ::SetFocus(Item(IDC_GANTU_AUX_SHARE_FIRST));
    gpdrive::pump();
    EXPECT_EQ(Text(IDC_GANTU_AUX_SHARE_FIRST), L"55.0");
    ASSERT_TRUE(Save());
    EXPECT_DOUBLE_EQ(S().m_dAuxSolvent[0], 55.0);
    EXPECT_DOUBLE_EQ(S().m_dAuxSolvent[1], 45.0);
}

TEST_F(GantuAuxPageTest, ModeEnablesFlowOrPressureAndTheModeIsOnlyShown) {
    for (long mode : {0L, 1L}) {
        SCOPED_TRACE(mode);
        S().m_nAuxPumpMode = mode;
        // The mode is read when the page opens, so each mode gets a newly opened page.
        ASSERT_TRUE(Open());
        EXPECT_FALSE(Enabled(IDC_GANTU_AUX_MODE));
        EXPECT_EQ(Selected(IDC_GANTU_AUX_MODE), mode == 0 ? L"Constant Flow" : L"Constant Pressure");
        // Just one of the two fields is open to input, the one that the mode uses.
        EXPECT_EQ(Enabled(IDC_GANTU_AUX_FLOW), mode == 0);
        EXPECT_EQ(Enabled(IDC_GANTU_AUX_PRESSURE), mode == 1);
    }
}

TEST_F(GantuAuxPageTest, ReadOnlyPageKeepsItsRulesAndTakesNoInput) {
    m_Owner.m_RW.m_nLCCount = 3;
    ASSERT_TRUE(Open(true));
    // Tells a read-only field from a disabled one: the first keeps its enabled state and carries
    // the edit control's own style bit.
    auto readOnly = [&](int id) { return (::GetWindowLongW(Item(id), GWL_STYLE) & ES_READONLY) != 0; };
    EXPECT_TRUE(Enabled(IDC_GANTU_AUX_FLOW));
    EXPECT_TRUE(readOnly(IDC_GANTU_AUX_FLOW));
    // The default mode is constant flow, so the pressure stays disabled by the page's own rule and
    // not because the page is read-only.
    EXPECT_FALSE(Enabled(IDC_GANTU_AUX_PRESSURE));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Enabled(IDC_GANTU_AUX_SHARE_FIRST + i)) << i;
        EXPECT_TRUE(readOnly(IDC_GANTU_AUX_SHARE_FIRST + i)) << i;
    }
    // The fourth channel is beyond the three in use and is disabled here too.
    EXPECT_FALSE(Enabled(IDC_GANTU_AUX_SHARE_FIRST + 3));
    ::SetWindowTextW(Item(IDC_GANTU_AUX_SHARE_FIRST), L"20");
    ::SetFocus(Item(IDC_GANTU_AUX_SHARE_FIRST));
    ::SetFocus(Item(IDC_GANTU_AUX_SHARE_FIRST + 1));
    // The text was set directly because a read-only field takes no typing. The focus then moves as
    // if the share had been edited and left, and the messages are handled before C is read.
    gpdrive::pump();
    EXPECT_EQ(Text(IDC_GANTU_AUX_SHARE_FIRST + 2), L"0") << "nothing is made whole on a read-only page";
}

TEST_F(GantuAuxPageTest, FlowAndPressuresInTheUsersUnitsWithinThePumpsLimits) {
    const struct {
        long flowUnit;
        long pressUnit;
        const wchar_t* flow;
        const wchar_t* flowLabel;
        const wchar_t* low;
        const wchar_t* pressLabel;
    } cases[] = {
        {CFlow::fu_ulmin, CPressure::pu_bar, L"1500", L"\u00b5l/min", L"5", L"bar"},
        {CFlow::fu_mlmin, CPressure::pu_MPa, L"1.5", L"ml/min", L"0.5", L"MPa"},
        {CFlow::fu_lmin, CPressure::pu_psi, L"0.0015", L"l/min", L"72.5", L"psi"},
    };
    // Stored in ml/min and MPa. 1.5 reads as 1500 µl/min or 0.0015 l/min, and 0.5 as 5 bar or 72.5
    // psi.
    S().m_dAuxInitFlow = 1.5;
    S().m_dAuxLowPLimit = 0.5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flowUnit);
        m_Owner.Units().m_nUnits[CUserUnits::FLOW] = c.flowUnit;
        m_Owner.Units().m_nUnits[CUserUnits::PRESSURE] = c.pressUnit;
        ASSERT_TRUE(Open());
        EXPECT_EQ(Text(IDC_GANTU_AUX_FLOW), c.flow);
        EXPECT_EQ(Text(IDC_GANTU_AUX_FLOW_UNIT), c.flowLabel);
        EXPECT_EQ(Text(IDC_GANTU_AUX_LOW_LIMIT), c.low);
        EXPECT_EQ(Text(IDC_GANTU_AUX_HIGH_LIMIT_UNIT), c.pressLabel);
    }

    m_Owner.Units().m_nUnits[CUserUnits::FLOW] = CFlow::fu_ulmin;
    m_Owner.Units().m_nUnits[CUserUnits::PRESSURE] = CPressure::pu_bar;
    // The loop left the page in l/min and psi, so it is opened again to take typed values in
    // µl/min and bar.
    ASSERT_TRUE(Open());
    Type(IDC_GANTU_AUX_FLOW, L"12000");  // 12 ml/min, above the pump's 10
    EXPECT_FALSE(Save());
    // The page stays open after a refused save. The flow is put right first, so that the next
    // refusal comes from the high limit alone.
    Type(IDC_GANTU_AUX_FLOW, L"2500");
    Type(IDC_GANTU_AUX_HIGH_LIMIT, L"5");  // 0.5 MPa, below the pump's least difference of 1
    EXPECT_FALSE(Save());
    // 350 bar is 35 MPa, below the pump's highest pressure of 40, so with both fields corrected
    // the save goes through.
    Type(IDC_GANTU_AUX_HIGH_LIMIT, L"350");
    ASSERT_TRUE(Save());
    // Both values are stored in the base units again: 2500 µl/min as 2.5 and 350 bar as 35.
    EXPECT_DOUBLE_EQ(S().m_dAuxInitFlow, 2.5);
    EXPECT_DOUBLE_EQ(S().m_dAuxHighPLimit, 35.0);
}

}  // namespace
