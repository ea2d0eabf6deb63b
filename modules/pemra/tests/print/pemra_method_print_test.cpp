// The Pemra method report of a known method: the cell texts of its rows with
// and without fraction rows, the "---" rules of the row cells, the sound
// value, the formats and row heights, and the refusals of a print that
// lacks what it prints.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Pemra_FRCMethod.h"
#include "Pemra_FRCPrint.h"
#include "Units.h"
#include "kvo/base/assert.h"
#include "pemra_frc_configs_fake.h"
#include "print_table_texts.h"

namespace {

using PemraPrintTable = kvo_test::PrintTable;

// Each test adjusts the method, the fake configurations or both as members, then makes a print
// over them and compares the cell texts. The constructor's values are picked so that each shows up
// as a distinct text in the settings rows below: rack index 2 gives RK21, index 3 gives RK40, and
// beep mask 0x05 has bits 0 and 2 set, which gives Keyboard+Warnings. A changed value here needs
// the same change in PemraPrintSettingsHead or PemraPrintSettingsTail.
class PemraMethodPrintTest : public ::testing::Test {
protected:
    PemraMethodPrintTest() {
        m_Method.m_nRackAIndex = 2;
        m_Method.m_nRackBIndex = 3;
        m_Method.m_dFlowRate = 1.5;
        m_Method.m_dDeadVolume = 0.25;
        m_Method.m_nStartTube = 3;
        m_Method.m_nLastTube = 40;
        m_Method.m_nResetAt = 1;
        m_Method.m_nAfterLast = 1;
        m_Method.m_nLeakMode = 2;
        m_Method.m_nKeyLock = 1;
        m_Method.m_nDIn1Cfg = 2;
        m_Method.m_nDIn2Cfg = 5;
        m_Method.m_nDOutCfg = 4;
        m_Method.m_nBrightness = 7;
        m_Method.m_nBeepMask = 0x05;
        m_Method.m_ExtSignalDataArr = {CString(L"UV"), CString(L"RI")};
    }

    // The font is set before anything is prepared because the row heights follow from it: height
    // -10 gives the 16 and 43 that the format test expects. Tests that change the method or the
    // configurations do so before calling this.
    std::unique_ptr<CPemra_FRCPrint> MakePrint(int fontHeight = -10) {
        auto print = std::make_unique<CPemra_FRCPrint>();
        EXPECT_TRUE(print->SetPrintValue(0));
        print->SetSource(&m_Method, &m_Configs);
        LOGFONT font{};
        font.lfHeight = fontHeight;
        wcscpy(font.lfFaceName, L"DejaVu Sans");
        EXPECT_TRUE(print->SetPrintFont(0, &font));
        return print;
    }
    // Call it once per print: a second PreparePrinting on the same object is refused, as
    // RefusesWithoutWhatItPrints shows.
    PemraPrintTable Prepared(CPemra_FRCPrint& print) {
        EXPECT_TRUE(print.PreparePrinting(&m_Info));
        return kvo_test::CellTexts(print);
    }
    // Levels and slopes are filled in whatever the condition, so a "---" in the table can come
    // from the condition alone and not from a value left at zero. The signal is a zero-based index
    // into m_ExtSignalDataArr: 0 is UV, 1 is RI.
    static FCTableRow Row(LPCTSTR name, int condition, int signal) {
        FCTableRow r;
        r.Name = name;
        r.StartTime = 1.25;
        r.StopTime = 4;
        r.FracVolume = 2.5;
        r.Index = signal;
        r.Condition = condition;
        r.StartLevel = 100;
        r.StopLevel = 50.5;
        r.StartSlope = 3;
        r.StopSlope = -2;
        r.Filter = 7;
        return r;
    }

    CPemra_FRCMethod m_Method;
    PemraFakeFRCConfigs m_Configs;
    CPrintInfo m_Info;
};

// Fourteen cells, the same number as in a fraction row. The empty first and last ones are the
// margins, given width -1 in the format test.
const kvo_test::PrintRow kPemraPrintHeader = {
    L"",           L"",           L"Name",       L"Start Time\n[min]", L"Stop Time\n[min]", L"Fraction\nVolume\n[ml]",
    L"Detector Signal", L"Signal Condition", L"Start Level", L"Stop Level", L"Start Slope", L"Stop Slope",
    L"Filter",     L""};

// Rows 0 to 4 of every expected table: title, three rows of settings, spacer. The fraction header
// therefore has index 5 and the first fraction row index 6, which the format test relies on.
const PemraPrintTable& PemraPrintSettingsHead() {
    static const PemraPrintTable rows = {
        {L"Pemra Method - FC (SN:P-12)"},
        {L"Flow Rate By", L": Const Flow Rate", L"Flow Rate", L": 1.5 ml/min", L"Dead Volume", L": 0.25 ml"},
        {L"Rack A", L": RK21 (6x6, 21ml)", L"Rack B", L": RK40 (4x6, 40ml)", L"After Last Tube", L": Shutdown"},
        {L"Start Tube", L": 3", L"Last Tube", L": 40", L"Reset At", L": Sequence Start"},
        {L""},
    };
    return rows;
}

// Begins with its own spacer. The last row has five cells where the other settings rows have six,
// because the sound value is two shares wide.
const PemraPrintTable& PemraPrintSettingsTail() {
    static const PemraPrintTable rows = {
        {L""},
        {L"Leakage Use", L": As error", L"Remote Keylock", L": Allow RUN/CW", L"Analog Input Mode", L": None"},
        {L"Dig. Input 1 Mode", L": Next", L"Dig. Input 2 Mode", L": Start/restart by pulse", L"Dig. Output 1 Mode",
         L": On when fraction"},
        {L"Brightness", L": 8 (100%)", L"Sound Settings", L": Keyboard+Warnings", L""},
    };
    return rows;
}

// The header is printed even when there is nothing under it, so the table has 5 + 1 + 4 = 10 rows.
TEST_F(PemraMethodPrintTest, MethodWithoutRowsPrintsTheHeaderThenTheSpacerAndSettings) {
    auto print = MakePrint();
    PemraPrintTable expected = PemraPrintSettingsHead();
    expected.push_back(kPemraPrintHeader);
    for (const auto& row : PemraPrintSettingsTail()) expected.push_back(row);
    EXPECT_EQ(Prepared(*print), expected);
}

// One row for each condition from 1 to 4. The numbers in the second column count the rows from 1
// and do not come from the method.
TEST_F(PemraMethodPrintTest, FractionRowsPrintDashesWhereTheConditionIgnoresAValue) {
    m_Method.m_FCTable = {Row(L"lvl", 2, 1), Row(L"slp", 3, 0), Row(L"all", 1, 2), Row(L"both", 4, 0)};
    auto print = MakePrint();
    PemraPrintTable expected = PemraPrintSettingsHead();
    expected.push_back(kPemraPrintHeader);
    // Condition 2 collects by level, so the slopes 3 and -2 held by the row are replaced by
    // dashes.
    expected.push_back({L"", L"1", L"lvl", L"1.25", L"4", L"2.5", L"RI", L"Level", L"100", L"50.5", L"---", L"---",
                        L"7", L""});
    // Condition 3 is the reverse: the slopes are printed and the levels 100 and 50.5 give way to
    // dashes.
    expected.push_back({L"", L"2", L"slp", L"1.25", L"4", L"2.5", L"UV", L"Slope", L"---", L"---", L"3", L"-2", L"7",
                        L""});
    // Signal 2 of a list of two names no signal.
    expected.push_back({L"", L"3", L"all", L"1.25", L"4", L"2.5", L"---", L"Collect All", L"---", L"---", L"---",
                        L"---", L"7", L""});
    // Condition 4 uses both kinds, so all four values appear.
    expected.push_back({L"", L"4", L"both", L"1.25", L"4", L"2.5", L"UV", L"Start L+S End L+S", L"100", L"50.5",
                        L"3", L"-2", L"7", L""});
    for (const auto& row : PemraPrintSettingsTail()) expected.push_back(row);
    EXPECT_EQ(Prepared(*print), expected);
}

TEST_F(PemraMethodPrintTest, FormatsWidthsAndRowHeights) {
    // One fraction row is enough to give the grid a row 6, whose widths and format are compared
    // with those of the header.
    m_Method.m_FCTable = {Row(L"a", 2, 0)};
    auto print = MakePrint(-10);
    Prepared(*print);
    const CPrintGrid* grid = print->GetTable();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetFormatCount(), 4);
    CPrintGridFormat f;
    // Format 3 belongs to the header, whose titles hold line breaks and need wrapping; format 2
    // belongs to the fraction rows and does not wrap.
    ASSERT_TRUE(grid->GetFormat(3, f));
    EXPECT_EQ(f.m_nBorder, 1);
    EXPECT_EQ(f.m_nAlignment, int(CPrintGridFormat::ALIGN_CENTER));
    EXPECT_EQ(f.m_nWrap, UINT(CPrintGridFormat::WRAP_WORDS));
    ASSERT_TRUE(grid->GetFormat(2, f));
    EXPECT_EQ(f.m_nWrap, 0u);
    EXPECT_EQ(grid->GetRow(1)->m_nHeight, 16);
    EXPECT_EQ(grid->GetRow(4)->m_nHeight, 10) << "spacer";
    const CPrintGridRow* header = grid->GetRow(5);
    // 2.7 text rows in whole numbers: 16 * 27 / 10 = 432 / 10 = 43.
    EXPECT_EQ(header->m_nHeight, 43);
    // Positive numbers are fixed widths; negative ones are shares, so the two -1 margins get equal
    // parts.
    const int widths[] = {-1, 30, 80, 50, 50, 50, 120, 120, 50, 50, 50, 50, 40, -1};
    for (int c = 0; c < 14; ++c) {
        EXPECT_EQ(header->GetCellPtr(c)->m_nWidth, widths[c]) << c;
        EXPECT_EQ(grid->GetRow(6)->GetCellPtr(c)->m_nWidth, widths[c]) << c;
    }
    EXPECT_EQ(header->GetCellPtr(2)->m_nFormat, 3);
    EXPECT_EQ(grid->GetRow(6)->GetCellPtr(2)->m_nFormat, 2);
    const CPrintGridRow* last = grid->GetRow(grid->GetRowCount() - 1);
    EXPECT_EQ(last->GetCellPtr(3)->m_nWidth, -2) << "the sound value takes two shares";
    EXPECT_EQ(last->GetCellPtr(4)->m_nWidth, 120);
}

// The method holds 1.5 ml/min, which is 1500 in the unit chosen here. The mask 0x30 sets bits 4
// and 5 and none of bits 0 to 3, so the sound cell falls back to dashes.
TEST_F(PemraMethodPrintTest, FlowRateInTheUsersUnitAndSoundWithoutBits) {
    m_Configs.m_RW.m_Units.m_nUnits[CUserUnits::FLOW] = CFlow::fu_ulmin;
    m_Method.m_nBeepMask = 0x30;  // bits beyond the four flags name nothing
    auto print = MakePrint();
    const PemraPrintTable t = Prepared(*print);
    EXPECT_EQ(t[1][3], L": 1500 \u00b5l/min");
    EXPECT_EQ(t.back()[3], L"---");
}

// Four refusals but three reports: the missing method is refused without an assertion. The capture
// has to exist before the first refusal so that it collects them all in order.
TEST_F(PemraMethodPrintTest, RefusesWithoutWhatItPrints) {
    kvo::base::AssertCapture capture;
    m_Configs.m_bHasRW = false;
    EXPECT_FALSE(MakePrint()->PreparePrinting(&m_Info));
    // Each flag is put back before the next is cleared, so every refusal has a single cause.
    m_Configs.m_bHasRW = true;
    m_Configs.m_bHasDeviceRW = false;
    EXPECT_FALSE(MakePrint()->PreparePrinting(&m_Info));
    m_Configs.m_bHasDeviceRW = true;
    auto noMethod = MakePrint();
    noMethod->SetSource(nullptr, &m_Configs);
    EXPECT_FALSE(noMethod->PreparePrinting(&m_Info));
    EXPECT_EQ(noMethod->GetTable(), nullptr);
    auto twice = MakePrint();
    EXPECT_TRUE(twice->PreparePrinting(&m_Info));
    // The first preparation has left its table in the print, and a table that already exists is
    // the reason for this refusal.
    EXPECT_FALSE(twice->PreparePrinting(&m_Info));
    std::vector<std::wstring> seen;
    for (const auto& r : capture.reports()) {
        EXPECT_EQ(r.source, CPemra_FRCPrint::kSource);
        seen.push_back(r.expression);
    }
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"pSC", L"pRW", L"m_pPTable == 0"}));
}

}  // namespace
