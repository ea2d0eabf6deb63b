// The Ubra method report: the title for a solvent pump and for an auxiliary
// pump, the auxiliary pump's rows in the user's units and their formats,
// the station's name for the print, a printed page, and the refusals of a
// print that lacks what it prints.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommonDetectorMethod.h"
#include "DetectorPoolMethod.h"
#include "DetectorSpecificMethod.h"
#include "Ubra_LCMethod.h"
#include "Ubra_LCPrint.h"
#include "Units.h"
#include "kvo/base/assert.h"
#include "page_printer.h"
#include "print_table_texts.h"
#include "ubra_method_fixture.h"

namespace {

using UbraPrintTable = kvo_test::PrintTable;
using UbraPrintRow = kvo_test::PrintRow;

// A method of another kind, with a detector's specific part.
class UbraForeignMethod : public CDetectorPoolMethod<CCommonDetectorMethod, CDetectorSpecificMethod> {
public:
    UbraForeignMethod() : CDetectorPoolMethod(FALSE) {}
    LPCTSTR GetClassName() const override { return L"UbraForeignMethod"; }
};

class UbraMethodPrintTest : public ::testing::Test {
protected:
    UbraMethodPrintTest() {
        m_Info.m_rectDraw = CRect(100, 100, 4800, 6800);
        m_Pool.SetDefault();
        // The serial number and the record's name below make up the title's "Left Pump
        // (SN:SN123)"; the name replaces the "Pump 1" that the test device sets.
        m_Device.m_pRO->m_strSerial = L"SN123";
        m_Device.Record().m_strName = L"Left Pump";
    }
    // Gives a print that is set up but not yet prepared. It is built anew each time, since a print
    // that already has its table refuses another preparation.
    std::unique_ptr<CUbra_LCPrint> MakePrint() {
        auto print = std::make_unique<CUbra_LCPrint>();
        // Selects the pump record by index. The device holds a single record, so 0 is the one
        // valid value, and 1 serves below as a pump beyond the records.
        EXPECT_TRUE(print->SetPrintValue(0));
        print->SetPrintSource(&m_Pool, &m_Device);
        LOGFONT font{};
        // A negative height asks for the height of the characters rather than of the whole cell;
        // the other fields stay zero.
        font.lfHeight = -10;
        wcscpy(font.lfFaceName, L"DejaVu Sans");
        EXPECT_TRUE(print->SetPrintFont(0, &font));
        return print;
    }
    UbraPrintTable Print() {
        auto print = MakePrint();
        // A fatal assertion is not possible in a function that returns a value, so a failed
        // preparation is recorded and the reading of the table still follows.
        EXPECT_TRUE(print->PreparePrinting(&m_Info));
        return kvo_test::CellTexts(*print);
    }
    CUbra_LCSpecificMethod& Specific() { return *m_Pool.GetUbraSpecific(); }

    UbraMethodTestDevice m_Device;
    CUbra_LCMethod m_Pool;
    UbraForeignMethod m_Foreign;
    CPrintInfo m_Info;
};

TEST_F(UbraMethodPrintTest, SolventPumpReportIsItsTitle) {
    const UbraPrintTable table = Print();
    // Compares the whole table, so an auxiliary pump's row in a solvent pump's report would fail
    // here too.
    EXPECT_EQ(table, UbraPrintTable{{L"Ubra Method - Left Pump (SN:SN123)"}});
}

TEST_F(UbraMethodPrintTest, AuxiliaryPumpRowsInTheUsersUnits) {
    m_Device.Record().m_byAuxiliaryPump = 1;
    // Flow is printed without decimals and pressure with one, so 1.5 gives 2 and 6.26 gives 6.3.
    // The low limit has no row.
    Specific().SetUbraAuxFields({1.5, 0.0, 6.26});
    const UbraPrintRow empty = {L"", L""};
    EXPECT_EQ(Print(), (UbraPrintTable{{L"Ubra Auxiliary Method - Left Pump (SN:SN123)"},
                                       {L"Idle Flow", L": 2 ml/min"},
                                       {L"High Pressure Limit", L": 6.3 MPa"},
                                       empty,
                                       empty}));

    m_Device.Units().m_nUnits[CUserUnits::FLOW] = CFlow::fu_ulmin;
    m_Device.Units().m_nUnits[CUserUnits::PRESSURE] = CPressure::pu_bar;
    // Conversion comes before rounding: 0.75 ml/min gives 750, where rounding first would give
    // 1000. 35 MPa gives 350.0 bar.
    Specific().SetUbraAuxFields({0.75, 0.0, 35.0});
    const UbraPrintTable table = Print();
    // Stops the test before the indexing below could run past a shorter table.
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[1], (UbraPrintRow{L"Idle Flow", L": 750 \u00b5l/min"}));
    EXPECT_EQ(table[2], (UbraPrintRow{L"High Pressure Limit", L": 350.0 bar"}));
}

TEST_F(UbraMethodPrintTest, TitleTakesTheStationsNameForThePrint) {
    auto print = MakePrint();
    // The text under 10000 takes the place of "Ubra" at the head of the title; the rest is built
    // as usual. It is set before the preparation, which builds the table.
    print->SetPrintText(10000, L"Column Wash");
    ASSERT_TRUE(print->PreparePrinting(&m_Info));
    EXPECT_EQ(kvo_test::CellTexts(*print), UbraPrintTable{{L"Column Wash Method - Left Pump (SN:SN123)"}});
}

TEST_F(UbraMethodPrintTest, ReportPrintsOnAPage) {
    m_Device.Record().m_byAuxiliaryPump = 1;
    kvo_test::PagePrinter printer("ubra-print");
    ASSERT_TRUE(printer.IsOpen());
    auto print = MakePrint();
    const auto pages = printer.PrintAll(*print, m_Info, 0);
    ASSERT_EQ(pages.size(), 1u);
    // Shows only that something was drawn; the wording of the rows is covered by the tests that
    // read the table.
    EXPECT_GT(kvo_test::DarkPixels(pages[0]), 200);
}

TEST_F(UbraMethodPrintTest, MissingPartsAreReportedAndPrintNothing) {
    struct Case {
        const char* name;
        // Null when the refusal is expected to come without an assertion report.
        const wchar_t* report;
        // Applied to a print whose method and device are already set, so each case takes away or
        // replaces just what it names.
        std::function<void(CUbra_LCPrint&)> breakIt;
    };
    // A print without a method is refused quietly, whereas a wrong method, a missing device or a
    // missing record is also reported.
    const Case cases[] = {
        {"NoMethodIsNoMethodPrint", nullptr, [](CUbra_LCPrint& p) { p.SetPrintSource(nullptr, nullptr); }},
        {"AnotherKindsMethod", L"pS", [this](CUbra_LCPrint& p) { p.SetPrintSource(&m_Foreign, &m_Device); }},
        {"NoDevice", L"pSC", [this](CUbra_LCPrint& p) { p.SetPrintSource(&m_Pool, nullptr); }},
        {"PumpBeyondTheRecords", L"pSC", [](CUbra_LCPrint& p) { p.SetPrintValue(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvo::base::AssertCapture capture;
        CUbra_LCPrint print;
        print.SetPrintSource(&m_Pool, &m_Device);
        c.breakIt(print);
        EXPECT_FALSE(print.PreparePrinting(&m_Info));
        EXPECT_EQ(print.GetTable(), nullptr);
        const std::vector<kvo::base::AssertReport> reports = capture.reports();
        ASSERT_EQ(reports.size(), c.report ? 1u : 0u);
        if (c.report) {
            EXPECT_EQ(reports[0].expression, c.report);
        }
    }
}

TEST_F(UbraMethodPrintTest, ASecondPreparationWhileATableIsThereIsRefused) {
    // No print value is set, and the preparation still succeeds.
    CUbra_LCPrint print;
    print.SetPrintSource(&m_Pool, &m_Device);
    ASSERT_TRUE(print.PreparePrinting(&m_Info));
    // Made after the first preparation, so the single report belongs to the second.
    kvo::base::AssertCapture capture;
    EXPECT_FALSE(print.PreparePrinting(&m_Info));
    const std::vector<kvo::base::AssertReport> reports = capture.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].expression, L"m_pPTable == 0");
}

}  // namespace
