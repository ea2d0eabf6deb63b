// The Qor method reports of a known method: the texts of the report tables
// against the method's values and their labels, the rows the older
// instruments leave out, the refusals of a print that lacks what it prints,
// and the print cycle on the page printer (pages written and inked, last
// page and end offset consistent).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QorCommonDetectorMethod.h"
#include "QorDevice.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "Qor_DetectorPrint.h"
#include "Qor_PDADetectorPrint.h"
#include "kvo/base/assert.h"
#include "page_printer.h"
#include "print_table_texts.h"
#include "qor_link_module.h"

namespace {

namespace fs = std::filesystem;
using QorPrintRow = kvo_test::PrintRow;
using QorPrintTable = kvo_test::PrintTable;

// The value that follows `label` in its settings row.
std::wstring QorValueOf(const QorPrintTable& table, const std::wstring& label) {
    // Scans row by row and returns the first match. The bound i + 1 < row.size() means that a
    // label in the last cell never matches and an empty row is skipped. For the row "Sample Rate",
    // ": 10 Hz" the label sits at cell 0, so cell 1 is returned with its leading colon.
    for (const QorPrintRow& row : table)
        for (std::size_t i = 0; i + 1 < row.size(); ++i)
            if (row[i] == label) return row[i + 1];
    // A missing label yields a readable marker instead of an exception, so the comparison in the
    // test fails and names the label that was not found.
    return L"<no " + label + L">";
}

// A method as a pool hands it to a print: its own common part.
class QorPrintPool : public CBasePoolMethod {
public:
    // The defaults are loaded here, so a test that changes one setting can rely on the others.
    QorPrintPool() : CBasePoolMethod(FALSE) { m_Common.SetDefault(); }
    bool AttachToDevice(int, CSubDevice*) override { return true; }
    // With m_bHasCommon cleared this returns null, which is how the tests provoke the refusal
    // reported as "pC".
    CCommonMethod* GetCommon() const override { return m_bHasCommon ? &m_Common : nullptr; }
    CSpecificMethod* GetSpecific() const override { return nullptr; }
    LPCTSTR GetClassName() const override { return L"QorPrintPool"; }

    // Mutable because GetCommon is const but has to hand out a non-const pointer to it. Tests also
    // edit this object directly.
    mutable CQorCommonDetectorMethod m_Common;
    bool m_bHasCommon = true;
};

// A device with both configurations (the read-only one of a series-18
// instrument), or with the user configuration alone.
class QorPrintDevice : public CQorDevice {
public:
    // With readOnly false no CQorROConfig is ever set. The detector report refuses such a device,
    // while the PDA report prints it with an empty serial number.
    explicit QorPrintDevice(bool readOnly) {
        auto* rw = new CQorRWConfig;
        rw->SetDefault();
        // The configuration is filled before it is handed over. This class keeps no pointer of its
        // own and deletes nothing; later access goes through RW() and RO().
        SetRWConfig(rw);
        if (readOnly) {
            auto* ro = new CQorROConfig;
            ro->SetDefault();
            // The names decide how long the detector report is: with these it has 22 rows, with
            // "Qor2" and "UV2" only 11. Changing them here would change the row indices the tests
            // below count on.
            ro->SetNames(L"Qor18DAD800", L"DAD800", L"");
            // Appears in the report titles as "(SN:QR-0815)".
            ro->SetSerialNumber(L"QR-0815");
            SetROConfig(ro);
        }
    }
    CQorRWConfig* RW() { return dynamic_cast<CQorRWConfig*>(GetRWConfig()); }
    // Gives null on a device built with readOnly false, so only dereference it on one built with
    // true, such as m_Device.
    CQorROConfig* RO() { return dynamic_cast<CQorROConfig*>(GetROConfig()); }
};

// Shared ground for the report tests: one device with both configurations, one pool with a default
// method, and helpers that build and prepare a print. GoogleTest creates a new fixture object for
// each test, so edits to the method or the device do not carry over from one test to the next.
class QorMethodPrintTest : public ::testing::Test {
protected:
    // A page area of 4700 by 6700 units for the tests that only build tables. QorMethodPrinterTest
    // replaces it with the page of its printer.
    void SetUp() override { m_Info.m_rectDraw = CRect(100, 100, 4800, 6800); }

    // A print of `Print` for subdevice `index` over `method`, with a 12-unit
    // font unless the test says otherwise.
    template <class Print>
    std::unique_ptr<Print> MakePrint(CBasePoolMethod* method, int index = 0, int fontHeight = -12,
                                     CDevice* device = nullptr) {
        // Makes the module's state current until the end of the scope, so that string resources
        // are looked up in the module and not in the test program.
        AFX_MANAGE_STATE(m_Module.State());
        auto print = std::make_unique<Print>();
        // EXPECT and not ASSERT, because ASSERT macros return without a value and so cannot be
        // used in a function that returns one. The index is only stored as a choice here: 4 is
        // accepted too, and the refusal comes when the print is prepared.
        EXPECT_TRUE(print->SetPrintValue(index));
        // Without a device argument the print uses the fixture's own. A null method is passed on
        // as it is, which the refusal test depends on.
        print->SetPrintSource(method, device ? device : &m_Device);
        // A height of 0 leaves the print without a call to SetPrintFont. A negative height is the
        // LOGFONT way of giving the character height instead of the cell height.
        if (fontHeight != 0) {
            LOGFONT font{};
            font.lfHeight = fontHeight;
            wcscpy(font.lfFaceName, L"DejaVu Sans");
            EXPECT_TRUE(print->SetPrintFont(0, &font));
        }
        return print;
    }

    // Prepares the print and returns the texts of its cells. Call it once per print: a second
    // preparation is refused, so a test that changes a setting and wants to see the effect needs a
    // new print from MakePrint.
    QorPrintTable Prepared(CQorPrint& print) {
        AFX_MANAGE_STATE(m_Module.State());
        EXPECT_TRUE(print.PreparePrinting(&m_Info));
        return kvo_test::CellTexts(print);
    }

    // The same object that GetCommon hands to the print, so edits made before the preparation show
    // in the report.
    CQorCommonDetectorMethod& Common() { return m_Pool.m_Common; }

    // Declared first, so it is constructed before the device and the pool and destroyed after
    // them.
    qor_test::LinkModule m_Module;  // the reports' texts come from the module's string table
    QorPrintDevice m_Device{true};
    QorPrintPool m_Pool;
    CPrintInfo m_Info;
};

// Pins the complete table for the default method, row by row, and then the formats, widths and
// heights behind it. The row indices found here are the reference for the shorter tables in the
// other tests.
TEST_F(QorMethodPrintTest, DetectorReportOfTheDefaultMethod) {
    auto print = MakePrint<CQor_DetectorPrint>(&m_Pool);
    const QorPrintTable t = Prepared(*print);
    // Title, spacer, channel heading, four channels, spacer, three general settings rows, five
    // instrument rows, spacer, analog heading and four outputs, which makes 22 rows.
    ASSERT_EQ(t.size(), 1u + 1 + 1 + 4 + 1 + 3 + 5 + 1 + 1 + 4);
    EXPECT_EQ(t[0], QorPrintRow{L"Qor Method - Detector A (SN:QR-0815)"});
    EXPECT_EQ(t[1], QorPrintRow{L""}) << "a spacer";
    EXPECT_EQ(t[2], (QorPrintRow{L"", L"Channel", L"Wavelength", L""}));
    const wchar_t* wavelengths[] = {L"230 nm", L"254 nm", L"298 nm", L"380 nm"};
    // Channel letters are counted up from A, so i = 2 expects "C" with 298 nm in row 5.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t[3 + i], (QorPrintRow{L"", std::wstring(1, wchar_t(L'A' + i)), wavelengths[i], L""})) << i;
    EXPECT_EQ(t[7], QorPrintRow{L""});
    EXPECT_EQ(t[8], (QorPrintRow{L"Sample Rate", L": 10 Hz", L"Time Constant", L": 1 s", L"Band Width", L": 8 nm"}));
    EXPECT_EQ(t[9], (QorPrintRow{L"Lamp State", L": Keep State", L"Lamp Turn Mode", L": Disabled",
                                 L"Autozero at Start-up", L": No"}));
    // The last four cells stay empty for this function. With m_nDFunc set to 6 the first two of
    // them hold the A/B threshold.
    EXPECT_EQ(t[10], (QorPrintRow{L"D-Channel Function", L": D", L"", L"", L"", L""}));
    EXPECT_EQ(t[11], (QorPrintRow{L"Leakage Use", L": As warning", L"Dig. Input 1 Mode", L": None",
                                  L"Dig. Input 2 Mode", L": None"}));
    EXPECT_EQ(t[12], (QorPrintRow{L"Negative Range", L": Normal (-0.1AU)", L"Dig. Output 1 Mode",
                                  L": Remote (On/Off)", L"Dig. Output 2 Mode", L": Remote (On/Off)"}));
    EXPECT_EQ(t[13], (QorPrintRow{L"Threshold S1", L": 1000 mAU", L"Threshold S2", L": 2000 mAU", L"", L""}));
    // The brightness text counts from one in steps of 12.5%, so "4 (50%)" belongs to the stored
    // index 3.
    EXPECT_EQ(t[14], (QorPrintRow{L"Remote Keylock", L": Allow AUTOZERO", L"Display Selection", L": A",
                                  L"Brightness", L": 4 (50%)"}));
    // This row has only two cells, unlike the six of the settings rows above it.
    EXPECT_EQ(t[15], (QorPrintRow{L"Sound Settings", L": Errors+Warnings+Operations"}));
    EXPECT_EQ(t[16], QorPrintRow{L""});
    EXPECT_EQ(t[17], (QorPrintRow{L"", L"Channel", L"Ratio", L"Offset [mV]", L""}));
    // An analog output that is not given a ratio still gets its row, with dashes for the ratio and
    // 0 for the offset.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(t[18 + k], (QorPrintRow{L"", std::wstring(1, wchar_t(L'A' + k)), L"---", L"0", L""})) << k;

    // The layout: the title a centred italic share, heading cells framed,
    // text rows 12 x 8 / 5 high, spacers 10; labels 120 wide, values a share.
    const CPrintGrid* grid = print->GetTable();
    ASSERT_EQ(grid->GetFormatCount(), 3);
    CPrintGridFormat f;
    ASSERT_TRUE(grid->GetFormat(1, f));
    EXPECT_EQ(f.m_nStyle, unsigned(CPrintGridFormat::STYLE_ITALIC));
    EXPECT_EQ(f.m_nAlignment, int(CPrintGridFormat::ALIGN_CENTER));
    // The format keeps the sign of the font height, while the row heights below are computed from
    // its magnitude.
    EXPECT_EQ(f.m_nHeight, -12);
    EXPECT_STREQ(f.m_szFace, L"DejaVu Sans");
    ASSERT_TRUE(grid->GetFormat(2, f));
    EXPECT_EQ(f.m_nBorder, 1);
    EXPECT_EQ(grid->GetRow(0)->GetCellPtr(0)->m_nFormat, 1);
    // A width of -1 marks a cell that takes a share of the free width instead of a fixed one.
    EXPECT_EQ(grid->GetRow(0)->GetCellPtr(0)->m_nWidth, -1);
    // 12 * 8 / 5 is 19.2, cut to 19 by integer arithmetic.
    EXPECT_EQ(grid->GetRow(0)->m_nHeight, 19);
    EXPECT_EQ(grid->GetRow(1)->m_nHeight, 10);
    EXPECT_EQ(grid->GetRow(3)->GetCellPtr(1)->m_nWidth, 120);
    EXPECT_EQ(grid->GetRow(3)->GetCellPtr(2)->m_nWidth, 120);
    EXPECT_EQ(grid->GetRow(3)->GetCellPtr(2)->m_nFormat, 2);
    EXPECT_EQ(grid->GetRow(8)->GetCellPtr(0)->m_nWidth, 120);
    EXPECT_EQ(grid->GetRow(8)->GetCellPtr(1)->m_nWidth, -1);
    EXPECT_EQ(grid->GetRow(18)->GetCellPtr(1)->m_nWidth, 60);
    EXPECT_EQ(grid->GetRow(18)->GetCellPtr(2)->m_nWidth, 100);
    EXPECT_EQ(grid->GetRow(18)->GetCellPtr(3)->m_nFormat, 2);
}

// Changes one setting at a time and looks only at the value next to its label, so these cases do
// not depend on row positions.
TEST_F(QorMethodPrintTest, DetectorSettingsFollowTheMethod) {
    struct Case {
        const char* name;
        // Applied to a method that has just been reset to its defaults.
        std::function<void(CQorCommonDetectorMethod&)> change;
        std::wstring label;
        // Compared exactly, including the colon and the blank that start every value cell.
        std::wstring value;
    };
    const Case cases[] = {
        {"rate", [](auto& m) { m.m_dRate = 2.0; }, L"Sample Rate", L": 2 Hz"},
        {"time constant 0.1 s", [](auto& m) { m.m_nTimeConstIdx = 8; }, L"Time Constant", L": 0.1 s"},
        {"band width", [](auto& m) { m.m_nBandWidth = 16; }, L"Band Width", L": 16 nm"},
        {"lamp on", [](auto& m) { m.m_nLampState = 1; }, L"Lamp State", L": Turn On"},
        {"lamp off", [](auto& m) { m.m_nLampState = 2; }, L"Lamp State", L": Turn Off"},
        {"lamp mode", [](auto& m) { m.m_bAutoLampMode = true; }, L"Lamp Turn Mode", L": Enabled"},
        {"autozero", [](auto& m) { m.m_bStartAutozero = true; }, L"Autozero at Start-up", L": Yes"},
        {"D function", [](auto& m) { m.m_nDFunc = 4; }, L"D-Channel Function", L": (A\u2212B)/2"},
        {"A/B threshold", [](auto& m) { m.m_nDFunc = 6; }, L"A/B-Threshold", L": 1.00 mAU"},
        {"A/B threshold, two decimals", [](auto& m) {
             // The threshold cells are filled only for a function that uses them, so function 6
             // has to be selected as well. The value 999.5 is printed with two decimals as
             // "999.50".
             m.m_nDFunc = 6;
             m.m_dDThreshold = 999.5;
         },
         L"A/B-Threshold", L": 999.50 mAU"},
        {"leak as flag", [](auto& m) { m.m_nLeakMode = 1; }, L"Leakage Use", L": As flag"},
        {"leak as error", [](auto& m) { m.m_nLeakMode = 3; }, L"Leakage Use", L": As error"},
        {"input 2", [](auto& m) { m.m_nDInCfg[1] = 3; }, L"Dig. Input 2 Mode", L": Lamp Off"},
        {"output 1", [](auto& m) { m.m_nDOutCfg[0] = 9; }, L"Dig. Output 1 Mode", L": On when fatal error"},
        {"output 2", [](auto& m) { m.m_nDOutCfg[1] = 4; }, L"Dig. Output 2 Mode", L": On in (S1..S2)"},
        {"negative range", [](auto& m) { m.m_nNegativeRange = 2; }, L"Negative Range", L": Higher (-0.7AU)"},
        {"threshold S2", [](auto& m) { m.m_nDOThresh[1] = -100; }, L"Threshold S2", L": -100 mAU"},
        {"keylock", [](auto& m) { m.m_nRemoteKeyLock = 2; }, L"Remote Keylock", L": Unlocked"},
        {"display all", [](auto& m) { m.m_nChanSel = 4; }, L"Display Selection", L": ABCD"},
        // The stored index itself names the brightness.
        {"brightness 0", [](auto& m) { m.m_nBrightness = 0; }, L"Brightness", L": 1 (12.5%)"},
        {"brightness 7", [](auto& m) { m.m_nBrightness = 7; }, L"Brightness", L": 8 (100%)"},
        {"no sound", [](auto& m) { m.m_nBeepMask = 0; }, L"Sound Settings", L": ---"},
        {"keyboard and state", [](auto& m) { m.m_nBeepMask = 0x11; }, L"Sound Settings", L": Keyboard+State change"},
        {"unknown bits", [](auto& m) { m.m_nBeepMask = 0x24; }, L"Sound Settings", L": Warnings"},
        // A method from elsewhere may hold what no list names: the number.
        {"time constant beyond the list", [](auto& m) { m.m_nTimeConstIdx = 9; }, L"Time Constant", L": 9"},
        {"negative lamp state", [](auto& m) { m.m_nLampState = -1; }, L"Lamp State", L": -1"},
        {"brightness beyond the list", [](auto& m) { m.m_nBrightness = 8; }, L"Brightness", L": 8"},
    };
    for (const Case& c : cases) {
        // Without this reset the change of one case would still be in force in the next, for
        // example m_nDFunc = 6 from the threshold cases.
        m_Pool.m_Common.SetDefault();
        c.change(m_Pool.m_Common);
        auto print = MakePrint<CQor_DetectorPrint>(&m_Pool);
        EXPECT_EQ(QorValueOf(Prepared(*print), c.label), c.value) << c.name;
    }
}

// Shows that the wavelength rows follow the configured channel count up to four, and that ratio
// and offset land in the row of their own output.
TEST_F(QorMethodPrintTest, DetectorChannelRowsAndAnalogOutputs) {
    Common().m_nWavelength[1] = 600;
    // Ratio indices are looked up in a list of texts: 4 prints as "1 V/AU" and 6, used for output
    // D below, as "5 V/AU".
    Common().m_nARatio[0] = 4;
    Common().m_nAOffset[0] = -250;
    Common().m_nARatio[3] = 6;
    Common().m_nAOffset[3] = 1000;
    m_Device.RW()->m_nChannels = 6;  // more than the instrument has: still 4 rows
    auto print = MakePrint<CQor_DetectorPrint>(&m_Pool);
    QorPrintTable t = Prepared(*print);
    ASSERT_EQ(t.size(), 22u);
    EXPECT_EQ(t[4][2], L"600 nm");
    EXPECT_EQ(t[7], QorPrintRow{L""}) << "the spacer after channel D";
    EXPECT_EQ(t[18], (QorPrintRow{L"", L"A", L"1 V/AU", L"-250", L""}));
    EXPECT_EQ(t[21], (QorPrintRow{L"", L"D", L"5 V/AU", L"1000", L""}));

    m_Device.RW()->m_nChannels = 2;
    // A new print is needed because the first one already has its table.
    auto two = MakePrint<CQor_DetectorPrint>(&m_Pool);
    t = Prepared(*two);
    // Only two wavelength rows are gone, 22 - 2 = 20. The four analog output rows do not depend on
    // the channel count.
    EXPECT_EQ(t.size(), 20u);
    EXPECT_EQ(t[4][1], L"B");
    EXPECT_EQ(t[5], QorPrintRow{L""});
    // The settings move up from row 8 to row 6 behind the two remaining channels and their spacer.
    EXPECT_EQ(t[6][0], L"Sample Rate");
}

// The read-only configuration's names choose between the short and the full report. The short one
// has 1 + 1 + 1 + 4 + 1 + 3 = 11 rows.
TEST_F(QorMethodPrintTest, OlderInstrumentsEndAfterTheDChannelRow) {
    m_Device.RO()->SetNames(L"Qor2", L"UV2", L"");
    // Fills the threshold cells of the last row, which shows that the short report still prints
    // the A/B threshold.
    Common().m_nDFunc = 6;
    auto print = MakePrint<CQor_DetectorPrint>(&m_Pool, 1);
    const QorPrintTable t = Prepared(*print);
    ASSERT_EQ(t.size(), 11u) << "no instrument settings beyond the D channel, no analog outputs";
    EXPECT_EQ(t[0], QorPrintRow{L"Qor Method - Detector B (SN:QR-0815)"});
    EXPECT_EQ(t[10], (QorPrintRow{L"D-Channel Function", L": A/B", L"A/B-Threshold", L": 1.00 mAU", L"", L""}));

    // Either of these first names alone is enough for the full 22 rows. Function 6 is still set
    // here, but it fills cells and adds no row.
    for (const wchar_t* series18 : {L"Pimo", L"Zet18"}) {
        m_Device.RO()->SetNames(series18, L"", L"");
        auto again = MakePrint<CQor_DetectorPrint>(&m_Pool);
        EXPECT_EQ(Prepared(*again).size(), 22u) << series18;
    }
}

TEST_F(QorMethodPrintTest, TitleLineTakesTheStationsTitle) {
    auto print = MakePrint<CQor_DetectorPrint>(&m_Pool);
    // Text 10000 replaces the word "Qor" at the start of the title; the rest of the line is
    // unchanged.
    print->SetPrintText(10000, L"Gradient Run");
    EXPECT_EQ(Prepared(*print)[0], QorPrintRow{L"Gradient Run Method - Detector A (SN:QR-0815)"});

    auto empty = MakePrint<CQor_DetectorPrint>(&m_Pool);
    empty->SetPrintText(10000, L"");
    // Set after MakePrint and still found in the title, so the subdevice's name has to be taken
    // from the configuration during the preparation, not when the print is created.
    m_Device.RW()->m_Qor_DetectorConfig[0].m_strName = L"UV 254";
    EXPECT_EQ(Prepared(*empty)[0], QorPrintRow{L"Qor Method - UV 254 (SN:QR-0815)"}) << "an empty title is none";
}

// Separates two kinds of refusal: a missing method or a disabled print fails silently, while
// missing data or a second preparation also raises an assertion. The capture collects these, and
// the end of the test compares them in order.
TEST_F(QorMethodPrintTest, DetectorPreparationRefusesWhatItCannotPrint) {
    kvo::base::AssertCapture capture;
    // Needed because this test calls PreparePrinting directly and not through Prepared.
    AFX_MANAGE_STATE(m_Module.State());
    // Nothing to print from: no method, or printing switched off.
    auto noMethod = MakePrint<CQor_DetectorPrint>(nullptr);
    EXPECT_FALSE(noMethod->PreparePrinting(&m_Info));
    auto disabled = MakePrint<CQor_DetectorPrint>(&m_Pool);
    disabled->SetEnabled(false);
    EXPECT_FALSE(disabled->PreparePrinting(&m_Info));
    EXPECT_EQ(capture.count(), 0u) << "neither is a fault";

    // A channel the configuration has no record for.
    auto noRecord = MakePrint<CQor_DetectorPrint>(&m_Pool, 4);
    EXPECT_EQ(noRecord->GetSubDeviceRWConfig(), nullptr);
    EXPECT_FALSE(noRecord->PreparePrinting(&m_Info));
    // A device that was never identified.
    QorPrintDevice unread(false);
    auto noReadOnly = MakePrint<CQor_DetectorPrint>(&m_Pool, 0, -12, &unread);
    EXPECT_FALSE(noReadOnly->PreparePrinting(&m_Info));
    // The refusal leaves no half-built table behind.
    EXPECT_EQ(noReadOnly->GetTable(), nullptr);
    // A method without its common part.
    m_Pool.m_bHasCommon = false;
    // The flag has to stay cleared until the preparation has run and is restored before the next
    // print, which must succeed.
    auto noCommon = MakePrint<CQor_DetectorPrint>(&m_Pool);
    EXPECT_FALSE(noCommon->PreparePrinting(&m_Info));
    m_Pool.m_bHasCommon = true;
    // A print prepared twice keeps its first table.
    auto twice = MakePrint<CQor_DetectorPrint>(&m_Pool);
    ASSERT_TRUE(twice->PreparePrinting(&m_Info));
    const CPrintGrid* first = twice->GetTable();
    const int rows = first->GetRowCount();
    // Refused, and the checks that follow prove that neither the table object nor its row count
    // was touched.
    EXPECT_FALSE(twice->PreparePrinting(&m_Info));
    EXPECT_EQ(twice->GetTable(), first);
    EXPECT_EQ(first->GetRowCount(), rows);

    const auto reports = capture.reports();
    // One report for each refusal after the two silent ones: no record, no read-only
    // configuration, no common part, table already present.
    ASSERT_EQ(reports.size(), 4u);
    // Source line and expression carried by each assertion, in the order the refusals were
    // provoked. Reordering the blocks above means reordering this list.
    const std::pair<int, const wchar_t*> expected[] = {{84, L"pSC"}, {88, L"pRO"}, {93, L"pC"}, {97, L"m_pPTable == 0"}};
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].source, L"Qor_Detector\\CQor_DetectorPrint") << i;
        EXPECT_EQ(reports[i].line, expected[i].first) << i;
        EXPECT_EQ(reports[i].expression, expected[i].second) << i;
    }
    // Ending a print that never got a table has to work even with null arguments.
    noMethod->EndPrinting(nullptr, nullptr);
    EXPECT_EQ(noMethod->GetMinSize(nullptr, nullptr).cx, 0) << "no table, no size";
}

// The PDA report is just a title and one settings row, with the scan range taken from m_nWLStart
// and m_nWLEnd.
TEST_F(QorMethodPrintTest, PDAReport) {
    auto print = MakePrint<CQor_PDADetectorPrint>(&m_Pool);
    QorPrintTable t = Prepared(*print);
    ASSERT_EQ(t.size(), 2u) << "no spacer before the settings line";
    // Read from the configuration so that the test does not depend on the default name itself.
    const std::wstring name = m_Device.RW()->m_Qor_PDADetectorConfig[0].m_strName.GetString();
    EXPECT_EQ(t[0], QorPrintRow{L"Qor Method - " + name + L" (SN:QR-0815)"});
    EXPECT_EQ(t[1], (QorPrintRow{L"Sample Rate", L": 10 Hz", L"Start Wavelength [nm]", L": 200 nm",
                                 L"Stop Wavelength [nm]", L": 400 nm"}));
    EXPECT_EQ(print->GetTable()->GetRow(1)->GetCellPtr(0)->m_nWidth, 120);
    EXPECT_EQ(print->GetTable()->GetRow(1)->GetCellPtr(1)->m_nWidth, -1);

    Common().m_dRate = 20.0;
    Common().m_nWLStart = 190;
    Common().m_nWLEnd = 640;
    // The changed method goes into a second print, since the first cannot be prepared again.
    auto changed = MakePrint<CQor_PDADetectorPrint>(&m_Pool);
    t = Prepared(*changed);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1], (QorPrintRow{L"Sample Rate", L": 20 Hz", L"Start Wavelength [nm]", L": 190 nm",
                                 L"Stop Wavelength [nm]", L": 640 nm"}));
}

// Unlike the detector report, this one accepts a device without a read-only configuration. Its
// other refusals match: no record, no common part, and a second preparation.
TEST_F(QorMethodPrintTest, PDAReportWithoutReadOnlyConfigurationAndItsRefusals) {
    kvo::base::AssertCapture capture;
    QorPrintDevice unread(false);
    auto print = MakePrint<CQor_PDADetectorPrint>(&m_Pool, 0, -12, &unread);
    const QorPrintTable t = Prepared(*print);
    ASSERT_EQ(t.size(), 2u);
    const std::wstring name = unread.RW()->m_Qor_PDADetectorConfig[0].m_strName.GetString();
    EXPECT_EQ(t[0], QorPrintRow{L"Qor Method - " + name + L" (SN:)"});
    EXPECT_EQ(capture.count(), 0u) << "no read-only configuration is no fault here";

    AFX_MANAGE_STATE(m_Module.State());
    // Index 1 is already past the records here, while the detector report accepts index 1 as
    // Detector B.
    auto noRecord = MakePrint<CQor_PDADetectorPrint>(&m_Pool, 1);
    EXPECT_FALSE(noRecord->PreparePrinting(&m_Info));
    m_Pool.m_bHasCommon = false;
    auto noCommon = MakePrint<CQor_PDADetectorPrint>(&m_Pool);
    EXPECT_FALSE(noCommon->PreparePrinting(&m_Info));
    m_Pool.m_bHasCommon = true;
    // This is the print prepared successfully at the start, so the refusal comes from its existing
    // table.
    EXPECT_FALSE(print->PreparePrinting(&m_Info));
    const auto reports = capture.reports();
    ASSERT_EQ(reports.size(), 3u);
    const std::pair<int, const wchar_t*> expected[] = {{85, L"pSC"}, {92, L"pC"}, {96, L"m_pPTable == 0"}};
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].source, L"Qor_PDADetector\\CQor_PDADetectorPrint") << i;
        EXPECT_EQ(reports[i].line, expected[i].first) << i;
        EXPECT_EQ(reports[i].expression, expected[i].second) << i;
    }
}

// Adds a page printer to the fixture, so that reports are not only built but drawn to page files
// that can be examined.
class QorMethodPrinterTest : public QorMethodPrintTest {
protected:
    void SetUp() override {
        QorMethodPrintTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test draws on a
        // printer that did not open.
        ASSERT_TRUE(m_Printer.IsOpen());
        // Has to follow the base SetUp, which would otherwise overwrite the printer's page with
        // its fixed rectangle.
        m_Info.m_rectDraw = m_Printer.Page();
    }
    // Runs the print cycle and returns one path per page written. offsetPage is the number of
    // pages before this print, so 2 makes it start on page 3.
    std::vector<fs::path> PrintAll(CQorPrint& print, int offsetPage) {
        AFX_MANAGE_STATE(m_Module.State());
        return m_Printer.PrintAll(print, m_Info, offsetPage);
    }

    kvo_test::PagePrinter m_Printer{"qor-print"};
    // Bound to the printer above, so it has to be declared after it: members are initialized in
    // the order of their declaration.
    CDC& m_Dc = m_Printer.Dc();
};

TEST_F(QorMethodPrinterTest, DetectorReportPrintsItsPagesAndEnds) {
    // The print starts low on its first page, so the report runs over onto
    // a second; the station's document has two pages before it.
    auto print = MakePrint<CQor_DetectorPrint>(&m_Pool, 0, -16);
    // Moves the start of the table down on the first page. The same 800 has to go into the
    // GetRowPage calls below, or the expected page breaks would not match.
    print->m_nOffsetY = 800;
    const auto pages = PrintAll(*print, 2);
    const CPrintGrid* table = print->GetTable();
    ASSERT_NE(table, nullptr);
    const int pageHeight = m_Info.m_rectDraw.Height();
    // GetRowPage counts from 0, so a last row on page index 1 means two pages.
    const int lastRowPage = table->GetRowPage(table->GetRowCount() - 1, pageHeight, 800);
    EXPECT_EQ(print->GetFirstPage(), 3);
    EXPECT_GE(print->GetPageCount(), 2);
    EXPECT_EQ(print->GetPageCount(), lastRowPage + 1);
    // Two pages come before the print, so a report of two pages ends on page 4.
    EXPECT_EQ(print->GetLastPage(), static_cast<UINT>(2 + print->GetPageCount()));
    EXPECT_EQ(m_Info.GetMaxPage(), print->GetLastPage()) << "the station's dialog learns the last page";
    // Adds up the rows on the last page only. The start offset does not enter the sum because the
    // report has at least two pages, and the offset applies to the first.
    int used = 0;
    for (int r = 0; r < table->GetRowCount(); ++r)
        if (table->GetRowPage(r, pageHeight, 800) == lastRowPage) used += table->GetRow(r)->m_nHeight;
    EXPECT_EQ(print->GetEndOffset().y, used) << "the end is the bottom of the last row on the last page";

    ASSERT_EQ(pages.size(), static_cast<std::size_t>(print->GetPageCount()));
    // A threshold on dark pixels tells a page with drawn text from a blank one without comparing
    // images.
    for (const auto& page : pages) EXPECT_GT(kvo_test::DarkPixels(page), 200) << page;

    // PrintAll leaves the print open, which is why the table could be examined above. After this
    // call the table is gone and the size is zero.
    print->EndPrinting(&m_Dc, &m_Info);
    EXPECT_EQ(print->GetTable(), nullptr);
    EXPECT_EQ(print->GetMinSize(&m_Dc, &m_Info).cx, 0);
}

TEST_F(QorMethodPrinterTest, PDAReportPrintsOnePage) {
    auto print = MakePrint<CQor_PDADetectorPrint>(&m_Pool);
    const auto pages = PrintAll(*print, 0);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_GT(kvo_test::DarkPixels(pages[0]), 200);
    // Both rows have the text row height and there is no spacer, so the end lies exactly two row
    // heights down.
    EXPECT_EQ(print->GetEndOffset().y, 2 * CSDKTablePrint::GetRowHeight(-12));
}

}  // namespace
