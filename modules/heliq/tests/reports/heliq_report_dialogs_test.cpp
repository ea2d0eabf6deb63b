// The Heliq information and log dialogs on the module's templates: the
// report read through the thermostat's report protocol when the dialog opens
// and on "Refresh", shown, and saved under the Heliq file names (never a
// folder a serial number points to); a failed save told with the module's
// texts.
#include <afxdlgs.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "DevReport_ids.h"
#include "HeliqDevInfoDlg.h"
#include "HeliqDevLogDlg.h"
#include "HeliqReportProtocol.h"
#include "heliq_reports_ids.h"
#include "heliq_wire_peer.h"
#include "kvo/base/assert.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "report_dialog_driver.h"

namespace {

namespace drive = kvo::user::drive;
using namespace heliq_wire;

class HeliqReportDialogsTest : public ::testing::Test {
protected:
    HeliqReportDialogsTest() : m_Scope(m_Module.State()) {
        Bytes diagnostics(HELIQ_DIAGNOSTICS_SIZE, 0);
        diagnostics[2] = 0x8C, diagnostics[3] = 0xA0;  // 36000 s
        m_Module.Script().replies[HELIQ_CMD_DIAGNOSTICS] = diagnostics;
    }

    HeliqWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
    kvo::test::ReportDialogScratch m_Scratch{"heliq_report_dialogs"};
    const std::filesystem::path& m_Dir = m_Scratch.Dir();
    CHeliqReportProtocol m_Protocol{m_Module.Thermostat()};
};

TEST_F(HeliqReportDialogsTest, InfoDialogReadsOnOpeningAndRefreshAndSavesUnderTheHeliqName) {
    DeviceInfoReport report(L"HELIQ-CT2", L"SN/1", L"2.21 (2024-05-17)", L"TCP 127.0.8.192:10001",
                            L"KvoVakuHeliq v2.9.0.0");
    CHeliqDevInfoDlg dlg;
    dlg.m_pReport = &report;
    dlg.m_pProtocol = &m_Protocol;
    const auto run = kvo::test::RunReportDialogOnce(dlg, m_Dir / "info.rtf");
    EXPECT_EQ(run.caption, L"Device Info");
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_DIAGNOSTICS).size(), 2u);  // on opening and on "Refresh"
    EXPECT_NE(run.shown.find(L"HELIQ-CT2"), std::wstring::npos) << testing::PrintToString(run.shown);
    // The serial number's "/" cannot lead the proposal into a folder.
    EXPECT_EQ(run.proposed.rfind(L"Heliq_SNSN_1_info_", 0), 0u) << testing::PrintToString(run.proposed);
    EXPECT_EQ(run.proposed.size(), std::wstring(L"Heliq_SNSN_1_info_20261215020304.rtf").size());
    const std::string saved = kvo::test::ReportFileBytes(m_Dir / "info.rtf");
    EXPECT_EQ(saved.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(saved.find("DeviceTime"), std::string::npos);
    EXPECT_NE(saved.find("KvoVakuHeliq v2.9.0.0"), std::string::npos);
}

TEST_F(HeliqReportDialogsTest, LogDialogReadsBothLogsAndSavesUnderTheModelName) {
    Bytes page(4 + 28, 0);
    page[3] = 1;          // one record from index 0
    page[4 + 1] = 7;      // its code 7
    page[4 + 2] = 0x80;   // control off after the event
    page[4 + 3] = 0xC1;   // heating before it
    page[4 + 15] = 0x40;  // error 6
    page[4 + 27] = 0x2A;  // extra word 0x2A
    m_Module.Script().replies[HELIQ_CMD_ERROR_LOG] = page;
    // The report the monitor's "Log" opens.
    DeviceLogReport report =
        CHeliqReportProtocol::MakeLogReport(DeviceReportHeader(L"HELIQ-CT2", L"SN1", L"2.21", L"", L""));
    CHeliqDevLogDlg dlg;
    dlg.m_pReport = &report;
    dlg.m_pProtocol = &m_Protocol;
    kvo::base::AssertCapture capture;
    const auto run = kvo::test::RunReportDialogOnce(dlg, m_Dir / "log.rtf");
    EXPECT_EQ(run.caption, L"Device Log");
    // The log dialog's own width: the error log's columns (the description
    // from 7800 twips on) and 4000 twips of description show, at 96 dpi.
    EXPECT_GE(run.textWidth, MulDiv(7800 + 4000, 96, 1440));
    EXPECT_EQ(capture.count(), 0u) << "the template's rich edit exists and is multi-line";
    // Read anew on "Refresh", not added to what the first reading brought.
    ASSERT_EQ(report.m_ErrorLog.size(), 1u);
    EXPECT_EQ(report.m_ErrorLog[0].m_nID, 7);
    // The thermostat refused its event log: the table says the log is not whole.
    EXPECT_NE(run.shown.find(L"Incomplete: no usable reply to the request from record 0"), std::wstring::npos)
        << testing::PrintToString(run.shown);
    EXPECT_EQ(run.proposed.rfind(L"HELIQ-CT2_SNSN1_log_", 0), 0u) << testing::PrintToString(run.proposed);
    EXPECT_NE(kvo::test::ReportFileBytes(m_Dir / "log.rtf")
                  .find("7\\tab Idle\\tab Heating...\\tab 0.000\\tab 6\\tab ---\\tab f:0000002A, ERR06:Ethernet init error!\\par"),
              std::string::npos);
}

TEST_F(HeliqReportDialogsTest, AFailedSaveSaysSoWithTheModulesTexts) {
    for (bool log : {false, true}) {
        SCOPED_TRACE(log ? "log" : "info");
        kvo::user::clearMessageBoxLog();
        DeviceInfoReport info(L"HELIQ-CT2", L"SN1", L"2.21", L"", L"");
        DeviceLogReport logReport(L"HELIQ-CT2", L"SN1", L"2.21", L"", L"", nullptr, ErrorLogForm::OperatingTime);
        CHeliqDevInfoDlg infoDlg;
        infoDlg.m_pReport = &info;
        infoDlg.m_pProtocol = &m_Protocol;
        CHeliqDevLogDlg logDlg;
        logDlg.m_pReport = &logReport;
        logDlg.m_pProtocol = &m_Protocol;
        CDevReportDlg& dlg = log ? static_cast<CDevReportDlg&>(logDlg) : infoDlg;
        kvo::test::RunReportDialogOnce(dlg, m_Dir / "no" / "report.rtf");
        const auto boxes = kvo::user::messageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, L"Saving file failed!");
        EXPECT_EQ(boxes[0].caption, L"Error");
        EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        EXPECT_FALSE(std::filesystem::exists(m_Dir / "no"));
    }
}

}  // namespace
