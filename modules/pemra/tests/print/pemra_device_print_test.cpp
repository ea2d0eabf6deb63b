// The method report as the module's factory makes it: the collector's
// records come from the device lent to the print and the method from the
// lent print source, as the station's print path hands them over. What each
// missing record does to the report, and the report printed as the station
// prints it, with no font set before the table is made.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CtrlApp.h"
#include "Device.h"
#include "PemraClassIds.h"
#include "PemraFactory.h"
#include "PemraROConfig.h"
#include "PemraRWConfig.h"
#include "Pemra_FRCPoolMethod.h"
#include "Pemra_FRCPrint.h"
#include "Units.h"
#include "kvo/base/assert.h"
#include "kvo/mfc/module_state.h"
#include "page_printer.h"
#include "print_table_texts.h"

namespace {

class PemraDevicePrintTest : public ::testing::Test {
protected:
    PemraDevicePrintTest() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"PemraDevicePrintTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
        m_pDevice.reset(m_Factory.CreateDevice(1));
        auto* rw = new CPemraRWConfig;
        rw->m_Pemra_FRCConfig[0].m_strName = L"Left FC";
        rw->m_Pemra_FRCConfig[0].m_Units.m_nUnits[CUserUnits::FLOW] = CFlow::fu_ulmin;
        m_pDevice->SetRWConfig(rw);
        auto* ro = new CPemraROConfig;
        ro->SetDefault();
        ro->SetSerialNumber(L"FC-77");
        m_pDevice->SetROConfig(ro);
        m_Method.m_dFlowRate = 1.5;
        m_Method.m_nRackAIndex = 2;
    }
    ~PemraDevicePrintTest() override {
        AFX_MANAGE_STATE(&m_State);
        m_pDevice.reset();
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    // The factory's print with the device and method lent, as the station's
    // print path lends them for the preparation.
    std::unique_ptr<CSDKPrint> LentPrint(CDevice* device, long channel = 0) {
        std::unique_ptr<CSDKPrint> print(m_Factory.CreatePrint(nullptr, PEMRA_CLSID_FRC, 1));
        EXPECT_NE(dynamic_cast<CPemra_FRCPrint*>(print.get()), nullptr);
        EXPECT_TRUE(print->SetPrintValue(channel));
        print->SetPrintSource(&m_Method, device);
        return print;
    }
    kvo_test::PrintTable Prepared(CSDKPrint& print) {
        EXPECT_TRUE(print.PreparePrinting(&m_Info));
        return kvo_test::CellTexts(dynamic_cast<CSDKTablePrint&>(print));
    }

    AFX_MODULE_STATE m_State{TRUE};
    CPemraFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    std::unique_ptr<CDevice> m_pDevice;
    CPemra_FRCPoolMethod m_Method;
    CPrintInfo m_Info;
};

TEST_F(PemraDevicePrintTest, TheReportReadsTheLentDevicesRecordsAndMethod) {
    AFX_MANAGE_STATE(&m_State);
    auto print = LentPrint(m_pDevice.get());
    const kvo_test::PrintTable t = Prepared(*print);
    ASSERT_GT(t.size(), 3u);
    EXPECT_EQ(t[0], kvo_test::PrintRow{L"Pemra Method - Left FC (SN:FC-77)"});
    EXPECT_EQ(t[1][3], L": 1500 \u00b5l/min") << "the flow in the collector record's unit";
    EXPECT_EQ(t[2][1], L": RK21 (6x6, 21ml)") << "rack A of the lent method";
}

// The records the print takes are the device's own at preparation time:
// a changed name or serial number shows in the next print.
TEST_F(PemraDevicePrintTest, ItFollowsTheDevicesRecordsNotACopy) {
    AFX_MANAGE_STATE(&m_State);
    dynamic_cast<CPemraRWConfig*>(m_pDevice->GetRWConfig())->m_Pemra_FRCConfig[0].m_strName = L"Right";
    dynamic_cast<CPemraROConfig*>(m_pDevice->GetROConfig())->SetSerialNumber(L"FC-78");
    auto print = LentPrint(m_pDevice.get());
    EXPECT_EQ(Prepared(*print)[0], kvo_test::PrintRow{L"Pemra Method - Right (SN:FC-78)"});
}

TEST_F(PemraDevicePrintTest, WithoutAReadOnlyConfigurationTheSerialNumberIsEmpty) {
    AFX_MANAGE_STATE(&m_State);
    m_pDevice->SetROConfig(nullptr);
    auto print = LentPrint(m_pDevice.get());
    EXPECT_EQ(Prepared(*print)[0], kvo_test::PrintRow{L"Pemra Method - Left FC (SN:)"});
}

TEST_F(PemraDevicePrintTest, WithoutTheCollectorsUserRecordItReportsAndPrintsNothing) {
    AFX_MANAGE_STATE(&m_State);
    CDevice* unconfigured = m_Factory.CreateDevice(2);
    std::unique_ptr<CDevice> keep(unconfigured);
    unconfigured->SetRWConfig(nullptr);
    const struct {
        const char* name;
        CDevice* device;
        long channel;
    } cases[] = {
        {"no device lent", nullptr, 0},
        {"device without a user configuration", unconfigured, 0},
        {"channel without a record", m_pDevice.get(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvo::base::AssertCapture capture;
        auto print = LentPrint(c.device, c.channel);
        EXPECT_FALSE(print->PreparePrinting(&m_Info));
        EXPECT_EQ(dynamic_cast<CSDKTablePrint&>(*print).GetTable(), nullptr);
        ASSERT_EQ(capture.count(), 1u);
        EXPECT_EQ(capture.reports()[0].expression, L"pSC");
        EXPECT_EQ(capture.reports()[0].source, CPemra_FRCPrint::kSource);
    }
}

TEST_F(PemraDevicePrintTest, WithoutAMethodLentItPrintsNothingSilently) {
    AFX_MANAGE_STATE(&m_State);
    kvo::base::AssertCapture capture;
    auto print = LentPrint(m_pDevice.get());
    print->SetPrintSource(nullptr, m_pDevice.get());
    EXPECT_FALSE(print->PreparePrinting(&m_Info));
    EXPECT_EQ(dynamic_cast<CSDKTablePrint&>(*print).GetTable(), nullptr);
    EXPECT_EQ(capture.count(), 0u);
}

// The station sets no font before it prepares: the fraction table's header
// row still gets its 2.7 text rows of the font printing settles on, so its
// two- and three-line titles are not cut.
TEST_F(PemraDevicePrintTest, TheHeaderRowIsTallerThanATextRowWithTheFontPrintingSettlesOn) {
    AFX_MANAGE_STATE(&m_State);
    kvo_test::PagePrinter printer("pemra-print");
    ASSERT_TRUE(printer.IsOpen());
    m_Info.m_rectDraw = printer.Page();
    auto print = LentPrint(m_pDevice.get());
    const auto pages = printer.PrintAll(*print, m_Info, 0);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_GT(kvo_test::DarkPixels(pages[0]), 200);
    ASSERT_NE(print->m_nFontHeight, 0);
    const CPrintGrid* grid = dynamic_cast<CSDKTablePrint&>(*print).GetTable();
    ASSERT_NE(grid, nullptr);
    const int row = CSDKTablePrint::GetRowHeight(print->m_nFontHeight);
    EXPECT_EQ(grid->GetRow(1)->m_nHeight, row);
    EXPECT_EQ(grid->GetRow(5)->m_nHeight, row * 27 / 10) << "the fraction table's header";
}

}  // namespace
