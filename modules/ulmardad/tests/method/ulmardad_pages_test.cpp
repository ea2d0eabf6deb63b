// The UlmarDAD channel's method page over a stand-in owner, driven as a user:
// the lists, what the page shows of the method and stores back (the rate
// snapped to the table with its peak-width hint, the threshold's two
// decimals, the whole-number wavelength), the time constants the firmware
// offers, the enabling by the read-only state and the D-channel functions,
// and a page without its channel's record.
#include <gtest/gtest.h>

#include <string>

#include <afxwin.h>

#include "UlmarDAD_DetectorPage1.h"
#include "UlmarDAD_DetectorPoolMethod.h"
#include "kvo/base/assert.h"
#include "kvo/user/drive.h"
#include "method_page_driver.h"
#include "ulmardad_method_fakes.h"

namespace {

// What the page uses of its property control.
class UdPageOwner {
public:
    // The sheet is a plain STATIC popup, so the page gets a real window from its owner without any
    // property sheet having to run.
    UdPageOwner() {
        m_HelperDlg.CreateEx(0, L"STATIC", L"sheet", WS_POPUP | WS_VISIBLE, 0, 0, 800, 400, nullptr, nullptr);
    }
    // The window goes first, then its pending messages are pumped, and last the temporary CWnd
    // objects that MFC made for foreign handles are dropped, so one test leaves none of them to
    // the next.
    ~UdPageOwner() {
        if (m_HelperDlg.GetSafeHwnd()) m_HelperDlg.DestroyWindow();
        kvo::user::drive::pump();
        CWnd::DeleteTempMap();
    }
    // The record stays a member of the owner in both cases; the flag only decides whether the page
    // gets to see it.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return m_bHasRecord ? &m_Record : nullptr; }
    CROConfig* GetROConfig() { return &m_RO; }

    CWnd m_HelperDlg;
    UlmarDADFakeChannelRecord m_Record;
    UlmarDADFakeROConfig m_RO;
    bool m_bHasRecord = true;
};

using UdPage = CUlmarDAD_DetectorPage1<UdPageOwner>;

// The driver is built from the owner and the method, so it is declared after both: members are
// constructed in that order and destroyed in reverse.
class UlmarDADPage : public ::testing::Test {
protected:
    UlmarDADPage() : m_Method(FALSE), m_Driver(m_Owner, m_Method) {}

    CUlmarDADCommonDetectorMethod& Common() { return m_Method.Common(); }
    CUlmarDAD_DetectorSpecificMethod& Specific() { return m_Method.Specific(); }
    // Asks the combo box itself, so the count is that of the list the user would open.
    int Count(int id) const { return static_cast<int>(::SendMessage(m_Driver.Item(id), CB_GETCOUNT, 0, 0)); }
    // The field is emptied first, so the result does not depend on where typing would insert its
    // characters.
    void Retype(int id, const wchar_t* text) {
        ::SetWindowTextW(m_Driver.Item(id), L"");
        m_Driver.Type(id, text);
    }

    UdPageOwner m_Owner;
    CUlmarDAD_DetectorPoolMethod m_Method;
    kvo::test::MethodPageDriver<UdPage, UdPageOwner, CUlmarDAD_DetectorPoolMethod> m_Driver;
};

TEST_F(UlmarDADPage, ShowsTheMethodAndStoresTheUsersEdits) {
    // 3 Hz is not in the rate table: 3/2 = 1.5 is a smaller step than 5/3 = 1.67, so 2 Hz is
    // taken.
    Common().m_dRate = 3.0;
    // The time constant is stored as a position in the list, 1 for 0.75 s and 3 for 2 s, whereas
    // the half width is stored as the number shown.
    Common().m_nTimeConstant = 1;
    Common().m_nHalfWidth = 9;
    Common().m_nLampState = ULMARDAD_LAMP_OFF;
    Common().m_nAutozero = 1;
    Common().m_nDFunction = ULMARDAD_DFUNC_A_OVER_B;
    Common().m_dDThreshold = 12.5;
    Specific().m_dWavelength = 280.4;
    ASSERT_TRUE(m_Driver.Open());
    EXPECT_EQ(Count(IDC_ULMARDAD_SAMPLE_RATE), 5);
    EXPECT_EQ(Count(IDC_ULMARDAD_HALF_WIDTH), 16);
    EXPECT_EQ(Count(IDC_ULMARDAD_LAMP_STATE), 3);
    EXPECT_EQ(Count(IDC_ULMARDAD_D_FUNCTION), 9);
    EXPECT_EQ(m_Driver.Selected(IDC_ULMARDAD_SAMPLE_RATE), L"2 Hz") << "3 Hz lies nearer 2 than 5 by ratio";
    EXPECT_EQ(Common().m_dRate, 2.0) << "showing the page already stores the table rate";
    // Both hints in this test come to 20 samples across the peak's base: 0.1667 min is 10 s at 2
    // Hz, and 0.0167 min is 1 s at 20 Hz.
    EXPECT_EQ(m_Driver.Text(IDC_ULMARDAD_PEAK_WIDTH), L"(Min. peak width at base 0.1667 min)");
    EXPECT_EQ(m_Driver.Selected(IDC_ULMARDAD_TIME_CONSTANT), L"0.75 s");
    EXPECT_EQ(m_Driver.Selected(IDC_ULMARDAD_HALF_WIDTH), L"9");
    EXPECT_EQ(m_Driver.Selected(IDC_ULMARDAD_LAMP_STATE), L"Turn Off");
    EXPECT_TRUE(m_Driver.Checked(IDC_ULMARDAD_START_AUTOZERO));
    EXPECT_EQ(m_Driver.Selected(IDC_ULMARDAD_D_FUNCTION), L"A/B");
    EXPECT_EQ(m_Driver.Text(IDC_ULMARDAD_THRESHOLD), L"12.50");
    EXPECT_EQ(m_Driver.Text(IDC_ULMARDAD_WAVELENGTH), L"280");

    m_Driver.Choose(IDC_ULMARDAD_SAMPLE_RATE, L"20 Hz");
    EXPECT_EQ(m_Driver.Text(IDC_ULMARDAD_PEAK_WIDTH), L"(Min. peak width at base 0.0167 min)") << "at once";
    EXPECT_EQ(Common().m_dRate, 2.0) << "nothing is stored before the page is saved";
    m_Driver.Choose(IDC_ULMARDAD_TIME_CONSTANT, L"2 s");
    m_Driver.Choose(IDC_ULMARDAD_HALF_WIDTH, L"15");
    m_Driver.Choose(IDC_ULMARDAD_LAMP_STATE, L"Turn On");
    // The click toggles the box, which was shown checked for the stored 1, so the save below has
    // to store 0.
    m_Driver.Click(IDC_ULMARDAD_START_AUTOZERO);
    m_Driver.Choose(IDC_ULMARDAD_D_FUNCTION, L"max(A,B)");
    Retype(IDC_ULMARDAD_THRESHOLD, L"0.75");
    Retype(IDC_ULMARDAD_WAVELENGTH, L"620");
    ASSERT_TRUE(m_Driver.Save());
    EXPECT_EQ(Common().m_dRate, 20.0);
    EXPECT_EQ(Common().m_nTimeConstant, 3);
    EXPECT_EQ(Common().m_nHalfWidth, 15);
    EXPECT_EQ(Common().m_nLampState, ULMARDAD_LAMP_ON);
    EXPECT_EQ(Common().m_nAutozero, 0);
    EXPECT_EQ(Common().m_nDFunction, ULMARDAD_DFUNC_MAX);
    EXPECT_EQ(Common().m_dDThreshold, 0.75);
    EXPECT_EQ(Specific().m_dWavelength, 620.0);
}

TEST_F(UlmarDADPage, WhatIsShownIsWhatIsStored) {
    // The threshold keeps the two decimals it is shown with, the wavelength
    // its whole number; text that is no number is stored as 0 for the check
    // to refuse.
    struct Case {
        // A null text means the field is not touched, so the save reads back what the page itself
        // wrote there.
        const char* name;
        double threshold, wavelength;
        const wchar_t* typedThreshold;
        const wchar_t* typedWavelength;
        double storedThreshold, storedWavelength;
    };
    // Showing rounds but reading cuts: 254.6 is shown as 255 and stored so, while a typed 300.9 is
    // stored as 300. The threshold 1/3 is shown as 0.33 and loses the rest. "x1" gives 0 although
    // it holds a digit, because it does not begin with a number.
    const Case cases[] = {
        {"shown and saved untouched", 1.0 / 3.0, 254.6, nullptr, nullptr, 0.33, 255.0},
        {"no numbers", 1.0, 254.0, L"abc", L"x1", 0.0, 0.0},
        {"a fraction typed as wavelength", 1.0, 254.0, L"2.5", L"300.9", 2.5, 300.0},
    };
    for (const auto& c : cases) {
        // The method is filled before Open, since opening is what carries its values into the
        // controls.
        Common().m_dDThreshold = c.threshold;
        Specific().m_dWavelength = c.wavelength;
        ASSERT_TRUE(m_Driver.Open()) << c.name;
        if (c.typedThreshold) Retype(IDC_ULMARDAD_THRESHOLD, c.typedThreshold);
        if (c.typedWavelength) Retype(IDC_ULMARDAD_WAVELENGTH, c.typedWavelength);
        ASSERT_TRUE(m_Driver.Save()) << c.name;
        EXPECT_EQ(Common().m_dDThreshold, c.storedThreshold) << c.name;
        EXPECT_EQ(Specific().m_dWavelength, c.storedWavelength) << c.name;
    }
}

TEST_F(UlmarDADPage, TheTimeConstantsAreThoseTheFirmwareOffers) {
    struct Case {
        bool all;
        long stored;
        int count;
        const wchar_t* selected;
    };
    // The short list has 4 entries, positions 0 to 3, and the full one 7, positions 0 to 6. The
    // stored 3 and 6 are thus the last entries of their lists, while 5 lies beyond the short one
    // and leaves nothing selected.
    const Case cases[] = {{false, 3, 4, L"2 s"}, {true, 6, 7, L"16 s"}, {false, 5, 4, L""}};
    for (const auto& c : cases) {
        // The limits are set before Open, so that the list is filled from the firmware of this
        // case.
        m_Owner.m_RO.m_Limits.allTimeConstants = c.all;
        Common().m_nTimeConstant = c.stored;
        ASSERT_TRUE(m_Driver.Open());
        EXPECT_EQ(Count(IDC_ULMARDAD_TIME_CONSTANT), c.count) << c.all;
        EXPECT_EQ(m_Driver.Selected(IDC_ULMARDAD_TIME_CONSTANT), c.selected) << c.stored;
        ASSERT_TRUE(m_Driver.Save());
        EXPECT_EQ(Common().m_nTimeConstant, c.stored) << "a time constant the list lacks is left for the check";
    }
}

TEST_F(UlmarDADPage, EnablingFollowsTheReadOnlyStateAndTheDChannelFunctions) {
    struct Case {
        bool readOnly, dfce;
        bool settings, math;
    };
    // The settings follow the read-only state alone; the math controls need both a writable page
    // and the D-channel functions, so one case of the four enables them.
    const Case cases[] = {
        {false, true, true, true}, {false, false, true, false}, {true, true, false, false},
        {true, false, false, false}};
    for (const auto& c : cases) {
        m_Owner.m_RO.m_Limits.dChannelFunctions = c.dfce;
        ASSERT_TRUE(m_Driver.Open(c.readOnly));
        // The controls are checked with EXPECT, so one in the wrong state does not hide the
        // others; the message gives its id.
        for (int id : UdPage::kSettingIds) EXPECT_EQ(m_Driver.Enabled(id), c.settings) << id << " " << c.readOnly;
        for (int id : UdPage::kMathIds)
            EXPECT_EQ(m_Driver.Enabled(id), c.math) << id << " " << c.readOnly << " " << c.dfce;
    }
}

TEST_F(UlmarDADPage, ARateTheTableCannotPlaceShowsAndStoresTheFirstEntry) {
    // A rate of 0 has no usable ratio to a table entry, so the page falls back on the first entry,
    // 20 Hz.
    Common().m_dRate = 0.0;
    // The capture is in place before Open, so the count of 0 at the end covers both showing and
    // saving: the fallback is ordinary handling, not an assertion.
    kvo::base::AssertCapture capture;
    ASSERT_TRUE(m_Driver.Open());
    EXPECT_EQ(m_Driver.Selected(IDC_ULMARDAD_SAMPLE_RATE), L"20 Hz");
    ASSERT_TRUE(m_Driver.Save());
    EXPECT_EQ(Common().m_dRate, 20.0);
    EXPECT_EQ(capture.count(), 0u);
}

TEST_F(UlmarDADPage, WithoutTheChannelsRecordThePageStaysEmpty) {
    // The flag has to be cleared before Open, because the page asks its owner for the record while
    // it opens.
    m_Owner.m_bHasRecord = false;
    kvo::base::AssertCapture capture;
    m_Driver.Open();
    // This has to be an ASSERT, because the next line reads the first report. More reports may
    // follow the first, so only a minimum is demanded.
    ASSERT_GE(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"pSubDeviceRWConfig");
    EXPECT_EQ(Count(IDC_ULMARDAD_SAMPLE_RATE), 0);
    // 10 Hz is the rate a new method starts with; finding it unchanged shows that the empty page
    // stored no rate.
    EXPECT_EQ(Common().m_dRate, 10.0);
}

}  // namespace
