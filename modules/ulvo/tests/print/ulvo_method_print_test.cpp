// The Ulvo method report of a known method: the cell texts of each format's
// rows with and without a wavelength program, the choice and fan texts, the
// row heights, and the refusals of a print that lacks what it prints.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Device.h"
#include "UlvoCommonDetectorMethod.h"
#include "UlvoROConfig.h"
#include "UlvoRWConfig.h"
#include "Ulvo_DetectorPoolMethod.h"
#include "Ulvo_DetectorPrint.h"
#include "Units.h"
#include "kvo/base/assert.h"
#include "print_table_texts.h"

namespace {

using UlvoPrintRow = kvo_test::PrintRow;
using UlvoPrintTable = kvo_test::PrintTable;

// A device with just what the report's title needs: the detector name from the RW configuration
// and the serial number from the RO configuration, which give "UV (SN:U-77)".
class UlvoPrintDevice : public CIndivisibleDevice {
public:
    UlvoPrintDevice() {
        auto* rw = new CUlvoRWConfig;
        rw->SetDefault();
        rw->m_Ulvo_DetectorConfig[0].m_strName = L"UV";
        SetRWConfig(rw);
        auto* ro = new CUlvoROConfig;
        ro->SetDefault();
        ro->SetSerialNumber(L"U-77");
        SetROConfig(ro);
    }
    CUlvoRWConfig* RW() { return dynamic_cast<CUlvoRWConfig*>(GetRWConfig()); }
};

// Tests change the method through Common and Specific, make a print and compare the texts of its
// prepared table. The print is given the addresses of the pool and the device, so both must
// outlive it; as fixture members they do.
class UlvoMethodPrintTest : public ::testing::Test {
protected:
    UlvoMethodPrintTest() {
        m_Info.m_rectDraw = CRect(100, 100, 4800, 6800);
        Common().SetDefault();
        Specific().SetDefault();
    }

    // The sign of the font height matters: the row height tests use -10 and 12, and each sign has
    // its own factor.
    std::unique_ptr<CUlvo_DetectorPrint> MakePrint(int fontHeight = -10) {
        auto print = std::make_unique<CUlvo_DetectorPrint>();
        EXPECT_TRUE(print->SetPrintValue(0));
        print->SetPrintSource(&m_Pool, &m_Device);
        LOGFONT font{};
        font.lfHeight = fontHeight;
        wcscpy(font.lfFaceName, L"DejaVu Sans");
        EXPECT_TRUE(print->SetPrintFont(0, &font));
        return print;
    }
    // Works once for each print object, since preparing is refused while a table exists. A test
    // that needs a second report makes a new print.
    UlvoPrintTable Prepared(CUlvo_DetectorPrint& print) {
        EXPECT_TRUE(print.PreparePrinting(&m_Info));
        return kvo_test::CellTexts(print);
    }
    // The value that follows `label` in its settings row.
    static std::wstring ValueOf(const UlvoPrintTable& table, const std::wstring& label) {
        for (const UlvoPrintRow& row : table)
            for (std::size_t i = 0; i + 1 < row.size(); ++i)
                if (row[i] == label) return row[i + 1];
        return L"<no " + label + L">";
    }

    // The cast is unchecked and the pointer is dereferenced at once, so the pool must hold a
    // common part of exactly this kind. The same goes for Specific below.
    CUlvoCommonDetectorMethod& Common() { return *static_cast<CUlvoCommonDetectorMethod*>(m_Pool.GetCommon()); }
    CUlvo_DetectorSpecificMethod& Specific() {
        return *static_cast<CUlvo_DetectorSpecificMethod*>(m_Pool.GetSpecific());
    }

    UlvoPrintDevice m_Device;
    CUlvo_DetectorPoolMethod m_Pool;
    CPrintInfo m_Info;
};

TEST_F(UlvoMethodPrintTest, MethodWithoutProgramEndsWithTheSoundRow) {
    // Most of these values are positions in lists of texts, so each is set explicitly instead of
    // relying on the defaults. For example, analog range 2 prints as 3V and brightness 3 as "4
    // (50%)".
    Common().m_dRate = 5;
    Common().m_dTimeConst = 0.5;
    Common().m_nPriLamp = 1;
    Common().m_nSecLamp = 2;
    Common().m_nNegativeRange = 1;
    Common().m_nARange = 2;
    Common().m_nARatio = 6;
    Common().m_nAOffset = 125;
    Common().m_nLeakMode = 1;
    Common().m_nKeyLock = 0;
    Common().m_bStartAutozero = true;
    Common().m_nLampsPreheatTime = 300;
    Common().m_nLampUse = 0;
    Common().m_nLampsTurnMode = 1;
    Common().m_nOptFilterUse = 2;
    Common().m_nFanMode = 0;
    Common().m_nBrightness = 3;
    Common().m_nAbsUnits = 1;
    Common().m_nAbsPrecision = 2;
    Common().m_nDOutCfg = 4;
    Common().m_nThresholdA = -50;
    Common().m_nThresholdB = 1500;
    Common().m_nDIn1Cfg = 1;
    Common().m_nDIn2Cfg = 0;
    Common().m_bWlChgAutozero = true;
    // Bits 0 and 2 are set, which print as Keyboard+Warnings. Errors and Operations belong to the
    // bits left out.
    Common().m_nBeepMask = 0x05;
    // With an empty program the report has no program table and stops after the sound row.
    Common().m_WLTable.SetCount(0);
    // The fixed wavelength comes from the specific part of the method; the other settings here
    // belong to the common part.
    Specific().m_dWavelength = 280;
    auto print = MakePrint();
    const UlvoPrintTable t = Prepared(*print);
    // A title, nine rows of three label and value pairs, and the sound row: 11 rows in all. Values
    // carry their leading colon in the cell text. With the fan off, its third pair keeps its place
    // with an empty label and dashes.
    const UlvoPrintTable expected = {
        {L"Ulvo Method - UV (SN:U-77)"},
        {L"Wavelength", L": 280 nm", L"Sampling Rate", L": 5 Hz", L"Time Constant", L": 0.50 s"},
        {L"Deuterium Lamp", L": Turn On", L"Tungsten Lamp", L": Turn Off", L"Negative Range", L": Higher (-0.8AU)"},
        {L"Analog Ouput Range", L": 3V", L"Analog Output Ratio", L": ---", L"Analog Output Offset", L": 125 mV"},
        {L"Leakage Use", L": As warning", L"Remote Keylock", L": Locked", L"Autozero at Start-up", L": Yes"},
        {L"Lamp Preheat Time", L": 300 s", L"Lamp Use", L": D2", L"Lamp Turn Mode", L": On"},
        {L"Optical Filter", L": White", L"Fan Mode", L": Off", L"", L": ---"},
        {L"Brightness", L": 4 (50%)", L"ABS Unit", L": mAU", L"ABS Precision", L": 1.23457"},
        {L"Dig. Output 1 Mode", L": On >ThA & <ThB", L"Threshold A", L": -50 mAU", L"Threshold B", L": 1500 mAU"},
        {L"Dig. Input 1 Mode", L": Make Autozero", L"Dig. Input 2 Mode", L": None", L"Autozero at WL. change", L": No"},
        {L"Sound Settings", L": Keyboard+Warnings"},
    };
    EXPECT_EQ(t, expected);

    const CPrintGrid* grid = print->GetTable();
    // Format 0 is used by the settings cells, format 1 (italic, centred) by the titles and format
    // 2 (with a border) by the program table.
    ASSERT_EQ(grid->GetFormatCount(), 3);
    CPrintGridFormat f;
    ASSERT_TRUE(grid->GetFormat(1, f));
    EXPECT_EQ(f.m_nStyle, unsigned(CPrintGridFormat::STYLE_ITALIC));
    EXPECT_EQ(f.m_nAlignment, int(CPrintGridFormat::ALIGN_CENTER));
    ASSERT_TRUE(grid->GetFormat(2, f));
    EXPECT_EQ(f.m_nBorder, 1);
    EXPECT_EQ(grid->GetRow(0)->GetCellPtr(0)->m_nFormat, 1);
    EXPECT_EQ(grid->GetRow(0)->GetCellPtr(0)->m_nWidth, -1);
    // Rows 1 to 10 are the settings below the title. Labels have a fixed width of 120, while the
    // value cells carry -1.
    for (int r = 1; r <= 10; ++r) {
        EXPECT_EQ(grid->GetRow(r)->m_nHeight, 16) << "font -10 gives rows 10 x 8 / 5 high; row " << r;
        EXPECT_EQ(grid->GetRow(r)->GetCellPtr(0)->m_nWidth, 120) << r;
        EXPECT_EQ(grid->GetRow(r)->GetCellPtr(1)->m_nWidth, -1) << r;
        EXPECT_EQ(grid->GetRow(r)->GetCellPtr(1)->m_nFormat, 0) << r;
    }
}

TEST_F(UlvoMethodPrintTest, ProgramFollowsAsAFramedTable) {
    CWLTable& table = Common().m_WLTable;
    table.SetCount(3);
    const double rows[3][2] = {{0.0, 254}, {1.5, 280}, {3.25, 254}};
    for (int i = 0; i < 3; ++i) {
        table.GetRow(i).m_dTime = rows[i][0];
        table.GetRow(i).m_dWavelength = rows[i][1];
    }
    // A positive font height this time, to reach the other row height rule.
    auto print = MakePrint(12);
    const UlvoPrintTable t = Prepared(*print);
    // The 11 rows of the plain report, then an empty row, the program's title, its column heads
    // and three program rows.
    ASSERT_EQ(t.size(), 17u);
    EXPECT_EQ(t[11], UlvoPrintRow{L""});
    // The empty cells at both ends stand beside the table and take no border format.
    EXPECT_EQ(t[12], (UlvoPrintRow{L"", L"Wavelength Program - UV (SN:U-77)", L""}));
    EXPECT_EQ(t[13], (UlvoPrintRow{L"", L"Time [min]", L"Wavelength [nm]", L""}));
    EXPECT_EQ(t[14], (UlvoPrintRow{L"", L"0.00", L"254", L""}));
    EXPECT_EQ(t[15], (UlvoPrintRow{L"", L"1.50", L"280", L""}));
    EXPECT_EQ(t[16], (UlvoPrintRow{L"", L"3.25", L"254", L""}));

    const CPrintGrid* grid = print->GetTable();
    // 12 x 6 / 5 is 14.4, cut to 14.
    EXPECT_EQ(grid->GetRow(1)->m_nHeight, 14) << "font 12 gives rows 12 x 6 / 5 high";
    EXPECT_EQ(grid->GetRow(11)->m_nHeight, 10);
    EXPECT_EQ(grid->GetRow(11)->GetCellPtr(0)->m_nWidth, 0);
    const CPrintGridRow* title = grid->GetRow(12);
    EXPECT_EQ(title->GetCellPtr(0)->m_nWidth, -1);
    // The title spans the two columns below it: 2 x 130 is 260.
    EXPECT_EQ(title->GetCellPtr(1)->m_nWidth, 260);
    EXPECT_EQ(title->GetCellPtr(1)->m_nFormat, 1);
    // Row 13 holds the column heads and rows 14 to 16 the program. All of them are framed alike,
    // in the two inner cells only.
    for (int r = 13; r <= 16; ++r) {
        EXPECT_EQ(grid->GetRow(r)->m_nHeight, 14) << r;
        for (int c : {1, 2}) {
            EXPECT_EQ(grid->GetRow(r)->GetCellPtr(c)->m_nWidth, 130) << r;
            EXPECT_EQ(grid->GetRow(r)->GetCellPtr(c)->m_nFormat, 2) << r;
        }
        EXPECT_EQ(grid->GetRow(r)->GetCellPtr(3)->m_nWidth, -1) << r;
    }
}

TEST_F(UlvoMethodPrintTest, FanSoundAndAutozeroTextsFollowTheMethod) {
    struct Case {
        const char* name;
        std::function<void(CUlvoCommonDetectorMethod&)> change;
        std::wstring label;
        std::wstring value;
    };
    // The fan mode decides which label is printed as well as the value, so each fan case looks for
    // its own label. Mask 0x10 sets none of the four sound bits and prints bare dashes, without
    // the usual colon. A choice of 9 lies past the end of its list and is printed as the number
    // itself.
    const Case cases[] = {
        {"fan voltage", [](auto& m) { m.m_nFanMode = 1; m.m_dFanVoltage = 12.25; }, L"Fan Voltage", L": 12.250 V"},
        {"fan speed", [](auto& m) { m.m_nFanMode = 2; m.m_nFanSpeed = 4000; }, L"Fan Speed", L": 4000 RPM"},
        {"fan temperature", [](auto& m) { m.m_nFanMode = 3; m.m_dIlluminatorTemper = 42.5; }, L"Illum. Temperature",
         L": 42.5 \u00b0C"},
        {"no sound bit", [](auto& m) { m.m_nBeepMask = 0x10; }, L"Sound Settings", L"---"},
        {"all sound bits", [](auto& m) { m.m_nBeepMask = 15; }, L"Sound Settings",
         L": Keyboard+Errors+Warnings+Operations"},
        {"autozero at WL change", [](auto& m) { m.m_bWlChgAutozero = false; }, L"Autozero at WL. change", L": Yes"},
        {"choice beyond its list", [](auto& m) { m.m_nOptFilterUse = 9; }, L"Optical Filter", L": 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the change of the case before, so that each case differs from the defaults only
        // by its own.
        Common().SetDefault();
        c.change(Common());
        auto print = MakePrint();
        EXPECT_EQ(ValueOf(Prepared(*print), c.label), c.value);
    }
}

TEST_F(UlvoMethodPrintTest, TemperatureIsPrintedInTheDetectorsUnit) {
    Common().m_nFanMode = 3;
    Common().m_dIlluminatorTemper = 40;
    // The unit is a user setting of the first detector in the device's RW configuration, not part
    // of the method.
    m_Device.RW()->m_Ulvo_DetectorConfig[0].m_Units.m_nUnits[CUserUnits::TEMPERATURE] = CTemperature::tu_F;
    auto print = MakePrint();
    // The method holds the temperature in degrees Celsius: 40 x 9 / 5 + 32 is 104. The unit's text
    // comes from the library function, so the test does not fix its spelling.
    EXPECT_EQ(ValueOf(Prepared(*print), L"Illum. Temperature"),
              L": 104 " + std::wstring(KvoTemperatureUnitText(CTemperature::tu_F).GetString()));
}

TEST_F(UlvoMethodPrintTest, MissingPartsAreRefusedAndReported) {
    // Collects the assertion reports so that the test can read them back.
    kvo::base::AssertCapture capture;
    auto print = MakePrint();
    ASSERT_TRUE(print->PreparePrinting(&m_Info));
    // The second call finds the table of the first and is refused; the last report must name that
    // condition.
    EXPECT_FALSE(print->PreparePrinting(&m_Info)) << "a table still there";
    ASSERT_FALSE(capture.reports().empty());
    EXPECT_EQ(capture.reports().back().expression, L"m_pPTable == 0");
    EXPECT_EQ(capture.reports().back().source, L"Ulvo_Detector\\CUlvo_DetectorPrint");
    // As with the expression, the exact line is expected, so moving the assertion within its
    // source changes this number.
    EXPECT_EQ(capture.reports().back().line, 102);

    auto noMethod = std::make_unique<CUlvo_DetectorPrint>();
    // Without a method there is nothing to print: preparing fails and leaves no table behind.
    noMethod->SetPrintSource(nullptr, &m_Device);
    EXPECT_FALSE(noMethod->PreparePrinting(&m_Info));
    EXPECT_EQ(noMethod->GetTable(), nullptr);

    UlvoPrintDevice bare;
    // A missing RO configuration is no reason to refuse. The report is still built and the serial
    // number in its title stays empty.
    bare.SetROConfig(nullptr);
    auto noSerial = std::make_unique<CUlvo_DetectorPrint>();
    noSerial->SetPrintSource(&m_Pool, &bare);
    // This print was given no font, and its table is built all the same. Using at() makes an empty
    // table fail the test by an exception instead of reading past its end.
    EXPECT_EQ(Prepared(*noSerial).at(0), UlvoPrintRow{L"Ulvo Method - UV (SN:)"});
}

}  // namespace
