// What the Ubra method's property control adds: the page it shows by the
// pump's role, and the audit lines of an auxiliary pump's edited method in
// the pump record's units (none for a solvent pump's method or for a
// method of another kind).
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

#include <afxwin.h>

#include "CtrlApp.h"
#include "UbraPropertyAudit.h"
#include "Ubra_LC/Ubra_LCMethod.h"
#include "Units.h"
#include "kvo/mfc/module_state.h"
#include "ubra_test_method.h"

namespace {

// A property control that keeps the pages it is given, with what a page
// reaches of its owner (none of it used before the page is shown).
class UbraPropertyPageSink {
public:
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return nullptr; }
    CROConfig* GetROConfig() { return nullptr; }
    CWnd m_HelperDlg;
    template <class Page>
    void AddPage(Page* page) {
        m_Kinds.push_back(&typeid(*page));
        m_Pages.emplace_back(std::shared_ptr<Page>(page));
    }
    std::vector<const std::type_info*> m_Kinds;
    std::vector<std::shared_ptr<void>> m_Pages;
};

class UbraPropertyTest : public ::testing::Test {
protected:
    UbraPropertyTest() : m_Scope(AfxGetStaticModuleState()) {}
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(UbraPropertyTest, OnePageByThePumpsRole) {
    CUbra_LCMethod method;
    for (bool aux : {true, false}) {
        UbraPropertyPageSink sink;
        UbraPropertyAddPage(&sink, &method, aux);
        ASSERT_EQ(sink.m_Kinds.size(), 1u) << aux;
        if (aux)
            EXPECT_EQ(*sink.m_Kinds[0], typeid(CUbra_LCAuxiliaryPumpPage<UbraPropertyPageSink>));
        else
            EXPECT_EQ(*sink.m_Kinds[0], typeid(CUbra_LCPage1<UbraPropertyPageSink>));
    }
}

TEST_F(UbraPropertyTest, AuditLinesOfTheChangedFieldsInTheUsersUnits) {
    struct Case {
        const char* what;
        double flowBefore, flowAfter, limitBefore, limitAfter;
        long flowUnit, pressureUnit;
        std::vector<std::wstring> lines;
    };
    const Case cases[] = {
        {"nothing changed", 1.0, 1.0, 7.0, 7.0, CFlow::fu_mlmin, CPressure::pu_MPa, {}},
        {"rounding only", 1.0, 1.0 + 1e-9, 7.0, 7.0 - 1e-9, CFlow::fu_mlmin, CPressure::pu_MPa, {}},
        {"flow", 1.0, 2.5, 7.0, 7.0, CFlow::fu_mlmin, CPressure::pu_MPa,
         {L"Initial flow of aux LC was changed from 1.00 to 2.50 ml/min."}},
        {"limit in bar", 1.0, 1.0, 7.0, 12.5, CFlow::fu_mlmin, CPressure::pu_bar,
         {L"High pressure limit of aux LC was changed from 70.0 to 125.0 bar."}},
        {"both, flow in \u00b5l/min", 0.5, 0.25, 10.0, 5.0, CFlow::fu_ulmin, CPressure::pu_MPa,
         {L"Initial flow of aux LC was changed from 500.00 to 250.00 \u00b5l/min.",
          L"High pressure limit of aux LC was changed from 10.0 to 5.0 MPa."}},
    };
    for (const Case& c : cases) {
        UBRA_AUX_METHOD_FIELDS before, after;
        before.AuxInitFlow = c.flowBefore;
        after.AuxInitFlow = c.flowAfter;
        before.AuxHighPressureLimit = c.limitBefore;
        after.AuxHighPressureLimit = c.limitAfter;
        // The low limit is not audited.
        after.AuxLowPressureLimit = before.AuxLowPressureLimit + 1.0;
        CUserUnits units;
        units.m_nUnits[CUserUnits::FLOW] = c.flowUnit;
        units.m_nUnits[CUserUnits::PRESSURE] = c.pressureUnit;
        std::vector<std::wstring> lines;
        for (const CString& line : UbraPropertyAuditLines(before, after, units)) lines.emplace_back(line.GetString());
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

TEST_F(UbraPropertyTest, OnlyAnAuxiliaryPumpsUbraMethodIsAudited) {
    ubra_test::UbraTestMethod before, after;
    UBRA_AUX_METHOD_FIELDS fields = before.GetUbraAuxFields();
    fields.AuxInitFlow += 1.0;
    after.SetUbraAuxFields(fields);
    CUserUnits units;
    units.m_nUnits[CUserUnits::FLOW] = CFlow::fu_mlmin;
    EXPECT_EQ(UbraPropertyAuditLines(&before, &after, true, units).size(), 1u);
    EXPECT_TRUE(UbraPropertyAuditLines(&before, &after, false, units).empty());
    EXPECT_TRUE(UbraPropertyAuditLines(&before, nullptr, true, units).empty());
}

}  // namespace
