// The Tavra method prints of a known method: the texts of the report
// tables against the method's values and their labels, the title line, the
// refusals of a print that lacks what it prints, and the print cycle on
// the page printer (pages written, last page and end offset consistent).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TavraClassIds.h"
#include "TavraFactory.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "Tavra_DetectorPoolMethod.h"
#include "Tavra_DetectorPrint.h"
#include "Tavra_MathDetectorPoolMethod.h"
#include "Tavra_MathDetectorPrint.h"
#include "Tavra_PDADetectorPoolMethod.h"
#include "Tavra_PDADetectorPrint.h"
#include "Units.h"
#include "kvo/base/assert.h"
#include "page_printer.h"
#include "print_table_texts.h"
#include "tavra_test_module.h"

namespace {

namespace fs = std::filesystem;
using tavra_test::TavraTestModule;
using Row = kvo_test::PrintRow;
using Table = kvo_test::PrintTable;

// The rows that start with `label` (settings rows hold label/value pairs).
Row RowWith(const Table& table, const std::wstring& label) {
    for (const Row& row : table)
        for (const std::wstring& cell : row)
            if (cell == label) return row;
    return {};
}

// The value that follows `label` in its settings row.
std::wstring ValueOf(const Table& table, const std::wstring& label) {
    const Row row = RowWith(table, label);
    for (std::size_t i = 0; i + 1 < row.size(); ++i)
        if (row[i] == label) return row[i + 1];
    return L"<no " + label + L">";
}

class TavraPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        TAVRA_TEST_SCOPE(m_Module);
        m_pDevice = m_Module.addDevice(1, [this](CTavraRWConfig& config) {
            if (m_Configure) m_Configure(config);
        });
        ASSERT_NE(m_pDevice, nullptr);
        m_pRO = dynamic_cast<CTavraROConfig*>(m_pDevice->GetROConfig());
        ASSERT_NE(m_pRO, nullptr);
        m_pRO->SetSerialNumber(L"TV-0042");
        m_pRW = dynamic_cast<CTavraRWConfig*>(m_pDevice->GetRWConfig());
        ASSERT_NE(m_pRW, nullptr);
        m_Info.m_rectDraw = CRect(100, 100, 4800, 6800);
    }

    // A print of `kind` for channel `index` over `method`, as the factory
    // makes it, with a 12-unit font unless the test says otherwise.
    template <class Print>
    std::unique_ptr<Print> MakePrint(REFCLSID kind, CBasePoolMethod* method, int index = 0, int fontHeight = -12) {
        TAVRA_TEST_SCOPE(m_Module);
        std::unique_ptr<CSDKPrint> made(m_Factory.CreatePrint(nullptr, kind, 1));
        auto* print = dynamic_cast<Print*>(made.get());
        if (!print) return nullptr;
        made.release();
        EXPECT_TRUE(print->SetPrintValue(index));
        print->SetPrintSource(method, m_pDevice);
        if (fontHeight != 0) {
            LOGFONT font{};
            font.lfHeight = fontHeight;
            wcscpy(font.lfFaceName, L"DejaVu Sans");
            EXPECT_TRUE(print->SetPrintFont(0, &font));
        }
        return std::unique_ptr<Print>(print);
    }

    Table Prepared(CTavraPrint& print) {
        TAVRA_TEST_SCOPE(m_Module);
        EXPECT_TRUE(print.PreparePrinting(&m_Info));
        return kvo_test::CellTexts(print);
    }

    std::function<void(CTavraRWConfig&)> m_Configure;
    TavraTestModule m_Module;
    CTavraFactory m_Factory;
    CTavraDevice* m_pDevice = nullptr;
    CTavraROConfig* m_pRO = nullptr;
    CTavraRWConfig* m_pRW = nullptr;
    CTavra_DetectorPoolMethod m_Method{FALSE};
    CPrintInfo m_Info;
};

TEST_F(TavraPrintTest, DetectorReportOfTheDefaultMethod) {
    auto print = MakePrint<CTavra_DetectorPrint>(TAVRA_CLSID_DETECTOR, &m_Method);
    ASSERT_NE(print, nullptr);
    const Table t = Prepared(*print);
    ASSERT_EQ(t.size(), 1u + 1 + 1 + 4 + 1 + 10 + 1 + 1 + 4);
    EXPECT_EQ(t[0], Row{L"Tavra Method - Detector A (SN:TV-0042)"});
    EXPECT_EQ(t[1], Row{L""}) << "a spacer";
    EXPECT_EQ(t[2], (Row{L"", L"Channel", L"Sample WL [nm]", L"Sample BW [nm]", L"Reference WL [nm]",
                         L"Reference BW [nm]", L"Reference Use", L""}));
    const wchar_t* wavelengths[] = {L"230", L"254", L"298", L"380"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t[3 + i], (Row{L"", std::wstring(1, wchar_t(L'A' + i)), wavelengths[i], L"8", L"440", L"50", L"No", L""}))
            << i;
    EXPECT_EQ(t[7], Row{L""});
    EXPECT_EQ(t[8], (Row{L"Sampling Rate", L": 10 Hz", L"Time Constant", L": 1.00 s", L"", L""}));
    EXPECT_EQ(t[9], (Row{L"Deuterium Lamp (D2)", L": Keep State", L"Tungsten Lamp (W)", L": Keep State",
                         L"Autozero at Start-up", L": No"}));
    EXPECT_EQ(t[10], (Row{L"Lamp Preheat Time", L": 0 s", L"Lamp Turn Mode", L": Off", L"Lamp Preset", L": Both"}));
    EXPECT_EQ(t[11], (Row{L"Speed Mode", L": MIDD (max. 20Hz)", L"Math Function 1", L": A+B", L"Math Function 2",
                          L": A-B"}));
    EXPECT_EQ(t[12], (Row{L"Leakage Use", L": As warning", L"Remote Keylock", L": Locked", L"Negative Range",
                          L": Normal (-0.1AU)"}));
    EXPECT_EQ(t[13], (Row{L"Dig. Input 1 Mode", L": None", L"Dig. Input 2 Mode", L": None", L"Dig. Output 1 Mode",
                          L": Remote (On/Off)"}));
    EXPECT_EQ(t[14], (Row{L"Compared Channel", L": A", L"Threshold S1", L": 1000 mAU", L"Threshold S2",
                          L": 2000 mAU"}));
    EXPECT_EQ(t[15], (Row{L"Fan Mode", L": Const. Speed", L"Fan Speed", L": 4000 RPM", L"Display Selection", L": A"}));
    EXPECT_EQ(t[16], (Row{L"Brightness", L": 4 (50%)", L"ABS Unit", L": mAU", L"ABS Precision", L": 1.23457"}));
    EXPECT_EQ(t[17], (Row{L"Sound Settings", L": Keyboard+Errors+Warnings+Operations"}));
    EXPECT_EQ(t[18], Row{L""});
    EXPECT_EQ(t[19], (Row{L"", L"Channel", L"AO Selection", L"Ratio", L"Offset [V]", L""}));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(t[20 + k], (Row{L"", std::to_wstring(k + 1), std::wstring(1, wchar_t(L'A' + k)), L"---", L"0.000", L""}))
            << k;

    // The layout: the title a centred italic share, heading cells framed,
    // text rows 12 x 8 / 5 high, spacers 10.
    const CPrintGrid* grid = print->GetTable();
    ASSERT_EQ(grid->GetFormatCount(), 3);
    CPrintGridFormat f;
    ASSERT_TRUE(grid->GetFormat(1, f));
    EXPECT_EQ(f.m_nStyle, unsigned(CPrintGridFormat::STYLE_ITALIC));
    EXPECT_EQ(f.m_nAlignment, int(CPrintGridFormat::ALIGN_CENTER));
    EXPECT_EQ(f.m_nHeight, -12);
    EXPECT_STREQ(f.m_szFace, L"DejaVu Sans");
    ASSERT_TRUE(grid->GetFormat(2, f));
    EXPECT_EQ(f.m_nBorder, 1);
    EXPECT_EQ(grid->GetRow(0)->GetCellPtr(0)->m_nFormat, 1);
    EXPECT_EQ(grid->GetRow(0)->m_nHeight, 19);
    EXPECT_EQ(grid->GetRow(1)->m_nHeight, 10);
    EXPECT_EQ(grid->GetRow(3)->GetCellPtr(1)->m_nWidth, 60);
    EXPECT_EQ(grid->GetRow(3)->GetCellPtr(2)->m_nWidth, 100);
    EXPECT_EQ(grid->GetRow(3)->GetCellPtr(2)->m_nFormat, 2);
    EXPECT_EQ(grid->GetRow(8)->GetCellPtr(0)->m_nWidth, 120);
    EXPECT_EQ(grid->GetRow(8)->GetCellPtr(1)->m_nWidth, -1);
}

TEST_F(TavraPrintTest, DetectorSettingsFollowTheMethod) {
    struct Case {
        const char* name;
        std::function<void(CTavraCommonDetectorMethod&)> change;
        std::wstring label;
        std::wstring label2;  // the label the value follows, when not `label`
        std::wstring value;
    };
    const Case cases[] = {
        {"fan off", [](auto& m) { m.m_ConfigPars.nFanMode = 0; }, L"Fan Mode", L"", L": Off"},
        {"fan voltage", [](auto& m) { m.m_ConfigPars.nFanMode = 1; }, L"Fan Voltage", L"", L": 12.000 V"},
        {"fan temperature", [](auto& m) { m.m_ConfigPars.nFanMode = 3; }, L"Illum. Temperature", L"",
         L": 40 \u00b0C"},
        {"no sound", [](auto& m) { m.m_ConfigPars.nSoundFlags = 0; }, L"Sound Settings", L"", L": ---"},
        {"two sounds", [](auto& m) { m.m_ConfigPars.nSoundFlags = 0x9; }, L"Sound Settings", L"",
         L": Keyboard+Operations"},
        {"spectrum display", [](auto& m) { m.m_ConfigPars.nDisplayChannel = 10; }, L"Display Selection", L"",
         L": Spectrum ABS"},
        {"math display", [](auto& m) { m.m_ConfigPars.nDisplayChannel = 9; }, L"Display Selection", L"", L": M2"},
        {"preset 0 is D2", [](auto& m) { m.m_ConfigPars.nLampPreset = 0; }, L"Lamp Preset", L"", L": D2"},
        {"preset 2 is W", [](auto& m) { m.m_ConfigPars.nLampPreset = 2; }, L"Lamp Preset", L"", L": W"},
        {"brightness 0", [](auto& m) { m.m_ConfigPars.nDisplayBrightness = 0; }, L"Brightness", L"", L": 1 (12.5%)"},
        {"brightness 8", [](auto& m) { m.m_ConfigPars.nDisplayBrightness = 8; }, L"Brightness", L"", L": 8 (100%)"},
        {"lamps", [](auto& m) { m.m_nSecLamp = 2; }, L"Tungsten Lamp (W)", L"", L": Turn Off"},
        {"autozero", [](auto& m) { m.m_bStartAutozero = true; }, L"Autozero at Start-up", L"", L": Yes"},
        {"rate and time constant", [](auto& m) { m.m_ConfigPars.wTimeConstant = 250; }, L"Time Constant", L"",
         L": 0.25 s"},
        {"math functions", [](auto& m) { m.m_ConfigPars.nMathFunction2 = 5; }, L"Math Function 2", L"",
         L": Max (E-H)"},
        {"output mode", [](auto& m) { m.m_ConfigPars.nDigitalOutputMode = 9; }, L"Dig. Output 1 Mode", L"",
         L": On when fatal error"},
        {"negative threshold", [](auto& m) { m.m_ConfigPars.nThresholdS2 = -150; }, L"Threshold S2", L"",
         L": -150 mAU"},
        {"a value no page offers", [](auto& m) { m.m_ConfigPars.nLeakageMode = 7; }, L"Leakage Use", L"", L": 7"},
    };
    for (const Case& c : cases) {
        CTavra_DetectorPoolMethod method(FALSE);
        c.change(*static_cast<CTavraCommonDetectorMethod*>(method.GetCommon()));
        auto print = MakePrint<CTavra_DetectorPrint>(TAVRA_CLSID_DETECTOR, &method);
        const Table t = Prepared(*print);
        EXPECT_EQ(ValueOf(t, c.label2.empty() ? c.label : c.label2), c.value) << c.name;
    }

    // Fan off: the fan's own pair has no label and no value.
    CTavra_DetectorPoolMethod fanOff(FALSE);
    static_cast<CTavraCommonDetectorMethod*>(fanOff.GetCommon())->m_ConfigPars.nFanMode = 0;
    auto fanPrint = MakePrint<CTavra_DetectorPrint>(TAVRA_CLSID_DETECTOR, &fanOff);
    EXPECT_EQ(RowWith(Prepared(*fanPrint), L"Fan Mode"),
              (Row{L"Fan Mode", L": Off", L"", L": ---", L"Display Selection", L": A"}));

    // The illuminator's temperature in the channel's own unit.
    m_pRW->m_Tavra_DetectorConfig[2].m_Units.m_nUnits[CUserUnits::TEMPERATURE] = CTemperature::tu_F;
    CTavra_DetectorPoolMethod method(FALSE);
    static_cast<CTavraCommonDetectorMethod*>(method.GetCommon())->m_ConfigPars.nFanMode = 3;
    auto print = MakePrint<CTavra_DetectorPrint>(TAVRA_CLSID_DETECTOR, &method, 2);
    const Table t = Prepared(*print);
    EXPECT_EQ(ValueOf(t, L"Illum. Temperature"), L": 104 \u00b0F");
    EXPECT_EQ(t[0], Row{L"Tavra Method - Detector C (SN:TV-0042)"}) << "the title names the printed channel";
}

TEST_F(TavraPrintTest, DetectorChannelRowsAndAnalogOutputs) {
    auto& common = *static_cast<CTavraCommonDetectorMethod*>(m_Method.GetCommon());
    common.m_ChannelPars[1].dwRefUse = 1;
    common.m_ChannelPars[7].wSampleWL = 600;
    common.m_ConfigPars.AnalogOutput[0] = {-1250, 2, 8};
    common.m_ConfigPars.AnalogOutput[3] = {500, 5, 9};
    m_pRW->m_nChannels = 12;  // more than the instrument has: still 8 rows
    auto print = MakePrint<CTavra_DetectorPrint>(TAVRA_CLSID_DETECTOR, &m_Method);
    Table t = Prepared(*print);
    ASSERT_EQ(t.size(), 28u);
    EXPECT_EQ(t[4][6], L"Yes");
    EXPECT_EQ(t[10][1], L"H");
    EXPECT_EQ(t[10][2], L"600");
    EXPECT_EQ(t[11], Row{L""}) << "the spacer after channel H";
    EXPECT_EQ(t[24], (Row{L"", L"1", L"M1", L"1V/AU", L"-1.250", L""}));
    EXPECT_EQ(t[27], (Row{L"", L"4", L"M2", L"10V/AU", L"0.500", L""}));

    m_pRW->m_nChannels = 1;
    auto one = MakePrint<CTavra_DetectorPrint>(TAVRA_CLSID_DETECTOR, &m_Method);
    t = Prepared(*one);
    EXPECT_EQ(t.size(), 21u);
    EXPECT_EQ(t[3][1], L"A");
    EXPECT_EQ(t[4], Row{L""});
}

TEST_F(TavraPrintTest, TitleLineTakesTheStationsTitleAndTheSerialNumber) {
    auto print = MakePrint<CTavra_DetectorPrint>(TAVRA_CLSID_DETECTOR, &m_Method);
    print->SetPrintText(10000, L"Gradient Run");
    EXPECT_EQ(Prepared(*print)[0], Row{L"Gradient Run Method - Detector A (SN:TV-0042)"});

    auto empty = MakePrint<CTavra_DetectorPrint>(TAVRA_CLSID_DETECTOR, &m_Method);
    empty->SetPrintText(10000, L"");
    EXPECT_EQ(Prepared(*empty)[0], Row{L"Tavra Method - Detector A (SN:TV-0042)"}) << "an empty title is none";

    m_pRW->m_Tavra_DetectorConfig[0].m_strName = L"UV 254";
    m_pRO->SetSerialNumber(L"");
    auto renamed = MakePrint<CTavra_DetectorPrint>(TAVRA_CLSID_DETECTOR, &m_Method);
    EXPECT_EQ(Prepared(*renamed)[0], Row{L"Tavra Method - UV 254 (SN:)"});

    CString title;
    renamed->SetPrintText(10000, L"Station");
    renamed->GetTitle(title);
    EXPECT_EQ(title, L"Station");
}

TEST_F(TavraPrintTest, PreparationRefusesWhatItCannotPrint) {
    kvo::base::AssertCapture capture;
    TAVRA_TEST_SCOPE(m_Module);
    // Nothing to print from: no method, or printing switched off.
    auto noMethod = MakePrint<CTavra_DetectorPrint>(TAVRA_CLSID_DETECTOR, nullptr);
    EXPECT_FALSE(noMethod->PreparePrinting(&m_Info));
    auto disabled = MakePrint<CTavra_DetectorPrint>(TAVRA_CLSID_DETECTOR, &m_Method);
    disabled->SetEnabled(false);
    EXPECT_FALSE(disabled->PreparePrinting(&m_Info));
    EXPECT_EQ(capture.count(), 0u) << "neither is a fault";

    // A channel the configuration has no record for.
    auto noRecord = MakePrint<CTavra_DetectorPrint>(TAVRA_CLSID_DETECTOR, &m_Method, 8);
    EXPECT_EQ(noRecord->GetSubDeviceRWConfig(), nullptr);
    EXPECT_FALSE(noRecord->PreparePrinting(&m_Info));
    EXPECT_EQ(noRecord->GetTable(), nullptr);

    // A print prepared twice keeps its first table.
    auto twice = MakePrint<CTavra_DetectorPrint>(TAVRA_CLSID_DETECTOR, &m_Method);
    ASSERT_TRUE(twice->PreparePrinting(&m_Info));
    const CPrintGrid* first = twice->GetTable();
    EXPECT_FALSE(twice->PreparePrinting(&m_Info));
    EXPECT_EQ(twice->GetTable(), first);

    const auto reports = capture.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].source, L"Tavra_Detector\\CTavra_DetectorPrint");
    EXPECT_EQ(reports[0].line, 84);
    EXPECT_EQ(reports[0].expression, L"pSC");
    EXPECT_EQ(reports[1].line, 95);
    EXPECT_EQ(reports[1].expression, L"m_pPTable == 0");

    // Without a print information the runtime's step refuses first.
    auto noInfo = MakePrint<CTavra_DetectorPrint>(TAVRA_CLSID_DETECTOR, &m_Method);
    EXPECT_FALSE(noInfo->PreparePrinting(nullptr));
    EXPECT_EQ(noInfo->GetMinSize(nullptr, nullptr).cx, 0) << "no table, no size";
    noInfo->EndPrinting(nullptr, nullptr);
}

TEST_F(TavraPrintTest, PDAReport) {
    CTavra_PDADetectorPoolMethod method(FALSE);
    auto& common = *static_cast<CTavraCommonDetectorMethod*>(method.GetCommon());
    common.m_SpectrumPars = {190, 640, 4, 700, 20, 0, 1};
    common.m_ConfigPars.wSpectrumRate = 20;
    common.m_ConfigPars.wChannelRate = 5;
    common.m_ConfigPars.wTimeConstant = 250;
    common.m_ModePars.wSpeedMode = 2;
    auto print = MakePrint<CTavra_PDADetectorPrint>(TAVRA_CLSID_PDADETECTOR, &method);
    ASSERT_NE(print, nullptr);
    const Table t = Prepared(*print);
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0], Row{L"Tavra Method - PDA Detector (SN:TV-0042)"});
    EXPECT_EQ(t[1], Row{L""});
    EXPECT_EQ(t[2], (Row{L"", L"Start WL [nm]", L"Stop WL [nm]", L"Sample BW [nm]", L"Reference WL [nm]",
                         L"Reference BW [nm]", L"Reference Use", L""}));
    EXPECT_EQ(t[3], (Row{L"", L"190", L"640", L"4", L"700", L"20", L"Yes", L""}));
    EXPECT_EQ(t[4], Row{L""});
    EXPECT_EQ(t[5], (Row{L"Sampling Rate", L": 20 Hz", L"Time Constant", L": 0.25 s", L"Speed Mode",
                         L": FAST (max. 100Hz)"}))
        << "the spectrum's rate, not the channels'";

    common.m_SpectrumPars.dwRefUse = 0;
    common.m_ModePars.wSpeedMode = 3;
    auto other = MakePrint<CTavra_PDADetectorPrint>(TAVRA_CLSID_PDADETECTOR, &method);
    const Table u = Prepared(*other);
    EXPECT_EQ(u[3][6], L"No");
    EXPECT_EQ(u[5][5], L": 3") << "a speed mode without a text shows its number";

    // Text rows are |h| x 8 / 5 high for character heights, h x 6 / 5 for
    // cell heights, rounded.
    struct Height {
        int font;
        int row;
    };
    for (const Height h : {Height{-12, 19}, Height{-13, 21}, Height{12, 14}, Height{-50, 80}}) {
        auto sized = MakePrint<CTavra_PDADetectorPrint>(TAVRA_CLSID_PDADETECTOR, &method, 0, h.font);
        Prepared(*sized);
        EXPECT_EQ(sized->GetTable()->GetRow(0)->m_nHeight, h.row) << h.font;
        EXPECT_EQ(sized->GetTable()->GetRow(1)->m_nHeight, 10) << h.font;
        EXPECT_EQ(sized->GetMinSize(nullptr, nullptr).cy, h.row) << h.font;
    }
}

TEST_F(TavraPrintTest, MathDetectorPrintsNoBodyOfItsOwn) {
    m_Configure = [](CTavraRWConfig& config) { config.m_nMathChannels = 2; };
    CTavra_MathDetectorPoolMethod method(FALSE);
    auto print = MakePrint<CTavra_MathDetectorPrint>(TAVRA_CLSID_MATHDETECTOR, &method, 1);
    ASSERT_NE(print, nullptr);
    ASSERT_NE(print->GetSubDeviceRWConfig(), nullptr);
    EXPECT_EQ(print->GetSubDeviceRWConfig(), &m_pRW->m_Tavra_MathDetectorConfig[1]);
    EXPECT_EQ(print->GetSubDeviceROConfig(), &m_pRO->m_Tavra_MathDetectorConfig[1]);
    TAVRA_TEST_SCOPE(m_Module);
    EXPECT_FALSE(print->PreparePrinting(&m_Info));
    EXPECT_EQ(print->GetTable(), nullptr);
    EXPECT_EQ(print->GetFirstPage(), 1) << "the runtime's step ran";
    CString title;
    print->SetPrintText(10000, L"");
    print->GetTitle(title);
    EXPECT_EQ(title, L"Tavra");
    print->SetPrintText(10000, L"Run 7");
    print->GetTitle(title);
    EXPECT_EQ(title, L"Run 7");
    EXPECT_EQ(print->GetSubDeviceRWConfig() != nullptr, true);
    auto outside = MakePrint<CTavra_MathDetectorPrint>(TAVRA_CLSID_MATHDETECTOR, &method, 2);
    EXPECT_EQ(outside->GetSubDeviceRWConfig(), nullptr);
    EXPECT_EQ(outside->GetSubDeviceROConfig(), nullptr);
}

TEST_F(TavraPrintTest, FactoryMakesThePrintOfEachKind) {
    TAVRA_TEST_SCOPE(m_Module);
    struct Kind {
        const CLSID* clsid;
        std::function<bool(CSDKPrint*)> isOwn;
    };
    const Kind kinds[] = {
        {&TAVRA_CLSID_DETECTOR, [](CSDKPrint* p) { return dynamic_cast<CTavra_DetectorPrint*>(p) != nullptr; }},
        {&TAVRA_CLSID_MATHDETECTOR, [](CSDKPrint* p) { return dynamic_cast<CTavra_MathDetectorPrint*>(p) != nullptr; }},
        {&TAVRA_CLSID_PDADETECTOR, [](CSDKPrint* p) { return dynamic_cast<CTavra_PDADetectorPrint*>(p) != nullptr; }},
    };
    HWND parent = reinterpret_cast<HWND>(0x1234);
    for (const Kind& k : kinds) {
        std::unique_ptr<CSDKPrint> print(m_Factory.CreatePrint(parent, *k.clsid, 3));
        ASSERT_NE(print, nullptr);
        EXPECT_TRUE(k.isOwn(print.get()));
        EXPECT_EQ(print->GetKind(), *k.clsid);
        EXPECT_EQ(print->GetParentWindow(), parent);
        EXPECT_EQ(print->GetPrintType(), 3);
    }
}

class TavraPrinterTest : public TavraPrintTest {
protected:
    void SetUp() override {
        TavraPrintTest::SetUp();
        ASSERT_TRUE(m_Printer.IsOpen());
        m_Info.m_rectDraw = m_Printer.Page();
    }
    std::vector<fs::path> PrintAll(CTavraPrint& print, int offsetPage) {
        TAVRA_TEST_SCOPE(m_Module);
        return m_Printer.PrintAll(print, m_Info, offsetPage);
    }

    kvo_test::PagePrinter m_Printer{"tavra-print"};
    CDC& m_Dc = m_Printer.Dc();
};

TEST_F(TavraPrinterTest, DetectorReportPrintsItsPagesAndEnds) {
    // The print starts low on its first page, so the report runs over onto
    // a second; the station's document has two pages before it.
    auto print = MakePrint<CTavra_DetectorPrint>(TAVRA_CLSID_DETECTOR, &m_Method, 0, -16);
    print->m_nOffsetY = 700;
    const auto pages = PrintAll(*print, 2);
    const CPrintGrid* table = print->GetTable();
    ASSERT_NE(table, nullptr);
    const int pageHeight = m_Info.m_rectDraw.Height();
    const int lastRowPage = table->GetRowPage(table->GetRowCount() - 1, pageHeight, 700);
    EXPECT_EQ(print->GetFirstPage(), 3);
    EXPECT_EQ(print->GetPageCount(), lastRowPage + 1);
    EXPECT_GE(print->GetPageCount(), 2);
    EXPECT_EQ(print->GetLastPage(), static_cast<UINT>(2 + print->GetPageCount()));
    EXPECT_EQ(m_Info.GetMaxPage(), print->GetLastPage()) << "the station's dialog learns the last page";
    EXPECT_EQ(table->GetLastPage(), static_cast<int>(print->GetLastPage()));
    // The end offset is the bottom of the last row on the last page.
    int used = 0;
    for (int r = 0; r < table->GetRowCount(); ++r)
        if (table->GetRowPage(r, pageHeight, 700) == lastRowPage) used += table->GetRow(r)->m_nHeight;
    EXPECT_EQ(print->GetEndOffset().y, used);
    EXPECT_EQ(print->GetEndOffset().x, 0);

    ASSERT_EQ(pages.size(), static_cast<std::size_t>(print->GetPageCount()));
    for (const auto& page : pages) EXPECT_GT(kvo_test::DarkPixels(page), 200) << page;

    print->EndPrinting(&m_Dc, &m_Info);
    EXPECT_EQ(print->GetTable(), nullptr);
    EXPECT_EQ(print->GetMinSize(&m_Dc, &m_Info).cx, 0);
}

TEST_F(TavraPrinterTest, ADrawingRectangleNotSetWhenPrintingBeginsIsThePrintablePage) {
    auto print = MakePrint<CTavra_DetectorPrint>(TAVRA_CLSID_DETECTOR, &m_Method, 0, -16);
    print->m_nOffsetY = 700;
    const CRect page = m_Info.m_rectDraw;
    TAVRA_TEST_SCOPE(m_Module);
    ASSERT_TRUE(print->PreparePrinting(&m_Info));
    m_Info.m_rectDraw.SetRectEmpty();
    print->BeginPrinting(&m_Dc, &m_Info);
    EXPECT_EQ(m_Info.m_rectDraw, page);
    EXPECT_EQ(print->GetMinSize(&m_Dc, &m_Info).cx, page.Width());
    EXPECT_EQ(print->GetPageCount(), 2) << "not a page per row";
}

TEST_F(TavraPrinterTest, AReportPreparedBeforeTheStationSetAFontGetsTheDefaultOne) {
    CTavra_PDADetectorPoolMethod method(FALSE);
    auto print = MakePrint<CTavra_PDADetectorPrint>(TAVRA_CLSID_PDADETECTOR, &method, 0, 0);
    const auto pages = PrintAll(*print, 0);
    ASSERT_EQ(pages.size(), 1u);
    // 10 points: 83 pixels at 600 dpi, 13 units of 1/96 inch.
    EXPECT_EQ(print->m_nFontHeight, -13);
    const int row = CTavraPrint::GetRowHeight(-13);
    EXPECT_EQ(print->GetTable()->GetRow(0)->m_nHeight, row) << "text rows are not 0 high";
    EXPECT_EQ(print->GetTable()->GetRow(1)->m_nHeight, 10);
    CPrintGridFormat format;
    ASSERT_TRUE(print->GetTable()->GetFormat(2, format));
    EXPECT_EQ(format.m_nHeight, -13);
    EXPECT_GT(kvo_test::DarkPixels(pages[0]), 200);
    EXPECT_EQ(print->GetEndOffset().y, 4 * row + 2 * 10);
}

// In the station's default font, headings such as "Reference WL [nm]" are
// wider than the 100 units the report gives its columns: every framed cell
// of the Detector and PDA reports holds its text (margins included), the
// columns of a table keep one width, and no row is wider than the page.
TEST_F(TavraPrinterTest, FramedTablesHoldTheirTextsOnThePage) {
    CTavra_PDADetectorPoolMethod pdaMethod(FALSE);
    std::unique_ptr<CTavraPrint> prints[] = {MakePrint<CTavra_DetectorPrint>(TAVRA_CLSID_DETECTOR, &m_Method, 0, 0),
                                             MakePrint<CTavra_PDADetectorPrint>(TAVRA_CLSID_PDADETECTOR, &pdaMethod, 0, 0)};
    for (auto& print : prints) {
        ASSERT_NE(print, nullptr);
        ASSERT_EQ(PrintAll(*print, 0).size(), 1u);
        const CPrintGrid* grid = print->GetTable();
        ASSERT_NE(grid, nullptr);
        const int available = grid->GetTableWidth() - 2 * grid->GetMargin();
        int framed = 0;
        for (int r = 0; r < grid->GetRowCount(); ++r) {
            const CPrintGridRow* row = grid->GetRow(r);
            int fixed = 0;
            for (int c = 0; c < row->GetCellCount(); ++c) {
                const CPrintGridCell* cell = row->GetCellPtr(c);
                fixed += std::max(cell->m_nWidth, 0);
                if (cell->m_nFormat != CTavraPrint::FORMAT_FRAMED) continue;
                ++framed;
                const std::wstring text = cell->m_strText.GetString();
                // The extent with both margins; the measure adds 2 units.
                EXPECT_LE(grid->CalcColumnWidth(&m_Dc, c, r, 1) - 2, row->GetColumnWidth(c, available))
                    << "row " << r << ": " << testing::PrintToString(text);
                if (r > 0 && grid->GetRow(r - 1)->GetCellCount() == row->GetCellCount()) {
                    EXPECT_EQ(cell->m_nWidth, grid->GetRow(r - 1)->GetCellPtr(c)->m_nWidth) << "row " << r;
                }
            }
            EXPECT_LE(fixed, available) << "row " << r;
        }
        EXPECT_GE(framed, 12);
    }
}

}  // namespace
