// The Gantu information and log dialogs on the module's templates: the
// report read through the pump's report protocol when the dialog opens and
// on "Refresh", shown, and saved under the Gantu file names (never the
// name of another instrument, nor a folder a serial number points to); a
// failed save told with the module's texts.
#include <afxdlgs.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "DevReport_ids.h"
#include "GantuDevInfoDlg.h"
#include "GantuDevLogDlg.h"
#include "GantuErrorLog.h"
#include "GantuReportProtocol.h"
#include "gantu_reports_ids.h"
#include "gantu_wire_peer.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "report_dialog_driver.h"

namespace {

namespace drive = kvo::user::drive;
using namespace gantu_wire;

class GantuReportDialogsTest : public ::testing::Test {
protected:
    GantuReportDialogsTest() : m_Scope(m_Module.State()) {
        m_Module.RO()->SetDevName(L"GANTU-4");
        Bytes status(36, 0);
        status[32] = 0x80;  // ready
        m_Module.Peer().replies[0x120] = status;
        Bytes diag(40, 0);
        diag[2] = 0x8C, diag[3] = 0xA0;  // 36000 s
        m_Module.Peer().replies[0x1AA] = diag;
    }

    GantuWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
    kvo::test::ReportDialogScratch m_Scratch{"gantu_report_dialogs"};
    const std::filesystem::path& m_Dir = m_Scratch.Dir();
    CGantuReportProtocol m_Protocol{m_Module.Channel()};
};

TEST_F(GantuReportDialogsTest, InfoDialogReadsOnOpeningAndRefreshAndSavesUnderTheGantuName) {
    DeviceInfoReport report(L"GANTU-4", L"SN/1", L"5.64", L"TCP 127.0.6.180:10001", L"KvoVakuGantu v3.6.0.0");
    CGantuDevInfoDlg dlg;
    dlg.m_pReport = &report;
    dlg.m_pProtocol = &m_Protocol;
    const auto run = kvo::test::RunReportDialogOnce(dlg, m_Dir / "info.rtf");
    const std::wstring &shown = run.shown, &proposed = run.proposed;
    EXPECT_EQ(run.caption, L"Device Info");
    EXPECT_EQ(m_Module.Sent(0x120).size(), 2u);  // on opening and on "Refresh"
    EXPECT_NE(shown.find(L"GANTU-4"), std::wstring::npos) << testing::PrintToString(shown);
    EXPECT_NE(shown.find(L"10.0000 h"), std::wstring::npos);
    // The serial number's "/" cannot lead the proposal into a folder.
    EXPECT_EQ(proposed.rfind(L"Gantu_SNSN_1_info_", 0), 0u) << testing::PrintToString(proposed);
    EXPECT_EQ(proposed.size(), std::wstring(L"Gantu_SNSN_1_info_20261215020304.rtf").size());
    const std::string saved = kvo::test::ReportFileBytes(m_Dir / "info.rtf");
    EXPECT_EQ(saved.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(saved.find("DeviceTime"), std::string::npos);
    EXPECT_NE(saved.find("KvoVakuGantu v3.6.0.0"), std::string::npos);
}

TEST_F(GantuReportDialogsTest, LogDialogReadsBothLogsAndSavesUnderTheGantuName) {
    Bytes page(4 + 28, 0);
    page[3] = 1;          // one record from index 0
    page[4 + 1] = 7;      // its code 7
    page[4 + 2] = 0x80;   // the pump ready after the event
    page[4 + 3] = 0xC8;   // running with its valves closed before it
    page[4 + 27] = 0x2A;  // extra word 0x2A
    m_Module.Peer().replies[0x034] = page;
    // The report the monitor's "Log" opens.
    DeviceLogReport report =
        CGantuReportProtocol::MakeLogReport(DeviceReportHeader(L"GANTU-4", L"SN1", L"5.64", L"", L""));
    CGantuDevLogDlg dlg;
    dlg.m_pReport = &report;
    dlg.m_pProtocol = &m_Protocol;
    const auto run = kvo::test::RunReportDialogOnce(dlg, m_Dir / "log.rtf");
    const std::wstring &shown = run.shown, &proposed = run.proposed;
    EXPECT_EQ(run.caption, L"Device Log");
    // The log dialog's own width: the error log's columns (the description
    // from 7800 twips on) and 4000 twips of description show, at 96 dpi.
    EXPECT_GE(run.textWidth, MulDiv(7800 + 4000, 96, 1440));
    // Read anew on "Refresh", not added to what the first reading brought.
    ASSERT_EQ(report.m_ErrorLog.size(), 1u);
    EXPECT_EQ(report.m_ErrorLog[0].m_nID, 7);
    // The pump refused its event log: the table says the log is not whole.
    EXPECT_NE(shown.find(L"Incomplete: no usable reply to the request from record 0"), std::wstring::npos)
        << testing::PrintToString(shown);
    EXPECT_EQ(proposed.rfind(L"Gantu_SNSN1_log_", 0), 0u) << testing::PrintToString(proposed);
    EXPECT_NE(kvo::test::ReportFileBytes(m_Dir / "log.rtf")
                  .find("7\\tab Ready\\tab Running\\tab 0.000\\tab ---\\tab ---\\tab 0x0000002A\\par"),
              std::string::npos);
}

TEST_F(GantuReportDialogsTest, AFailedSaveSaysSoWithTheModulesTexts) {
    CString text, caption;
    ASSERT_TRUE(text.LoadString(IDS_GANTU_REPORT_SAVE_FAILED));
    ASSERT_TRUE(caption.LoadString(IDS_GANTU_REPORT_ERROR));
    DeviceInfoReport report(L"GANTU-4", L"SN1", L"5.64", L"", L"");
    CGantuDevInfoDlg dlg;
    dlg.m_pReport = &report;
    dlg.m_pProtocol = &m_Protocol;
    kvo::test::RunReportDialogOnce(dlg, m_Dir / "no" / "info.rtf");
    const auto log = kvo::user::messageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, text.GetString());
    EXPECT_EQ(log[0].caption, caption.GetString());
    EXPECT_EQ(log[0].text, L"Saving file failed!");
}

TEST_F(GantuReportDialogsTest, ReportHeaderNamesThePumpAndTheDriver) {
    m_Module.RO()->SetSerialNumber(L"SN/1");
    m_Module.RO()->SetFW(L"5.64");
    const DeviceReportHeader h = CGantuReportProtocol::MakeReportHeader(m_Module.Device(), L"KvoVakuGantu");
    EXPECT_EQ(std::wstring(h.GetDeviceName().GetString()), L"GANTU-4");
    EXPECT_EQ(std::wstring(h.GetSerialNumber().GetString()), L"SN/1");
    EXPECT_EQ(std::wstring(h.GetFirmwareVersion().GetString()), L"5.64");
    EXPECT_EQ(std::wstring(h.GetDriver().GetString()), L"KvoVakuGantu v3.6.0.0");
    const DeviceReportHeader none = CGantuReportProtocol::MakeReportHeader(nullptr, L"KvoVakuGantu");
    EXPECT_TRUE(none.GetDeviceName().IsEmpty());
    EXPECT_EQ(std::wstring(none.GetDriver().GetString()), L"KvoVakuGantu v3.6.0.0");
}

}  // namespace
