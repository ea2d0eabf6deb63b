// The Gantu method report: the rows by firmware (1.47 without solvent limits
// and I/O modes and with "---" for the valve closing, 2.16 with both, 4.74
// and later with the valve closing), the auxiliary pump's rows in the user's
// units over the channels in use, the title, the factory's print slot, and
// the refusals of a print that lacks what it prints.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Device.h"
#include "CommonDetectorMethod.h"
#include "DetectorPoolMethod.h"
#include "DetectorSpecificMethod.h"
#include "GantuClassIds.h"
#include "GantuFactory.h"
#include "GantuROConfig.h"
#include "GantuRWConfig.h"
#include "Gantu_LC/Gantu_LCMethod.h"
#include "Gantu_LC/Gantu_LCPrint.h"
#include "Units.h"
#include "kvo/base/assert.h"
#include "print_table_texts.h"

namespace {

using GantuPrintTable = kvo_test::PrintTable;
using GantuRows = std::vector<std::vector<std::wstring>>;

// Prepares the pump method's report without a printer and compares the texts of its table cells
// row by row. The device here supplies the configurations and names, the fixture fills the method
// with known settings, and Print sets the firmware, prepares a new report and returns its rows.
// Row 0 is the title and the settings follow it, so the expected rows are put together from blocks
// that come and go with the firmware. Settings, units and firmware have to be in place before a
// report is prepared.
class GantuPrintDevice : public CIndivisibleDevice {
public:
    GantuPrintDevice() {
        auto* rw = new CGantuRWConfig;
        rw->SetDefault();
        SetRWConfig(rw);
        auto* ro = new CGantuROConfig;
        ro->SetDefault();
        // The name and the serial number make up the second half of the title, "Gantor (SN:G-42)".
        ro->SetDevName(L"Gantor");
        ro->SetSerialNumber(L"G-42");
        SetROConfig(ro);
    }
    // A second source for the title's name. It differs from the one in the read-only
    // configuration, so a title shows which of the two it took.
    bool GetDeviceName(CString& text) override {
        text = L"Pump 7";
        return true;
    }
    // The tests use the results of these casts without a check, which holds because the
    // constructor has set configurations of exactly these types.
    CGantuRWConfig* RW() { return dynamic_cast<CGantuRWConfig*>(GetRWConfig()); }
    CGantuROConfig* RO() { return dynamic_cast<CGantuROConfig*>(GetROConfig()); }
};

// A method of another kind, with a detector's specific part.
class GantuForeignMethod : public CDetectorPoolMethod<CCommonDetectorMethod, CDetectorSpecificMethod> {
public:
    GantuForeignMethod() : CDetectorPoolMethod(FALSE) {}
    LPCTSTR GetClassName() const override { return L"GantuForeignMethod"; }
};

class GantuMethodPrintTest : public ::testing::Test {
protected:
    GantuMethodPrintTest() {
        // No print job runs here to work out the drawing area, so the page rectangle is set by
        // hand before a report is laid out.
        m_Info.m_rectDraw = CRect(100, 100, 4800, 6800);
        m_Pool.SetDefault();
        CGantu_LCSpecificMethod& s = Specific();
        s.m_nCompensation = 1;
        s.m_dMaxPulsation = 2.5;
        s.m_nLeakageUse = 1;
        s.m_nRemoteKeyLock = 3;
        s.m_nSolventUse = 2;
        s.m_dSolventsLimit = 250.5;
        // The two digital inputs get different modes, so a report that swapped them would fail: 1
        // prints as Safety Stop and 3 as Program Start.
        s.m_nDIn1Cfg = 1;
        s.m_nDIn2Cfg = 3;
        s.m_nAIn1Cfg = 1;
        s.m_nDOutCfg = 4;
        s.m_nBrightness = 7;
        s.m_nLogLevel = 1;
        s.m_nPressUnit = 1;
        s.m_byAutoGrValveClosing = 1;
        // Each channel prints its valve's number and letter: 1 gives B, 0 gives A, 5 gives F and 3
        // gives D. The 5 covers a valve beyond the four channels.
        const long valves[4] = {1, 0, 5, 3};
        for (int i = 0; i < 4; ++i) s.m_nValveIndex[i] = valves[i];
        // 0x0B is 1011 in binary, so the sound row joins the names of bits 0, 1 and 3 and leaves
        // out that of bit 2.
        s.m_nBeepMode = 0x0B;
    }

    // Takes the firmware as text and gives back the rows of a report prepared for it. The firmware
    // is set on the device first, because the report picks its rows by it.
    GantuPrintTable Print(const CString& firmware) {
        m_Device.RO()->SetFW(firmware);
        // Each call makes a new print, as one that already holds a table refuses to prepare
        // another.
        auto print = std::make_unique<CGantu_LCPrint>();
        // The value picks the channel's record. 0 is the first one; a test below uses 7 to point
        // past the records.
        EXPECT_TRUE(print->SetPrintValue(0));
        print->SetPrintSource(&m_Pool, &m_Device);
        LOGFONT font{};
        font.lfHeight = -10;
        wcscpy(font.lfFaceName, L"DejaVu Sans");
        EXPECT_TRUE(print->SetPrintFont(0, &font));
        EXPECT_TRUE(print->PreparePrinting(&m_Info));
        return kvo_test::CellTexts(*print);
    }
    CGantu_LCSpecificMethod& Specific() { return *m_Pool.GetGantuSpecific(); }
    // These are the units of the first channel's record, so a change here takes effect in the next
    // report that is prepared.
    CUserUnits& Units() { return m_Device.RW()->m_Gantu_LCConfig[0].m_Units; }

    GantuPrintDevice m_Device;
    CGantu_LCMethod m_Pool;
    // Stands in for the pump's method in the test of refusals, where the report has to notice the
    // wrong kind.
    GantuForeignMethod m_Foreign;
    CPrintInfo m_Info;
};

// These rows are expected for each tested firmware. The pulsation shows its stored 2.5 in MPa, as
// no unit is chosen.
const GantuRows kGantuHeadRows = {
    {L"Compensation", L": Learned 0 (tmp)"},
    {L"Maximal Pulsation", L": 2.5 MPa"},
    {L"Leakage Use", L": As Warning"},
    {L"Remote Keylock", L": Unlocked"},
};
// Missing at 1.47 and there from 1.48 on.
const GantuRows kGantuSolventRows = {
    {L"Solvents Limit Use", L": As Error"},
    {L"Solvents Limit", L": 250.5 ml"},
};
// Missing at 1.48 and there at 2.16.
const GantuRows kGantuIoRows = {
    {L"Dig. Input 1 Mode", L": Safety Stop"},
    {L"Dig. Input 2 Mode", L": Program Start"},
    {L"Analog Input 1 Mode", L": Flow"},
    {L"Dig. Output 1 Mode", L": Start"},
};
const GantuRows kGantuPanelRows = {
    {L"Display Brightness", L": 8 (100%)"},
    {L"Log Level", L": Detail"},
    {L"Pressure Unit", L": bar"},
};
// The valve closing row is not part of a block, since its value changes with the firmware; it
// stands between the panel rows and these.
const GantuRows kGantuTailRows = {
    {L"Valve Mapping", L": A=1(B), B=0(A), C=5(F), D=3(D)"},
    {L"Sound Settings", L": Keyboard+Errors+Operations"},
};

// Appends the blocks in the order given, which is the order the rows must have in the report.
GantuRows GantuJoin(std::initializer_list<GantuRows> parts) {
    GantuRows all;
    for (const GantuRows& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(GantuMethodPrintTest, RowsFollowTheFirmware) {
    // Up to 4.73 the row is printed with dashes although the method has the setting switched on;
    // from 4.74 on it shows the value.
    const GantuRows oldValveClosing = {{L"Auto Valve Closing", L": ---"}};
    const GantuRows valveClosing = {{L"Auto Valve Closing", L": On"}};
    const struct {
        const char* firmware;
        GantuRows rows;
    } cases[] = {
        {"1.47", GantuJoin({kGantuHeadRows, kGantuPanelRows, oldValveClosing, kGantuTailRows})},
        {"1.48", GantuJoin({kGantuHeadRows, kGantuSolventRows, kGantuPanelRows, oldValveClosing, kGantuTailRows})},
        {"2.16", GantuJoin({kGantuHeadRows, kGantuSolventRows, kGantuIoRows, kGantuPanelRows, oldValveClosing,
                             kGantuTailRows})},
        {"4.73", GantuJoin({kGantuHeadRows, kGantuSolventRows, kGantuIoRows, kGantuPanelRows, oldValveClosing,
                             kGantuTailRows})},
        {"4.74", GantuJoin({kGantuHeadRows, kGantuSolventRows, kGantuIoRows, kGantuPanelRows, valveClosing,
                             kGantuTailRows})},
        {"5.64", GantuJoin({kGantuHeadRows, kGantuSolventRows, kGantuIoRows, kGantuPanelRows, valveClosing,
                             kGantuTailRows})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        const GantuPrintTable table = Print(CString(c.firmware));
        // An empty table has to end the test here, since the title is read from row 0 next.
        ASSERT_FALSE(table.empty());
        EXPECT_EQ(table[0], std::vector<std::wstring>{L"Gantu Method - Gantor (SN:G-42)"});
        EXPECT_EQ(GantuRows(table.begin() + 1, table.end()), c.rows);
    }
}

TEST_F(GantuMethodPrintTest, AuxiliaryPumpRowsInTheUsersUnitsOverTheChannelsInUse) {
    m_Device.RW()->m_bAuxPump = 1;
    // Three channels make the label run from A to C and the row carry three shares; the fourth
    // share is set but not printed.
    m_Device.RW()->m_nLCCount = 3;
    Units().m_nUnits[CUserUnits::FLOW] = CFlow::fu_ulmin;
    Units().m_nUnits[CUserUnits::PRESSURE] = CPressure::pu_bar;
    CGantu_LCSpecificMethod& s = Specific();
    // 0.75 ml/min prints as 750 µl/min.
    s.m_dAuxInitFlow = 0.75;
    s.m_dAuxInitPressure = 12.5;
    const double shares[4] = {50.0, 30.0, 20.0, 0.0};
    for (int i = 0; i < 4; ++i) s.m_dAuxSolvent[i] = shares[i];
    s.m_dAuxLowPLimit = 0.5;
    s.m_dAuxHighPLimit = 35.0;

    const GantuRows flowRows = {
        {L"Total Flow", L": 750 \u00b5l/min"},
        {L"Solvents A-C", L": 50.0% 30.0% 20.0%"},
        {L"Low Pressure Limit", L": 5 bar"},
        {L"High Pressure Limit", L": 350 bar"},
    };
    GantuPrintTable table = Print(L"5.00");
    ASSERT_GT(table.size(), 5u);
    EXPECT_EQ(table[0], std::vector<std::wstring>{L"Gantu Auxiliary Method - Gantor (SN:G-42)"});
    // The four auxiliary rows stand directly below the title, ahead of the rows that each report
    // has.
    EXPECT_EQ(GantuRows(table.begin() + 1, table.begin() + 5), flowRows);
    EXPECT_EQ(table[6], (std::vector<std::wstring>{L"Maximal Pulsation", L": 25 bar"}));

    // Switching the mode puts the pressure in the place of the flow: row 1 now shows 12.5 MPa as
    // 125 bar.
    s.m_nAuxPumpMode = CGantu_LCSpecificMethod::AUX_CONSTANT_PRESSURE;
    table = Print(L"5.00");
    ASSERT_GT(table.size(), 2u);
    EXPECT_EQ(table[1], (std::vector<std::wstring>{L"Constant Pressure", L": 125 bar"}));
}

TEST_F(GantuMethodPrintTest, TitleTakesTheStationsNameAndTheDevicesNameWhenThePumpHasNone) {
    m_Device.RO()->SetDevName(L"");
    auto print = std::make_unique<CGantu_LCPrint>();
    // The text set under this id takes the place of "Gantu" in the title. It has to be set before
    // the preparation, which is why this test does not go through Print.
    print->SetPrintText(10000, L"Left Pump");
    print->SetPrintSource(&m_Pool, &m_Device);
    ASSERT_TRUE(print->PreparePrinting(&m_Info));
    const GantuPrintTable table = kvo_test::CellTexts(*print);
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table[0], std::vector<std::wstring>{L"Left Pump Method - Pump 7 (SN:G-42)"});
}

TEST_F(GantuMethodPrintTest, FactoryMakesThePrintForThePumpChannelOnly) {
    CGantuFactory factory;
    // The pointer owns the print that the factory makes, so it is freed at the end of the test.
    std::unique_ptr<CSDKPrint> print(factory.CreatePrint(nullptr, GANTU_CLSID_LC, 0));
    EXPECT_NE(dynamic_cast<CGantu_LCPrint*>(print.get()), nullptr);
    // The print also has to be reachable through this base class, not just as the pump's own type.
    EXPECT_NE(dynamic_cast<CLCPrintOEM*>(print.get()), nullptr);
    EXPECT_EQ(factory.CreatePrint(nullptr, GUID{}, 0), nullptr);
}

TEST_F(GantuMethodPrintTest, MissingPartsAreReportedAndPrintNothing) {
    struct Case {
        const char* name;
        const wchar_t* report;
        // Spoils one thing on a print that was complete until then, so each refusal has a single
        // cause.
        std::function<void(CGantu_LCPrint&)> breakIt;
    };
    const Case cases[] = {
        {"NoMethodIsNoMethodPrint", nullptr, [](CGantu_LCPrint& p) { p.SetPrintSource(nullptr, nullptr); }},
        {"AnotherKindsMethod", L"pS", [this](CGantu_LCPrint& p) { p.SetPrintSource(&m_Foreign, &m_Device); }},
        {"NoDevice", L"pRW", [this](CGantu_LCPrint& p) { p.SetPrintSource(&m_Pool, nullptr); }},
        {"ChannelBeyondTheRecords", L"pSC", [](CGantu_LCPrint& p) { p.SetPrintValue(7); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so the count below covers the reports of this case alone.
        kvo::base::AssertCapture capture;
        CGantu_LCPrint print;
        print.SetPrintSource(&m_Pool, &m_Device);
        c.breakIt(print);
        EXPECT_FALSE(print.PreparePrinting(&m_Info));
        // A refused preparation must not leave a half-built table behind.
        EXPECT_EQ(print.GetTable(), nullptr);
        const std::vector<kvo::base::AssertReport> reports = capture.reports();
        // A missing method is refused without a report, while the other three cases give exactly
        // one.
        ASSERT_EQ(reports.size(), c.report ? 1u : 0u);
        if (c.report) {
            EXPECT_EQ(reports[0].expression, c.report);
        }
    }
}

TEST_F(GantuMethodPrintTest, ASecondPreparationWhileATableIsThereIsRefused) {
    CGantu_LCPrint print;
    print.SetPrintSource(&m_Pool, &m_Device);
    ASSERT_TRUE(print.PreparePrinting(&m_Info));
    // The capture starts after the first, successful preparation, so what it holds belongs to the
    // second one.
    kvo::base::AssertCapture capture;
    EXPECT_FALSE(print.PreparePrinting(&m_Info));
    const std::vector<kvo::base::AssertReport> reports = capture.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].expression, L"m_pPTable == 0");
}

}  // namespace
