// Drives a device information or log dialog (CDevReportDlg) as a user does,
// for the modules' report dialog tests: opens it, presses "Refresh" as often
// as asked, reads what it shows, saves it to a file through the save dialog
// and closes it. Test code only; runs the dialog's modal loop on the test's
// thread.
#pragma once

#include <afxdlgs.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "DevReportDlg.h"
#include "DevReport_ids.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace kvo::test {

// What one run of a report dialog saw.
struct ReportDialogRun {
    std::wstring caption;
    std::wstring shown;     // the rich edit's text before saving
    std::wstring proposed;  // the file name the save dialog proposed
    int textWidth = 0;      // the rich edit's client width, pixels
    bool saveEnabled = false;
    INT_PTR result = 0;
    bool finished = false;  // both dialogs came and were driven
};

inline ReportDialogRun RunReportDialog(CDevReportDlg& dlg, const std::filesystem::path& file, int refreshes = 0) {
    namespace drive = kvo::user::drive;
    ReportDialogRun run;
    drive::Script script;
    script.dialog([&](HWND h) {
        run.caption = drive::text(h);
        for (int i = 0; i < refreshes; ++i) drive::click(drive::findById(h, IDOK));
        HWND text = drive::findById(h, IDC_DEV_REPORT_TEXT);
        run.shown = drive::text(text);
        RECT client{};
        if (::GetClientRect(text, &client)) run.textWidth = client.right - client.left;
        run.saveEnabled = drive::isEnabled(drive::findById(h, IDC_DEV_REPORT_SAVE));
        drive::click(drive::findById(h, IDC_DEV_REPORT_SAVE));
        drive::click(drive::findById(h, IDCANCEL));
    });
    script.dialog([&](HWND fileDialog) {
        HWND name = drive::findById(fileDialog, CFileDialog::kFileNameEdit);
        run.proposed = drive::text(name);
        drive::type(name, file.wstring());
        drive::click(drive::findById(fileDialog, IDOK));
    });
    run.result = dlg.DoModal();
    run.finished = script.finished();
    return run;
}

// The one run most tests want: opened, refreshed once, saved to `file` and
// closed with "Cancel", every step having come.
inline ReportDialogRun RunReportDialogOnce(CDevReportDlg& dlg, const std::filesystem::path& file) {
    ReportDialogRun run = RunReportDialog(dlg, file, 1);
    EXPECT_EQ(run.result, -1);
    EXPECT_TRUE(run.finished);
    EXPECT_TRUE(run.saveEnabled);
    return run;
}

// A report dialog test's scratch: a fresh folder of its own for the saved
// files and an empty message-box log while it lives; on leaving, the
// windows' pending messages are handled, the temporary window objects go and
// the folder with them. A member of the test fixture, after the module's
// state scope.
class ReportDialogScratch {
public:
    explicit ReportDialogScratch(const std::string& name)
        : m_Dir(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
        kvo::user::clearMessageBoxLog();
        std::filesystem::create_directories(m_Dir);
    }
    ~ReportDialogScratch() {
        kvo::user::drive::pump();
        CWnd::DeleteTempMap();
        std::error_code ignored;
        std::filesystem::remove_all(m_Dir, ignored);
    }
    ReportDialogScratch(const ReportDialogScratch&) = delete;
    ReportDialogScratch& operator=(const ReportDialogScratch&) = delete;
    const std::filesystem::path& Dir() const { return m_Dir; }

private:
    std::filesystem::path m_Dir;
};

inline std::string ReportFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace kvo::test
