// The Qor device information dialog: the value table read when it opens,
// shown as the report, saved under the Qor file name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <afxdlgs.h>

#include "CtrlApp.h"
#include "QorDevInfoDlg.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "kvo/win/codepage.h"
#include "qor_link_module.h"
#include "qor_scripted_protocol.h"

namespace {

namespace drive = kvo::user::drive;
using qor_test::LinkModule;
using qor_test::QorTestDevice;
using qor_test::ScriptedReportProtocol;

class InfoDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        AFX_MANAGE_STATE(m_Module.State());
        // Demo mode is switched off so that the dialog reads through the scripted protocol.
        SetDemoMode(0);
        kvo::user::clearMessageBoxLog();
        // The process id keeps test processes running at the same time out of each other's folder.
        m_Dir = std::filesystem::temp_directory_path() / ("qor_info_dialog_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Dir);
        // The reply repeats the command's letters before the table. The history item is there so
        // that the report has something to decode.
        m_Protocol.m_Replies["#CRr\n"] = "CRrCG_Lamp:12;FP_Offset:3;RG_ERRORS_HISTORY:x0501000000\n";
    }
    void TearDown() override {
        drive::pump();
        CWnd::DeleteTempMap();
        std::filesystem::remove_all(m_Dir);
    }

    LinkModule m_Module;
    std::filesystem::path m_Dir;
    QorTestDevice m_Device;
    // The protocol holds the address of m_Device, so the device must be declared before it.
    ScriptedReportProtocol m_Protocol{&m_Device};
    // The slash in the serial number is deliberate: the proposed file name must not contain it.
    QorDeviceInfoReport m_Report{L"Qor18DAD800", L"7/7", L"2.10", L"TCP 127.0.0.5:10001", L"KvoVakuQor 1.0"};
};

TEST_F(InfoDialogTest, ReadsTheTableShowsItAndSavesUnderTheQorName) {
    AFX_MANAGE_STATE(m_Module.State());
    CQorDevInfoDlg dlg;
    dlg.m_pReport = &m_Report;
    dlg.m_pProtocol = &m_Protocol;
    const auto path = m_Dir / "info.rtf";
    std::wstring shown, proposed;
    drive::Script script;
    // The Save click opens the file dialog, which the second handler answers while this one is
    // still inside the click. The cancel click therefore comes after the file has been written.
    script.dialog([&](HWND h) {
        shown = drive::text(drive::findById(h, IDC_DEV_REPORT_TEXT));
        drive::click(drive::findById(h, IDC_DEV_REPORT_SAVE));
        drive::click(drive::findById(h, IDCANCEL));
    });
    script.dialog([&](HWND fileDialog) {
        HWND name = drive::findById(fileDialog, CFileDialog::kFileNameEdit);
        proposed = drive::text(name);
        drive::type(name, path.wstring());
        drive::click(drive::findById(fileDialog, IDOK));
    });
    // Closing this dialog with Cancel gives -1, not IDCANCEL.
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(m_Protocol.Requests().front(), "#CRr\n");
    EXPECT_NE(shown.find(L"Lamp: \t12 \t(Code)"), std::wstring::npos) << testing::PrintToString(shown);
    EXPECT_NE(shown.find(L"Decode error history"), std::wstring::npos);
    EXPECT_EQ(proposed.rfind(L"Qor_SN7_7_info_", 0), 0u) << testing::PrintToString(proposed);
    // The time stamp changes from run to run, so only its length is checked; the digits here are
    // just a sample of 14.
    EXPECT_EQ(proposed.size(), std::wstring(L"Qor_SN7_7_info_20261215020304.rtf").size());

    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Opening the dialog has filled m_Report with the table, so the same report now gives the
    // expected document.
    std::string expected = kvo::win::toAnsi(m_Report.ToRtf(nullptr).GetString());
    // The file holds CR LF. After the insertion `at` is on the CR, and a step of 2 passes both
    // characters; a smaller step would find the same line feed again without end.
    for (size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2) expected.insert(at, "\r");
    EXPECT_EQ(bytes.str(), expected);
}

TEST_F(InfoDialogTest, AFailedSaveSaysSoWithTheModulesTexts) {
    AFX_MANAGE_STATE(m_Module.State());
    CQorDevInfoDlg dlg;
    dlg.m_pReport = &m_Report;
    drive::Script script;
    script.dialog([&](HWND h) {
        drive::click(drive::findById(h, IDC_DEV_REPORT_SAVE));
        drive::click(drive::findById(h, IDCANCEL));
    });
    script.dialog([&](HWND fileDialog) {
        // The folder "no" is never created, so the file cannot be opened for writing.
        drive::type(drive::findById(fileDialog, CFileDialog::kFileNameEdit), (m_Dir / "no" / "info.rtf").wstring());
        drive::click(drive::findById(fileDialog, IDOK));
    });
    dlg.DoModal();
    const auto log = kvo::user::messageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, L"Saving file failed!");
    EXPECT_EQ(log[0].caption, L"Error");
}

TEST_F(InfoDialogTest, WithoutAReportSaveDoesNothing) {
    AFX_MANAGE_STATE(m_Module.State());
    CQorDevInfoDlg dlg;
    drive::Script script;  // no file dialog may open
    // With just this one handler, a file dialog would show up as unexpected, which is what the
    // check after DoModal looks for.
    script.dialog([&](HWND h) {
        drive::click(drive::findById(h, IDC_DEV_REPORT_SAVE));
        drive::click(drive::findById(h, IDCANCEL));
    });
    dlg.DoModal();
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(script.unexpected().empty());
    EXPECT_TRUE(m_Protocol.m_Sent.empty());
}

}  // namespace
