// The Pemra information and log dialogs: the report read through the
// collector's report protocol when the dialog opens, shown, and saved under
// the module's file names; a failed save told with the module's texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <afxdlgs.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "DevReport_ids.h"
#include "PemraDevInfoDlg.h"
#include "PemraDevLogDlg.h"
#include "PemraErrorLog.h"
#include "PemraReportProtocol.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "pemra_wire_peer.h"

namespace {

namespace drive = kvo::user::drive;
using namespace pemra_wire;

// Each test opens an information or log dialog modally, lets a script press its buttons, and
// checks three results: the text shown, the file name proposed, and the bytes saved. The fixture
// holds the scripted device, a protocol bound to it and a scratch directory. A test first prepares
// the peer's replies or the device status, then points the dialog at a report and at the protocol,
// because the reading happens once the dialog runs. ShowAndSave then does the whole round trip.
class PemraReportDialogsTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so m_Module has to stay declared above m_Scope,
    // which takes its state; destruction runs the other way and ends the scope first.
    PemraReportDialogsTest() : m_Scope(m_Module.State()) {}
    void SetUp() override {
        kvo::user::clearMessageBoxLog();
        // The process id keeps test processes running side by side out of each other's directory,
        // which TearDown removes whole.
        m_Dir = std::filesystem::temp_directory_path() / ("pemra_report_dialogs_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Dir);
    }
    void TearDown() override {
        drive::pump();
        CWnd::DeleteTempMap();
        std::filesystem::remove_all(m_Dir);
    }
    // Opens `dlg`, reads what it shows, saves to `file` (or, without one,
    // cancels the file dialog) and closes it; the name it proposed.
    std::wstring ShowAndSave(CDevReportDlg& dlg, const std::filesystem::path& file, std::wstring& shown) {
        std::wstring proposed;
        drive::Script script;
        // Both steps are queued before DoModal, which blocks. The click on save brings up the file
        // dialog, so the second step runs inside the first, and the click on IDCANCEL follows once
        // the file dialog has closed.
        script.dialog([&](HWND h) {
            shown = drive::text(drive::findById(h, IDC_DEV_REPORT_TEXT));
            drive::click(drive::findById(h, IDC_DEV_REPORT_SAVE));
            drive::click(drive::findById(h, IDCANCEL));
        });
        script.dialog([&](HWND fileDialog) {
            HWND name = drive::findById(fileDialog, CFileDialog::kFileNameEdit);
            proposed = drive::text(name);
            drive::type(name, file.wstring());
            drive::click(drive::findById(fileDialog, IDOK));
        });
        // Closing through IDCANCEL is expected to come back as -1 here, not as IDCANCEL.
        EXPECT_EQ(dlg.DoModal(), -1);
        // Fails when a scripted dialog never came up, in which case the returned name would be
        // empty.
        EXPECT_TRUE(script.finished());
        return proposed;
    }
    static std::string FileText(const std::filesystem::path& file) {
        // A file that cannot be opened gives an empty string, so a caller's search in it fails
        // instead of throwing.
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    PemraWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
    std::filesystem::path m_Dir;
    CPemraReportProtocol m_Protocol{m_Module.Device()};
};

TEST_F(PemraReportDialogsTest, InfoDialogReadsShowsAndSavesUnderThePemraName) {
    PEMRA_STATUS status;
    // Rack 2 and position 3 are shown as B3, behind the tube number: 12 (B3).
    status.Tube = 12, status.Rack = 2, status.Position = 3;
    m_Module.Device()->SetStatus(status);
    Bytes ethernet(34, 0);
    ethernet[0] = 1;
    m_Module.Peer().replies[0x0022] = ethernet;
    DeviceInfoReport report(L"Pemra96-QX7", L"SIM/01", L"1.15 (1.1.2018)", L"TCP 127.0.5.180:10001",
                            L"KvoVakuPemra v1.7.0.0");
    CPemraDevInfoDlg dlg;
    dlg.m_pReport = &report;
    dlg.m_pProtocol = &m_Protocol;
    std::wstring shown;
    const std::wstring proposed = ShowAndSave(dlg, m_Dir / "info.rtf", shown);
    EXPECT_NE(shown.find(L"12 (B3)"), std::wstring::npos) << testing::PrintToString(shown);
    EXPECT_NE(shown.find(L"Established"), std::wstring::npos);
    // The slash of the serial number SIM/01 has to become an underscore in the file name.
    EXPECT_EQ(proposed.rfind(L"Pemra_SNSIM_01_info_", 0), 0u) << testing::PrintToString(proposed);
    // The digits in the sample name vary from run to run, so only the length is compared; the
    // prefix is checked above.
    EXPECT_EQ(proposed.size(), std::wstring(L"Pemra_SNSIM_01_info_20261215020304.rtf").size());
    const std::string saved = FileText(m_Dir / "info.rtf");
    EXPECT_NE(saved.find("Tube position"), std::string::npos);
    EXPECT_NE(saved.find("12 (B3)"), std::string::npos);
}

TEST_F(PemraReportDialogsTest, LogDialogReadsBothLogsAndSavesUnderThePemraName) {
    // A 4-byte head is followed by one 28-byte record, so the record's fields are addressed from
    // offset 4.
    Bytes chunk(4 + 28, 0);
    chunk[3] = 1;      // one record from index 0
    chunk[4 + 1] = 7;  // its index 7
    chunk[4 + 2] = 1;  // idle
    m_Module.Peer().queued[0x0034] = {chunk};
    DeviceLogReport report(L"Pemra96-QX7", L"SIM/01", L"1.15 (1.1.2018)", L"TCP 127.0.5.180:10001",
                           L"KvoVakuPemra v1.7.0.0", &PemraLogStateText, kPemraErrorLogForm);
    CPemraDevLogDlg dlg;
    dlg.m_pReport = &report;
    dlg.m_pProtocol = &m_Protocol;
    std::wstring shown;
    const std::wstring proposed = ShowAndSave(dlg, m_Dir / "log.rtf", shown);
    // Stops the test here when no record was read, since the next line indexes the first one.
    ASSERT_EQ(report.m_ErrorLog.size(), 1u);
    EXPECT_EQ(report.m_ErrorLog[0].m_nID, 7);
    // The collector refused its event log: the table says the log is not whole.
    EXPECT_NE(shown.find(L"Incomplete: no usable reply to the request from record 0"), std::wstring::npos)
        << testing::PrintToString(shown);
    EXPECT_EQ(proposed.rfind(L"Pemra_SNSIM_01_log_", 0), 0u) << testing::PrintToString(proposed);
    // In RTF a tab is the control word \tab, so this finds the record's index 7 ending its table
    // cell.
    EXPECT_NE(FileText(m_Dir / "log.rtf").find("7\\tab "), std::string::npos);
}

TEST_F(PemraReportDialogsTest, AFailedSaveSaysSoWithTheModulesTexts) {
    DeviceInfoReport report(L"Pemra96-QX7", L"SIM01", L"1.15", L"", L"");
    CPemraDevInfoDlg dlg;
    dlg.m_pReport = &report;
    dlg.m_pProtocol = &m_Protocol;
    std::wstring shown;
    // The directory "no" is never created, so the file cannot be opened for writing.
    ShowAndSave(dlg, m_Dir / "no" / "info.rtf", shown);
    const auto log = kvo::user::messageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, L"Saving file failed!");
    EXPECT_EQ(log[0].caption, L"Error");
}

}  // namespace
