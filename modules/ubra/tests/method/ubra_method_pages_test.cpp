// The Ubra pump's method pages over a stand-in owner, driven as a user
// drives them: the auxiliary pump page's round trip (method -> controls ->
// edits -> method) in the user's units with the unit labels, its ranges
// from the pump model, a value beyond the model refused, and what it
// reports without the read-only configuration; the pump page, which holds
// no field of its own, leaves the method as it was.
#include <gtest/gtest.h>

#include <string>

#include <afxwin.h>

#include "Ubra_LCAuxiliaryPumpPage.h"
#include "Ubra_LCMethod.h"
#include "Ubra_LCPage1.h"
#include "Units.h"
#include "kvo/base/assert.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "method_page_driver.h"
#include "ubra_method_fixture.h"

namespace {

// What a page uses of its property control: the sheet window, the pump's
// user record and the device's read-only configuration.
class UbraPagesOwner {
public:
    UbraPagesOwner() {
        m_HelperDlg.CreateEx(0, L"STATIC", L"sheet", WS_POPUP | WS_VISIBLE, 0, 0, 900, 400, nullptr, nullptr);
        m_RO.m_nModel = 3;  // 10 ml/min, 40 MPa
    }
    ~UbraPagesOwner() {
        if (m_HelperDlg.GetSafeHwnd()) m_HelperDlg.DestroyWindow();
        kvo::user::drive::pump();
        CWnd::DeleteTempMap();
    }
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return &m_Record; }
    CROConfig* GetROConfig() { return m_bHasRO ? &m_RO : nullptr; }
    CUserUnits& Units() { return m_Record.m_Units; }

    CWnd m_HelperDlg;
    CUbra_LCRWConfig m_Record;
    UbraMethodTestRO m_RO;
    bool m_bHasRO = true;
};

// The owner and method a page test works on; a base of its own, so that
// they are made before the page driver that holds them.
struct UbraPageParts {
    UbraPagesOwner m_Owner;
    CUbra_LCMethod m_Method;
};

template <template <class> class PageTemplate>
class UbraPageTest : public ::testing::Test,
                     protected UbraPageParts,
                     protected kvo::test::MethodPageDriver<PageTemplate<UbraPagesOwner>, UbraPagesOwner,
                                                           CUbra_LCMethod> {
protected:
    UbraPageTest() : UbraPageTest::MethodPageDriver(m_Owner, m_Method) { m_Method.SetDefault(); }
    CUbra_LCSpecificMethod& S() { return *m_Method.GetUbraSpecific(); }
};

template <class Owner>
using UbraAuxPage = CUbra_LCAuxiliaryPumpPage<Owner>;
using UbraAuxPageTest = UbraPageTest<UbraAuxPage>;
using UbraPage1Test = UbraPageTest<CUbra_LCPage1>;

TEST_F(UbraAuxPageTest, RoundTripInTheUsersUnits) {
    m_Owner.Units().m_nUnits[CUserUnits::FLOW] = CFlow::fu_ulmin;
    m_Owner.Units().m_nUnits[CUserUnits::PRESSURE] = CPressure::pu_bar;
    S().SetUbraAuxFields({2.5, 0.25, 7.5});
    ASSERT_TRUE(Open());
    EXPECT_EQ(Text(IDC_UBRA_AUX_INIT_FLOW), L"2500");
    EXPECT_EQ(Text(IDC_UBRA_AUX_HIGH_LIMIT), L"75");
    EXPECT_EQ(Text(IDC_UBRA_AUX_FLOW_UNIT), FlowUnitText(CFlow::fu_ulmin).GetString());
    EXPECT_EQ(Text(IDC_UBRA_AUX_PRESSURE_UNIT), L"bar");

    Type(IDC_UBRA_AUX_INIT_FLOW, L"750");
    Type(IDC_UBRA_AUX_HIGH_LIMIT, L"123.5");
    ASSERT_TRUE(Save());
    EXPECT_DOUBLE_EQ(S().m_dAuxInitFlow, 0.75);
    EXPECT_DOUBLE_EQ(S().m_dAuxHighPressureLimit, 12.35);
    // The low limit has no field and stays.
    EXPECT_DOUBLE_EQ(S().m_dAuxLowPressureLimit, 0.25);
}

TEST_F(UbraAuxPageTest, ValuesBeyondThePumpModelAreRefused) {
    const struct {
        int id;
        const wchar_t* text;
    } cases[] = {{IDC_UBRA_AUX_INIT_FLOW, L"10.5"}, {IDC_UBRA_AUX_HIGH_LIMIT, L"40.1"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Open());
        Type(c.id, c.text);
        EXPECT_FALSE(Save()) << c.text;
        EXPECT_FALSE(kvo::user::messageBoxLog().empty()) << c.text;
        EXPECT_DOUBLE_EQ(S().m_dAuxInitFlow, 1.0) << c.text;
        EXPECT_DOUBLE_EQ(S().m_dAuxHighPressureLimit, 7.0) << c.text;
    }
    // The model's maximum itself is taken.
    ASSERT_TRUE(Open());
    Type(IDC_UBRA_AUX_INIT_FLOW, L"10");
    Type(IDC_UBRA_AUX_HIGH_LIMIT, L"40");
    ASSERT_TRUE(Save());
    EXPECT_DOUBLE_EQ(S().m_dAuxInitFlow, 10.0);
    EXPECT_DOUBLE_EQ(S().m_dAuxHighPressureLimit, 40.0);
}

TEST_F(UbraAuxPageTest, RangeFollowsTheModel) {
    m_Owner.m_RO.m_nModel = 7;  // 400 ml/min, 5 MPa
    ASSERT_TRUE(Open());
    Type(IDC_UBRA_AUX_INIT_FLOW, L"400");
    Type(IDC_UBRA_AUX_HIGH_LIMIT, L"5.5");
    EXPECT_FALSE(Save());
    Type(IDC_UBRA_AUX_HIGH_LIMIT, L"5");
    ASSERT_TRUE(Save());
    EXPECT_DOUBLE_EQ(S().m_dAuxInitFlow, 400.0);
    EXPECT_DOUBLE_EQ(S().m_dAuxHighPressureLimit, 5.0);
}

TEST_F(UbraAuxPageTest, WithoutReadOnlyConfigurationNothingIsExchanged) {
    m_Owner.m_bHasRO = false;
    S().SetUbraAuxFields({3.0, 0.0, 6.0});
    kvo::base::AssertCapture capture;
    ASSERT_TRUE(Open());
    EXPECT_EQ(Text(IDC_UBRA_AUX_INIT_FLOW), L"");
    Type(IDC_UBRA_AUX_INIT_FLOW, L"4");
    Save();
    EXPECT_DOUBLE_EQ(S().m_dAuxInitFlow, 3.0);
    const auto reports = capture.reports();
    ASSERT_FALSE(reports.empty());
    for (const auto& r : reports) EXPECT_EQ(r.expression, L"GetROConfig()");
}

TEST_F(UbraPage1Test, PumpPageLeavesTheMethodAsItWas) {
    S().SetUbraAuxFields({2.0, 0.5, 6.0});
    S().SetPressureLimits(0.0, 12.0, CPressure::pu_MPa);
    const CUbra_LCMethod before = m_Method;
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Save());
    EXPECT_TRUE(m_Method == before);
}

}  // namespace
