// The method report as the module's factory makes it: the thermostat's
// records come from the device lent to the print and the method from the
// lent print source, as the station's print path hands them over.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "CtrlApp.h"
#include "Device.h"
#include "HeliqClassIds.h"
#include "HeliqFactory.h"
#include "HeliqROConfig.h"
#include "HeliqRWConfig.h"
#include "Heliq_Thermostat/Heliq_ThermostatMethod.h"
#include "Heliq_Thermostat/Heliq_ThermostatPrint.h"
#include "kvo/base/assert.h"
#include "kvo/mfc/module_state.h"
#include "page_printer.h"
#include "print_table_texts.h"

namespace {

class HeliqDevicePrintTest : public ::testing::Test {
protected:
    HeliqDevicePrintTest() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"HeliqDevicePrintTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
        m_pDevice.reset(m_Factory.CreateDevice(1));
        auto* rw = new CHeliqRWConfig;
        rw->m_Heliq_ThermostatConfig[0].m_strName = L"Left Oven";
        m_pDevice->SetRWConfig(rw);
        auto* ro = new CHeliqROConfig;
        ro->SetSerialNumber(L"HQ-9");
        m_pDevice->SetROConfig(ro);
        m_Method.m_dTemperature = 42.5;
    }
    ~HeliqDevicePrintTest() override {
        AFX_MANAGE_STATE(&m_State);
        m_pDevice.reset();
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    // The factory's print with the device and method lent, as the station's
    // print path lends them for the preparation.
    std::unique_ptr<CSDKPrint> LentPrint(CDevice* device) {
        std::unique_ptr<CSDKPrint> print(m_Factory.CreatePrint(nullptr, HELIQ_CLSID_THERMOSTAT, 1));
        EXPECT_NE(dynamic_cast<CHeliq_ThermostatPrint*>(print.get()), nullptr);
        if (!print) return print;
        EXPECT_TRUE(print->SetPrintValue(0));
        print->SetPrintSource(&m_Method, device);
        return print;
    }

    AFX_MODULE_STATE m_State{TRUE};
    CHeliqFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    std::unique_ptr<CDevice> m_pDevice;
    CHeliq_ThermostatMethod m_Method;
    CPrintInfo m_Info;
};

TEST_F(HeliqDevicePrintTest, TheReportReadsTheLentDevicesRecordsAndMethod) {
    AFX_MANAGE_STATE(&m_State);
    auto print = LentPrint(m_pDevice.get());
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(print->PreparePrinting(&m_Info));
    const kvo_test::PrintTable t = kvo_test::CellTexts(dynamic_cast<CSDKTablePrint&>(*print));
    ASSERT_GT(t.size(), 2u);
    ASSERT_FALSE(t[0].empty());
    EXPECT_NE(t[0][0].find(L"Left Oven (SN:HQ-9)"), std::wstring::npos) << std::wstring(t[0][0]);
    ASSERT_GE(t[1].size(), 2u);
    EXPECT_NE(t[1][1].find(L"42.5"), std::wstring::npos) << std::wstring(t[1][1]);
}

TEST_F(HeliqDevicePrintTest, WithoutALentDeviceThereIsNoRecordToPrint) {
    AFX_MANAGE_STATE(&m_State);
    kvo::base::AssertCapture reports;
    auto print = LentPrint(nullptr);
    ASSERT_NE(print, nullptr);
    EXPECT_FALSE(print->PreparePrinting(&m_Info));
    ASSERT_EQ(reports.count(), 1u);
    EXPECT_EQ(reports.reports()[0].expression, L"pSC");
    // Another kind gets no print at all.
    constexpr GUID kOther = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    EXPECT_EQ(m_Factory.CreatePrint(nullptr, kOther, 1), nullptr);
}

// Labels such as "Eq. Temp. Tolerance" are wider than a label's nominal
// width in the font printing settles on: every label grows to the widest
// one's text, so none is cut and the values stay in line. The size asked
// before printing begins is already that of the settled font's rows.
TEST_F(HeliqDevicePrintTest, NoLabelIsCutInTheFontPrintingSettlesOn) {
    AFX_MANAGE_STATE(&m_State);
    kvo_test::PagePrinter printer("heliq-print");
    ASSERT_TRUE(printer.IsOpen());
    m_Info.m_rectDraw = printer.Page();
    auto print = LentPrint(m_pDevice.get());
    ASSERT_EQ(printer.PrintAll(*print, m_Info, 0).size(), 1u);
    const CPrintGrid* grid = dynamic_cast<CSDKTablePrint&>(*print).GetTable();
    ASSERT_NE(grid, nullptr);
    int labels = 0, needed = 0, width = -1;
    for (int r = 1; r < grid->GetRowCount(); ++r)
        for (int c = 0; c + 1 < grid->GetRow(r)->GetCellCount(); c += 2) {
            const CPrintGridCell* label = grid->GetRow(r)->GetCellPtr(c);
            ++labels;
            needed = std::max(needed, grid->CalcColumnWidth(&printer.Dc(), c, r, 1));
            if (width < 0) width = label->m_nWidth;
            EXPECT_EQ(label->m_nWidth, width) << std::wstring(label->m_strText.GetString());
        }
    ASSERT_GE(labels, 10);
    EXPECT_GT(needed, CSDKTablePrint::kLabelWidth) << "the fixture's longest label fits the nominal width";
    EXPECT_EQ(width, needed);
}

}  // namespace
