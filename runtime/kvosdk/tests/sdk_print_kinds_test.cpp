// The pump method print base (the printed gradient and pump part, values
// in the channel's user units) and the extension print object (the
// station's custom data kept as a copy, the interface's print steps).
#include <gtest/gtest.h>

#include <afxwin.h>

#include <cmath>
#include <limits>

#include "KeyNode.h"
#include "PumpGradient.h"
#include "SDKPrint.h"
#include "Units.h"
#include "support/kinds_fixture.h"
#include "support/model_fixture.h"

namespace {

using kvo::sdk::test::PumpPool;

// Supplies the units the print formats with: the tests write into its m_Units and point CPumpPrint
// at it.
class CChannelConfig : public CSubDeviceRWConfig {
public:
    LPCTSTR GetClassName() const override { return L"CChannelConfig"; }
    bool operator==(const CDataClass& other) const override { return this == &other; }
};

// Gives the base whatever configuration the test has put in m_pConfig. The pointer is not owned,
// and null stands for a channel without a configuration.
class CPumpPrint : public CLCPrintOEM {
public:
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override { return m_pConfig; }
    CSubDeviceROConfig* GetSubDeviceROConfig() override { return nullptr; }
    CSubDeviceRWConfig* m_pConfig = nullptr;
};

TEST(PumpPrint, ReachesThePrintedGradientAndPumpPart) {
    CPumpPrint print;
    EXPECT_EQ(print.GetGradient(), nullptr) << "nothing printed yet";
    EXPECT_EQ(print.GetLCSpecific(), nullptr);
    PumpPool pool;
    print.SetPrintSource(&pool, nullptr);
    // Comparing addresses shows that the print hands out the pool's own parts and not copies, so
    // the pool has to outlive their use.
    ASSERT_EQ(print.GetGradient(), &pool.m_Gradient);
    EXPECT_EQ(print.GetLCSpecific(), &pool.m_Specific);

    // A method of another kind (a detector's) has neither part.
    kvo::sdk::test::FakePool other;
    // The second source replaces the first, and the parts found in the first must not linger.
    print.SetPrintSource(&other, nullptr);
    EXPECT_EQ(print.GetGradient(), nullptr);
    EXPECT_EQ(print.GetLCSpecific(), nullptr);
}

TEST(PumpPrint, FlowsAndPressuresInTheChannelsUserUnits) {
    CPumpPrint print;
    EXPECT_EQ(print.FormatFlow(1.5), CString(L"1.5 ml/min")) << "no configuration: base units";
    CChannelConfig config;
    print.m_pConfig = &config;
    struct Case {
        long flowUnit, pressureUnit;
        const wchar_t* flow;      // 1.5 ml/min
        const wchar_t* pressure;  // 2 MPa
    };
    // One configuration is changed in place between the cases, so the units have to be read at
    // each call. Values come in as ml/min and MPa: 1.5 ml/min is 1500 µl/min, and 2 MPa is 20 bar.
    for (const Case& c : {Case{CFlow::fu_mlmin, CPressure::pu_MPa, L"1.5 ml/min", L"2 MPa"},
                          Case{CFlow::fu_ulmin, CPressure::pu_bar, L"1500 \u00b5l/min", L"20 bar"}}) {
        config.m_Units.m_nUnits[CUserUnits::FLOW] = c.flowUnit;
        config.m_Units.m_nUnits[CUserUnits::PRESSURE] = c.pressureUnit;
        EXPECT_EQ(print.FormatFlow(1.5), CString(c.flow));
        EXPECT_EQ(print.FormatPressure(2.0), CString(c.pressure));
    }
    // The units of the last case, µl/min and bar, are still set. The format applies to the
    // converted number, so 2.0 MPa prints as 20.0 bar.
    EXPECT_EQ(print.FormatPressure(2.0, L"%.1lf"), CString(L"20.0 bar"));
    // A value that is not a number prints as dashes but keeps its unit.
    EXPECT_EQ(print.FormatFlow(std::numeric_limits<double>::quiet_NaN()), CString(L"--- \u00b5l/min"));
}

// Adds nothing, so the tests see the base's own behaviour.
class CMarksPrint : public CSDKExtensionPrint {};

TEST(ExtensionPrint, KeepsACopyOfTheStationsCustomData) {
    CMarksPrint print;
    EXPECT_EQ(print.GetCustomData(), nullptr);
    // Null data is refused as a whole: nothing is kept and the print does not count as modified.
    EXPECT_FALSE(print.SetCustomData(L"SIG", L"Marks", L"Mark table", nullptr));
    EXPECT_EQ(print.GetCustomData(), nullptr);
    EXPECT_FALSE(print.IsModified());

    CKeyNode data(L"Data");
    data.SetValue(L"Rows", 3L);
    ASSERT_TRUE(print.SetCustomData(L"SIG", L"Marks", nullptr, &data));
    data.SetValue(L"Rows", 9L);  // the station reuses its tree
    ASSERT_NE(print.GetCustomData(), nullptr);
    long rows = 0;
    EXPECT_TRUE(print.GetCustomData()->GetValue(L"Rows", &rows));
    // Still 3 although the source tree now says 9, so the print holds its own tree.
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(print.GetSignature(), CString(L"SIG"));
    EXPECT_EQ(print.GetDataName(), CString(L"Marks"));
    // A null description is accepted and kept as an empty text.
    EXPECT_TRUE(print.GetDescription().IsEmpty());
    EXPECT_TRUE(print.IsModified());

    ASSERT_TRUE(print.SetCustomData(L"SIG", L"Marks", L"again", &data));
    EXPECT_TRUE(print.GetCustomData()->GetValue(L"Rows", &rows));
    EXPECT_EQ(rows, 9) << "a later call replaces the copy";
}

TEST(ExtensionPrint, InterfaceStepsAreTheBasesSteps) {
    CMarksPrint print;
    EXPECT_EQ(print.GetSubDeviceRWConfig(), nullptr);
    EXPECT_FALSE(print.OnPMPreparePrinting(nullptr));
    CPrintInfo info;
    info.m_nOffsetPage = 4;
    ASSERT_TRUE(print.OnPMPreparePrinting(&info));
    // The first page follows the offset: 4 pages before this print make it page 5.
    EXPECT_EQ(print.GetFirstPage(), 5);
    // A disabled print refuses the same info it accepted just before.
    print.SetEnabled(false);
    EXPECT_FALSE(print.OnPMPreparePrinting(&info));
}

}  // namespace
