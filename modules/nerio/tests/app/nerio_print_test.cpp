// The Nerio method report: the title with the station's or the module's
// name, the collector's name and the box's serial number, the value row in
// the user's flow unit with its widths and formats, the four formats, the
// row height from the print's font, and the refusals of a print that lacks
// what it prints.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NerioROConfig.h"
#include "Nerio_FRCPrint.h"
#include "Units.h"
#include "kvo/base/assert.h"
#include "nerio_fixture.h"
#include "print_table_texts.h"

namespace {

using NerioPrintTable = kvo_test::PrintTable;

// A method of another kind.
class NerioForeignMethod : public CBasePoolMethod {
public:
    NerioForeignMethod() : CBasePoolMethod(FALSE) {}
    LPCTSTR GetClassName() const override { return L"NerioForeignMethod"; }
    bool AttachToDevice(int, CSubDevice*) override { return true; }
    CCommonMethod* GetCommon() const override { return &m_Common; }
    CSpecificMethod* GetSpecific() const override { return &m_Specific; }

private:
    // Mutable because the const getters hand out non-const pointers to these two.
    mutable CCommonMethod m_Common;
    mutable CSpecificMethod m_Specific;
};

// Works on the module's device with serial number 123 and the first collector named Collector A.
// The table is built by PreparePrinting, so a test makes its changes to the configuration, the
// method or the print before that call.
class NerioPrintTest : public nerio_test::NerioModuleTest {
protected:
    NerioPrintTest() {
        m_Info.m_rectDraw = CRect(100, 100, 4800, 6800);
        if (auto* ro = dynamic_cast<CNerioROConfig*>(m_pDevice->GetROConfig())) ro->m_strSerialNumber = L"123";
        RW()->m_Nerio_FRCConfig[0].m_strName = L"Collector A";
    }
    // Gives a print that has its collector index, method, device and font but no table yet:
    // PreparePrinting is left to the test, which can still change one of these or make the call
    // fail.
    std::unique_ptr<CNerio_FRCPrint> MakePrint(int fontHeight = -10) {
        auto print = std::make_unique<CNerio_FRCPrint>();
        EXPECT_TRUE(print->SetPrintValue(0));
        print->SetPrintSource(Method(), m_pDevice.get());
        LOGFONT font{};
        font.lfHeight = fontHeight;
        wcscpy(font.lfFaceName, L"DejaVu Sans");
        EXPECT_TRUE(print->SetPrintFont(0, &font));
        return print;
    }

    CPrintInfo m_Info;
};

TEST_F(NerioPrintTest, TitleAndValueRowInTheUsersFlowUnit) {
    Method()->m_dFlowRate = 2.5;
    Method()->m_dDeadVolume = 1.25;
    const struct {
        long unit;
        std::wstring flow;
    } cases[] = {
        {CFlow::fu_mlmin, L": 2.5 ml/min"},
        {CFlow::fu_ulmin, L": 2500 " + std::wstring(FlowUnitText(CFlow::fu_ulmin).GetString())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        // Set before PreparePrinting, which puts the finished text into the cells.
        RW()->m_Nerio_FRCConfig[0].m_Units.m_nUnits[CUserUnits::FLOW] = c.unit;
        auto print = MakePrint();
        ASSERT_TRUE(print->PreparePrinting(&m_Info));
        EXPECT_EQ(kvo_test::CellTexts(*print),
                  (NerioPrintTable{{L"Nerio Method - Collector A (SN:123)"},
                                   {L"Flow Rate", c.flow, L"Dead Volume", L": 1.25 ml", L""}}));
        const CPrintGrid* table = print->GetTable();
        ASSERT_NE(table, nullptr);
        const CPrintGridCell* title = table->GetRow(0)->GetCellPtr(0);
        EXPECT_EQ(title->m_nWidth, -1);
        EXPECT_EQ(title->m_nFormat, 1);
        // The two labels and the empty last cell are 120 wide; the two values have -1, as the
        // title does.
        const int widths[] = {120, -1, 120, -1, 120};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(table->GetRow(1)->GetCellPtr(i)->m_nWidth, widths[i]) << i;
            EXPECT_EQ(table->GetRow(1)->GetCellPtr(i)->m_nFormat, 0) << i;
        }
    }
}

// Only the module's name gives way to the text set under 10000; the collector's name and the
// serial number stay.
TEST_F(NerioPrintTest, TitleTakesTheStationsNameForThePrint) {
    auto print = MakePrint();
    print->SetPrintText(10000, L"Prep Run");
    ASSERT_TRUE(print->PreparePrinting(&m_Info));
    EXPECT_EQ(kvo_test::CellTexts(*print).front(), (kvo_test::PrintRow{L"Prep Run Method - Collector A (SN:123)"}));
}

// Windows takes a negative height as the character height and a positive one as the whole cell
// height, so the two cases cover both readings. At -12 the cell is taller than 12 by the face's
// internal leading, which makes the row height of 19 depend on the DejaVu Sans named in MakePrint.
TEST_F(NerioPrintTest, FormatsAndRowHeightsFollowThePrintsFont) {
    const struct {
        int font;
        int row;
    } cases[] = {{-12, 19}, {20, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font);
        auto print = MakePrint(c.font);
        ASSERT_TRUE(print->PreparePrinting(&m_Info));
        const CPrintGrid* table = print->GetTable();
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->GetRowCount(), 2);
        EXPECT_EQ(table->GetRow(0)->m_nHeight, c.row);
        EXPECT_EQ(table->GetRow(1)->m_nHeight, c.row);
        ASSERT_EQ(table->GetFormatCount(), 4);
        // (style, alignment, border, wrap) of each format in its order.
        const int expected[4][4] = {{0, 0, 0, 0}, {2, 1, 0, 0}, {0, 1, 1, 0}, {0, 1, 1, 1}};
        for (int f = 0; f < 4; ++f) {
            CPrintGridFormat format;
            ASSERT_TRUE(table->GetFormat(f, format));
            // The format keeps the font height with its sign, -12 or 20, and not the row height of
            // 19 or 24.
            EXPECT_EQ(format.m_nHeight, c.font) << f;
            EXPECT_EQ(static_cast<int>(format.m_nStyle), expected[f][0]) << f;
            EXPECT_EQ(format.m_nAlignment, expected[f][1]) << f;
            EXPECT_EQ(format.m_nBorder, expected[f][2]) << f;
            EXPECT_EQ(static_cast<int>(format.m_nWrap), expected[f][3]) << f;
            EXPECT_EQ(format.m_nMargin, 3) << f;
        }
    }
}

TEST_F(NerioPrintTest, PrintWithoutWhatItPrintsIsRefused) {
    // Without a read-only configuration the serial number is empty.
    {
        auto print = MakePrint();
        // The serial number is read during preparation, so removing the configuration after
        // MakePrint still counts. It stays removed for the blocks below, none of which looks at
        // the serial number.
        m_pDevice->SetROConfig(nullptr);
        ASSERT_TRUE(print->PreparePrinting(&m_Info));
        EXPECT_EQ(kvo_test::CellTexts(*print).front(), (kvo_test::PrintRow{L"Nerio Method - Collector A (SN:)"}));
    }
    {
        // A method of another kind prints nothing, without a report.
        NerioForeignMethod other;
        auto print = MakePrint();
        // Replaces the source set by MakePrint. `other` is declared before the print and so
        // outlives it.
        print->SetPrintSource(&other, m_pDevice.get());
        kvo::base::AssertCapture asserts;
        EXPECT_FALSE(print->PreparePrinting(&m_Info));
        EXPECT_TRUE(asserts.reports().empty());
        EXPECT_EQ(print->GetTable(), nullptr);
    }
    {
        // A second preparation while the table is still there.
        auto print = MakePrint();
        ASSERT_TRUE(print->PreparePrinting(&m_Info));
        // Started after the first preparation, so the single report belongs to the second.
        kvo::base::AssertCapture asserts;
        EXPECT_FALSE(print->PreparePrinting(&m_Info));
        ASSERT_EQ(asserts.reports().size(), 1u);
        EXPECT_EQ(asserts.reports()[0].expression, L"m_pPTable == 0");
    }
    {
        // A collector index the user configuration does not hold.
        auto print = MakePrint();
        // The index is accepted here and refused only when PreparePrinting looks for its
        // configuration.
        ASSERT_TRUE(print->SetPrintValue(3));
        kvo::base::AssertCapture asserts;
        EXPECT_FALSE(print->PreparePrinting(&m_Info));
        ASSERT_EQ(asserts.reports().size(), 1u);
        EXPECT_EQ(asserts.reports()[0].expression, L"pSC");
    }
    {
        // A disabled print builds nothing.
        auto print = MakePrint();
        print->SetEnabled(false);
        EXPECT_FALSE(print->PreparePrinting(&m_Info));
        EXPECT_EQ(print->GetTable(), nullptr);
    }
}

}  // namespace
