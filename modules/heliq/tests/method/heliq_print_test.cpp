// The Heliq method report: its rows with and without the input/output rows
// (firmware 2.20 and 2.21), temperatures in the user's unit, the sound value
// with and without flags, the row heights, and the refusals of a print that
// lacks what it prints.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DataClass.h"
#include "HeliqMethodLimits.h"
#include "Heliq_ThermostatMethod.h"
#include "Heliq_ThermostatPrint.h"
#include "Units.h"
#include "kvo/base/assert.h"
#include "heliq_method_fakes.h"
#include "print_table_texts.h"

namespace {

using HeliqPrintTable = kvo_test::PrintTable;

// Stands in for the configurations the report reads. Everything is present at first, and each flag
// takes one record away, so a test can withhold exactly the part it is about.
class HeliqFakePrintConfigs : public IHeliqPrintConfigs {
public:
    // Firmware 221 is the default, so the input/output rows are printed unless a test lowers it or
    // removes the read-only record.
    HeliqFakePrintConfigs() : m_RO({0.0, 80.0, 221}) { m_RW.m_strName = L"Oven"; }
    CSubDeviceRWConfig* GetThermostatRWConfig() override { return m_bHasRW ? &m_RW : nullptr; }
    bool HasDeviceRWConfig() override { return m_bHasDeviceRW; }
    CROConfig* GetROConfig() override { return m_bHasRO ? &m_RO : nullptr; }
    CString GetSerialNumber() override { return m_strSerial; }

    HeliqFakeUserRecord m_RW;
    HeliqFakeROConfig m_RO;
    CString m_strSerial = L"H-77";
    bool m_bHasRW = true;
    bool m_bHasDeviceRW = true;
    bool m_bHasRO = true;
};

class HeliqMethodPrintTest : public ::testing::Test {
protected:
    // Gives a print everything it needs before PreparePrinting: its value, the title text, the
    // sources and a font. The print is handed the addresses of m_Method and m_Configs, which
    // belong to the fixture and outlive it.
    std::unique_ptr<CHeliq_ThermostatPrint> MakePrint(int fontHeight = -10) {
        auto print = std::make_unique<CHeliq_ThermostatPrint>();
        EXPECT_TRUE(print->SetPrintValue(0));
        print->SetPrintText(10000, L"Column Oven");
        print->SetSource(&m_Method, &m_Configs);
        LOGFONT font{};
        font.lfHeight = fontHeight;
        wcscpy(font.lfFaceName, L"DejaVu Sans");
        EXPECT_TRUE(print->SetPrintFont(0, &font));
        return print;
    }
    // Call this once for each print: the table stays in the print afterwards, and a second
    // preparation is refused.
    HeliqPrintTable Prepared(CHeliq_ThermostatPrint& print) {
        EXPECT_TRUE(print.PreparePrinting(&m_Info));
        return kvo_test::CellTexts(print);
    }

    // The report starts from a changed method, so a row that printed a default would be noticed:
    // the set point is 42.5 here, not 30.
    CHeliq_ThermostatMethod m_Method = HeliqChangedMethod();
    HeliqFakePrintConfigs m_Configs;
    CPrintInfo m_Info;
};

TEST_F(HeliqMethodPrintTest, FromFirmware221TheInputsAndOutputsComeBeforeSoundAndLog) {
    auto print = MakePrint();
    const HeliqPrintTable expected = {
        {L"Column Oven Method - Oven (SN:H-77)"},
        {L"Set Temperature", L": 42.5 \u00b0C", L"Eq. Temp. Tolerance", L": 0.7 \u00b0C"},
        {L"Heating State", L": Turn Off", L"Leakage Use", L": Off"},
        {L"Remote Keylock", L": Unlocked", L"Brightness", L": 7 (87.5%)"},
        {L"Dig. Input 1 Mode", L": Heat (Cool)", L"Dig. Input 2 Mode", L": Safety Stop"},
        {L"Analog Input 1 Mode", L": Temp. Control", L"Dig. Output 1 Mode", L": DIn2"},
        {L"Sound Settings", L": Keyboard+Warnings", L"Log Level", L": Detail"},
    };
    EXPECT_EQ(Prepared(*print), expected);
}

TEST_F(HeliqMethodPrintTest, BeforeFirmware221OrWithoutReadOnlyRecordSoundAndLogAreRowFour) {
    const struct {
        const char* name;
        LONG firmware;
        bool hasRO;
    } cases[] = {{"firmware 2.20", 220, true}, {"no read-only configuration", 315, false}};
    for (const auto& c : cases) {
        m_Configs.m_RO.m_Limits.firmware = c.firmware;
        m_Configs.m_bHasRO = c.hasRO;
        auto print = MakePrint();
        const HeliqPrintTable t = Prepared(*print);
        // Five rows are the heading and four rows of settings, so sound and log, last in both
        // layouts, move from index 6 to index 4.
        ASSERT_EQ(t.size(), 5u) << c.name;
        EXPECT_EQ(t[4], (kvo_test::PrintRow{L"Sound Settings", L": Keyboard+Warnings", L"Log Level", L": Detail"}))
            << c.name;
    }
}

TEST_F(HeliqMethodPrintTest, TemperaturesInTheUsersUnitAndSoundWithoutFlags) {
    m_Configs.m_RW.SetUnit(CTemperature::tu_F);
    m_Method.m_nBeepMask = 0;
    auto print = MakePrint();
    const HeliqPrintTable t = Prepared(*print);
    ASSERT_EQ(t.size(), 7u);
    // The set point is converted as a point: 42.5 * 1.8 + 32 = 108.5. The tolerance is only
    // scaled: 0.7 * 1.8 = 1.26.
    EXPECT_EQ(t[1][1], L": 108.5 \u00b0F");
    EXPECT_EQ(t[1][3], L": 1.26 \u00b0F") << "a difference, not 33.26";
    EXPECT_EQ(t[6][1], L": ---");
}

TEST_F(HeliqMethodPrintTest, LabelWidthAndRowHeights) {
    for (int fontHeight : {-10, 10}) {
        auto print = MakePrint(fontHeight);
        Prepared(*print);
        const CPrintGrid* grid = print->GetTable();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->GetFormatCount(), 3);
        // In a LOGFONT a negative height is the character height and a positive one the cell
        // height, which already includes the internal leading. The same 10 therefore gives rows of
        // 16 or of 12, the heading row included.
        const int height = fontHeight < 0 ? 16 : 12;
        for (int r = 0; r < grid->GetRowCount(); ++r) EXPECT_EQ(grid->GetRow(r)->m_nHeight, height) << r;
        // Row 1 is the first with label cells; the heading has a single cell. Labels are in
        // columns 0 and 2 and share one width.
        EXPECT_EQ(grid->GetRow(1)->GetCellPtr(0)->m_nWidth, 120);
        EXPECT_EQ(grid->GetRow(1)->GetCellPtr(2)->m_nWidth, 120);
    }
}

TEST_F(HeliqMethodPrintTest, RefusesWithoutWhatItPrints) {
    const struct {
        const char* name;
        // Each case removes one thing through this function. The method pointer is passed by
        // reference so that a case can set it to null.
        void (*take)(HeliqFakePrintConfigs&, const CHeliq_ThermostatMethod*&);
        const wchar_t* report;  // empty: refused silently
    } cases[] = {
        {"no thermostat record", [](HeliqFakePrintConfigs& c, const CHeliq_ThermostatMethod*&) { c.m_bHasRW = false; },
         L"pSC"},
        {"no device record",
         [](HeliqFakePrintConfigs& c, const CHeliq_ThermostatMethod*&) { c.m_bHasDeviceRW = false; }, L"pRW"},
        {"no method", [](HeliqFakePrintConfigs&, const CHeliq_ThermostatMethod*& m) { m = nullptr; }, L""},
    };
    for (const auto& c : cases) {
        // The configurations are made anew for each case, so a record taken away in one is back in
        // the next.
        HeliqFakePrintConfigs configs;
        const CHeliq_ThermostatMethod* method = &m_Method;
        c.take(configs, method);
        CHeliq_ThermostatPrint print;
        print.SetPrintValue(0);
        print.SetSource(method, &configs);
        // The capture starts after the print is set up, so it holds only what PreparePrinting
        // reports.
        kvo::base::AssertCapture capture;
        EXPECT_FALSE(print.PreparePrinting(&m_Info)) << c.name;
        // A refused preparation must leave no table behind.
        EXPECT_EQ(print.GetTable(), nullptr) << c.name;
        const auto reports = capture.reports();
        if (std::wstring(c.report).empty()) {
            EXPECT_TRUE(reports.empty()) << c.name;
        } else {
            ASSERT_EQ(reports.size(), 1u) << c.name;
            EXPECT_EQ(reports[0].expression, c.report) << c.name;
        }
    }
}

TEST_F(HeliqMethodPrintTest, ASecondPreparationWhileATableIsThereIsReported) {
    auto print = MakePrint();
    Prepared(*print);
    kvo::base::AssertCapture capture;
    // The print still holds the table from the first preparation. The second is turned down with
    // one report instead of replacing it.
    EXPECT_FALSE(print->PreparePrinting(&m_Info));
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"m_pPTable == 0");
}

}  // namespace
