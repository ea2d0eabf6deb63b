// The device information and log dialogs driven as a user would: the report
// is read when the dialog opens and on "Refresh", the rich edit shows it,
// "To Clipboard" copies it, "Save To File" writes it where the file dialog
// says, and "Cancel" ends the dialog with -1.
#include <gtest/gtest.h>

#include <richedit.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <afxdlgs.h>

#include "DevInfoDlg.h"
#include "DevLogDlg.h"
#include "DevReport_ids.h"
#include "kvo/user/drive.h"
#include "kvo/user/rtf.h"
#include "kvo/user/user.h"
#include "report_fakes.h"

namespace {

namespace drive = kvo::user::drive;
using reports_test::FakeReportSource;

// Runs the report dialogs under scripted callbacks: a test gives the dialog a report and usually a
// FakeReportSource, queues handlers on a drive::Script, and calls DoModal, which returns once a
// handler has ended the dialog. Handlers are queued in the order in which the dialogs and message
// boxes come up. They copy what they see into locals of the test, and most checks follow after
// DoModal. The fixture gives each test its own folder and compares the window count before and
// after.
class ReportDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the test opens a window, so TearDown compares against the count at the
        // start instead of expecting zero.
        baseline_ = kvo::user::windowCount();
        // The message box log is shared by the whole process; without clearing it, the counts
        // checked in the save tests would include boxes of earlier tests.
        kvo::user::clearMessageBoxLog();
        // The process ID keeps test programs running side by side out of each other's folder.
        // Tests in one process share the name, which works because TearDown removes the folder
        // each time.
        dir_ = std::filesystem::temp_directory_path() / ("sdk_report_dialog_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // Messages still queued are handled and the temporary CWnd wrappers dropped first, so that
        // the count below is taken after all cleanup.
        drive::pump();
        CWnd::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), baseline_) << "windows left behind";
        std::filesystem::remove_all(dir_);
    }

    static std::wstring shown(HWND dialog) { return drive::text(drive::findById(dialog, IDC_DEV_REPORT_TEXT)); }
    static bool contains(const std::wstring& text, const std::wstring& part) {
        return text.find(part) != std::wstring::npos;
    }
    // Types `path` into the save dialog and confirms it.
    static std::function<void(HWND)> saveAs(std::wstring path, std::wstring* proposed = nullptr) {
        // The path is captured by value because the handler runs inside DoModal, long after saveAs
        // has returned. `proposed` is only a pointer, so its string must live until then.
        return [path, proposed](HWND fileDialog) {
            // Read before the typing below changes the same edit field.
            if (proposed) *proposed = drive::text(drive::findById(fileDialog, CFileDialog::kFileNameEdit));
            drive::type(drive::findById(fileDialog, CFileDialog::kFileNameEdit), path);
            drive::click(drive::findById(fileDialog, IDOK));
        };
    }
    static std::string fileBytes(const std::filesystem::path& path) {
        // Binary mode keeps CR LF pairs as they are on disk, which the byte comparison of the save
        // test needs. A file that cannot be opened gives an empty string.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::size_t baseline_ = 0;
    std::filesystem::path dir_;
};

// Only the name and the serial number vary, as they end up in the proposed file name and are the
// texts that tests fill with special characters.
DeviceInfoReport infoReport(const wchar_t* name = L"D1-A", const wchar_t* serial = L"77") {
    return DeviceInfoReport(name, serial, L"1.06", L"TCP_IP 127.0.0.28:10001", L"KvoVakuTavra v2.6.0.0");
}

TEST_F(ReportDialogTest, OpensWithTheReportReadAndRefreshReadsAgainWithTheActionsDisabledMeanwhile) {
    DeviceInfoReport report = infoReport();
    FakeReportSource source;
    CDevInfoDlg dlg;
    dlg.m_pReport = &report;
    dlg.m_pProtocol = &source;
    std::vector<bool> enabledDuringRead;
    HWND up = nullptr;
    source.onRead = [&] {
        // `up` stays null until the script's handler runs, so the read at opening records nothing
        // and the vector holds the four states of the refresh alone.
        if (!up) return;  // the first read runs before the dialog is visible to the script
        for (int id : {IDOK, IDC_DEV_REPORT_TO_CLIPBOARD, IDC_DEV_REPORT_SAVE, IDCANCEL})
            enabledDuringRead.push_back(drive::isEnabled(drive::findById(up, id)));
    };
    std::wstring caption, first, second;
    bool editReadOnly = false;
    drive::Script script;
    script.dialog([&](HWND h) {
        // From here on the onRead callback records button states.
        up = h;
        caption = drive::text(h);
        // Kept before the click, as the refresh replaces the text. The fake adds a "Reads" line
        // with its call count, which tells the two texts apart.
        first = shown(h);
        HWND edit = drive::findById(h, IDC_DEV_REPORT_TEXT);
        editReadOnly = (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) != 0;
        // IDOK is the Refresh button here: the click reads again and returns with the dialog still
        // open, so the new text can be fetched at once.
        EXPECT_TRUE(drive::click(drive::findById(h, IDOK)));
        second = shown(h);
        EXPECT_TRUE(IsWindowVisible(h)) << "Refresh keeps the dialog open";
        for (int id : {IDOK, IDC_DEV_REPORT_TO_CLIPBOARD, IDC_DEV_REPORT_SAVE})
            EXPECT_TRUE(drive::isEnabled(drive::findById(h, id))) << id;
        drive::click(drive::findById(h, IDCANCEL));
    });
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(caption, L"Device Info");
    EXPECT_TRUE(editReadOnly);
    // One read at opening and one for the click.
    EXPECT_EQ(source.infoReads, 2);
    EXPECT_TRUE(contains(first, L"Device Info List\r\n")) << testing::PrintToString(first);
    EXPECT_TRUE(contains(first, L"Device Name:\tD1-A\r\n"));
    EXPECT_TRUE(contains(first, L"Parameters\r\nModel: \tTavra-T600 \r\nReads: \t1 \r\n"));
    EXPECT_FALSE(contains(first, L"\\par")) << "the control shows the document, not its markup";
    EXPECT_TRUE(contains(second, L"Reads: \t2 \r\n")) << testing::PrintToString(second);
    EXPECT_FALSE(contains(second, L"Reads: \t1 \r\n")) << "a refresh replaces the text";
    // In the order of the loop in onRead: Refresh, To Clipboard and Save are disabled during the
    // read, while Cancel stays enabled.
    EXPECT_EQ(enabledDuringRead, (std::vector<bool>{false, false, false, true}));
}

TEST_F(ReportDialogTest, PaintedDialogShowsTheDocumentInTheTextField) {
    DeviceInfoReport report = infoReport();
    FakeReportSource source;
    CDevInfoDlg dlg;
    dlg.m_pReport = &report;
    dlg.m_pProtocol = &source;
    const auto png = dir_ / "info.png";
    bool written = false;
    int inked = 0;
    RECT client{}, field{};
    drive::Script script;
    script.dialog([&](HWND h) {
        written = kvo::user::snapshot(h, png);
        HWND edit = drive::findById(h, IDC_DEV_REPORT_TEXT);
        // Invalidates, erases and repaints the dialog with its children at once, so the pixels
        // read below show the finished drawing.
        RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        drive::pump();
        GetClientRect(h, &client);
        GetClientRect(edit, &field);
        // The background colour is sampled 3 pixels inside the bottom right corner, which relies
        // on the report being too short to reach it.
        const COLORREF paper = kvo::user::pixel(edit, POINT{field.right - 3, field.bottom - 3});
        // Looks at the top left 200 x 60 pixels, where the first lines stand; each pixel that
        // differs from the background counts as ink.
        for (LONG y = 0; y < 60; ++y)
            for (LONG x = 0; x < 200; ++x) {
                const COLORREF c = kvo::user::pixel(edit, POINT{x, y});
                if (c != CLR_INVALID && c != paper) ++inked;
            }
        drive::click(drive::findById(h, IDCANCEL));
    });
    dlg.DoModal();
    // Fatal, because file_size throws when the picture does not exist.
    ASSERT_TRUE(written);
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    // 389 x 386 dialog units and 375 x 353 for the field, in pixels of the dialog font.
    EXPECT_EQ(client.right, kvo::user::dialogUnitsToPixelsX(389));
    EXPECT_EQ(client.bottom, kvo::user::dialogUnitsToPixelsY(386));
    // The client area leaves out the control's border, hence the allowance of 10 pixels.
    EXPECT_GT(field.right, kvo::user::dialogUnitsToPixelsX(375) - 10);
    EXPECT_GT(inked, 50) << "the report's first lines are drawn in the text field";
}

TEST_F(ReportDialogTest, WithoutProtocolNothingIsReadAndTheTitleReplacesTheCaption) {
    DeviceInfoReport report = infoReport();
    CDevInfoDlg dlg;
    dlg.m_pReport = &report;
    dlg.SetTitle(L"Tavra Info");
    std::wstring caption, text;
    bool refreshEnabled = false;
    drive::Script script;
    script.dialog([&](HWND h) {
        caption = drive::text(h);
        text = shown(h);
        refreshEnabled = drive::isEnabled(drive::findById(h, IDOK));
        // Escape must end the dialog just as the Cancel button does, with -1.
        drive::pressKey(VK_ESCAPE, {}, h);
    });
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(caption, L"Tavra Info");
    // The report already has a name and serial number that its document would show, so an empty
    // field means that no document was put into it at all.
    EXPECT_EQ(text, L"");
    EXPECT_TRUE(refreshEnabled);
}

TEST_F(ReportDialogTest, ALinkFailingDuringRefreshLeavesTheDialogUsable) {
    DeviceInfoReport report = infoReport();
    FakeReportSource source;
    // The fake counts first and throws when infoReads > throwFrom: 1 > 1 is false at opening, 2 >
    // 1 is true at the refresh. It throws before clearing the report's items, so the first read's
    // lines survive.
    source.throwFrom = 1;  // the first read works, the refresh loses the link
    CDevInfoDlg dlg;
    dlg.m_pReport = &report;
    dlg.m_pProtocol = &source;
    std::wstring after;
    std::vector<bool> enabled;
    drive::Script script;
    script.dialog([&](HWND h) {
        drive::click(drive::findById(h, IDOK));
        after = shown(h);
        for (int id : {IDOK, IDC_DEV_REPORT_TO_CLIPBOARD, IDC_DEV_REPORT_SAVE})
            enabled.push_back(drive::isEnabled(drive::findById(h, id)));
        drive::click(drive::findById(h, IDCANCEL));
    });
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(source.infoReads, 2);
    // The buttons disabled for the read must be enabled again on the failing path too.
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(contains(after, L"Reads: \t1 \r\n")) << "the report as it was before the failed read";
}

TEST_F(ReportDialogTest, ToClipboardCopiesTheDocumentAsRichTextAndText) {
    // Braces are group marks in RTF, so this name shows whether the text survives the way through
    // both clipboard formats.
    DeviceInfoReport report = infoReport(L"Ta{v}ra");
    FakeReportSource source;
    CDevInfoDlg dlg;
    dlg.m_pReport = &report;
    dlg.m_pProtocol = &source;
    drive::Script script;
    script.dialog([&](HWND h) {
        drive::click(drive::findById(h, IDC_DEV_REPORT_TO_CLIPBOARD));
        drive::click(drive::findById(h, IDCANCEL));
    });
    dlg.DoModal();
    // The clipboard is opened after the dialog has closed, so the copy has to outlive it.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Registering a name again gives the same format number, so this finds the data stored under
    // the rich text format.
    const UINT rtfFormat = RegisterClipboardFormatW(CF_RTF);
    std::wstring text;
    std::string rtf;
    // The handle belongs to the clipboard: the text is copied while locked, and the handle is
    // neither freed nor used after CloseClipboard.
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(GlobalLock(h));
        GlobalUnlock(h);
    }
    if (HANDLE h = GetClipboardData(rtfFormat)) {
        rtf = static_cast<const char*>(GlobalLock(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    EXPECT_TRUE(contains(text, L"Device Name:\tTa{v}ra\r\n")) << testing::PrintToString(text);
    EXPECT_TRUE(contains(text, L"Model: \tTavra-T600"));
    ASSERT_EQ(rtf.rfind("{\\rtf", 0), 0u) << rtf;
    EXPECT_TRUE(contains(kvo::user::rtfToText(rtf), L"Device Name:\tTa{v}ra"));
}

TEST_F(ReportDialogTest, SaveWritesTheDocumentInTextModeWhereTheUserSaysAndProposesAValidName) {
    DeviceInfoReport report = infoReport(L"D1:A", L"7/7");
    FakeReportSource source;
    CDevInfoDlg dlg;
    dlg.m_pReport = &report;
    dlg.m_pProtocol = &source;
    const auto path = dir_ / "report";  // typed without an extension: saved as typed
    std::wstring proposed;
    drive::Script script;
    script.dialog([&](HWND h) {
        // The click opens the save dialog inside this handler; the second queued handler serves it
        // before the click returns.
        drive::click(drive::findById(h, IDC_DEV_REPORT_SAVE));
        drive::click(drive::findById(h, IDCANCEL));
    });
    script.dialog(saveAs(path.wstring(), &proposed));
    dlg.DoModal();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(proposed.rfind(L"D1_A_SN7_7_info_", 0), 0u) << testing::PrintToString(proposed);
    // The name carries the current time, so its digits cannot be foretold; only the length is
    // compared, with 14 digits and the extension.
    EXPECT_EQ(proposed.size(), std::wstring(L"D1_A_SN7_7_info_20240131142503.rtf").size());
    const std::string bytes = fileBytes(path);
    std::string expected = kvo::win::toAnsi(report.ToRtf(nullptr).GetString());
    // Text mode writes each LF as CR LF. After the insertion the LF stands at at + 1, so stepping
    // by 2 passes it; "a\nb" becomes "a\r\nb" and the search goes on at 3. A step of 1 would find
    // the same LF for ever.
    for (size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2) expected.insert(at, "\r");
    EXPECT_EQ(bytes, expected);
    EXPECT_TRUE(contains(kvo::user::rtfToText(bytes), L"Reads: \t1 \r\n")) << "the report as last read";
    EXPECT_EQ(source.infoReads, 1) << "saving reads nothing";
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
}

TEST_F(ReportDialogTest, SaveThatCannotOpenTheFileSaysSoAndCancelledSaveWritesNothing) {
    DeviceInfoReport report = infoReport();
    CDevInfoDlg dlg;
    dlg.m_pReport = &report;
    // The parent folder does not exist, so opening the file for writing fails.
    const auto missing = dir_ / "no-such-folder" / "r.rtf";
    drive::Script script;
    bool openAfterFailure = false;
    script.dialog([&](HWND h) {
        drive::click(drive::findById(h, IDC_DEV_REPORT_SAVE));  // fails
        openAfterFailure = IsWindowVisible(h);
        drive::click(drive::findById(h, IDC_DEV_REPORT_SAVE));  // cancelled
        drive::click(drive::findById(h, IDCANCEL));
    });
    // Queued in the order of appearance: the save dialog with the bad path, the error box, then
    // the second save dialog, which is cancelled.
    script.dialog(saveAs(missing.wstring()));
    script.answer(IDOK);
    script.dialog([](HWND fileDialog) { drive::click(drive::findById(fileDialog, IDCANCEL)); });
    dlg.DoModal();
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(openAfterFailure);
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Saving file failed!");
    EXPECT_EQ(boxes[0].caption, L"Error");
    // The mask picks the icon out of the box type, leaving the button bits aside.
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(ReportDialogTest, LogDialogReadsBothLogsOnOpenAndRefreshAndSavesUnderALogName) {
    // The fake's entries have state 6 and previous state 2, so their rows read "Ready" and then
    // "Service".
    DeviceLogReport report(L"D1-A", L"77", L"1.06", L"TCP_IP 127.0.0.28:10001", L"KvoVakuTavra v2.6.0.0",
                           [](int state) { return state == 6 ? CString(L"Ready") : CString(L"Service"); });
    FakeReportSource source;
    source.errorCount = 10;
    source.eventCount = 3;
    CDevLogDlg dlg;
    dlg.m_pReport = &report;
    dlg.m_pProtocol = &source;
    std::wstring caption, text, proposed;
    drive::Script script;
    script.dialog([&](HWND h) {
        caption = drive::text(h);
        text = shown(h);
        // Changed between opening and refresh, so the saved file shows which read it was made
        // from.
        source.errorCount = 0;  // the log was cleared meanwhile
        drive::click(drive::findById(h, IDOK));
        drive::click(drive::findById(h, IDC_DEV_REPORT_SAVE));
        drive::click(drive::findById(h, IDCANCEL));
    });
    script.dialog(saveAs((dir_ / "log.rtf").wstring(), &proposed));
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(caption, L"Device Log");
    EXPECT_TRUE(contains(text, L"Device Log Report\r\n")) << testing::PrintToString(text);
    EXPECT_TRUE(contains(text, L"Device Log List\r\n\r\nTotal Items:\t10\r\n"));
    // Entry 9 has 1000 - 9 = 991 hours.
    EXPECT_TRUE(contains(text, L"9\tReady\tService\t991.00000\t"));
    EXPECT_TRUE(contains(text, L"Device Component List\r\n\r\nTotal Items:\t3\r\n"));
    // Ten entries take two requests at opening, 8 from 0 and a short chunk of 2 from 8. The
    // refresh gets an empty chunk at 0 and stops there.
    EXPECT_EQ(source.errorStarts, (std::vector<DWORD>{0, 8, 0}));
    EXPECT_EQ(proposed.rfind(L"D1-A_SN77_log_", 0), 0u);
    const std::wstring saved = kvo::user::rtfToText(fileBytes(dir_ / "log.rtf"));
    // The "State" head belongs to the error table alone, so the zero cannot come from the event
    // table, which still has three entries.
    EXPECT_TRUE(contains(saved, L"Total Items:\t0\r\n\r\nID\tState")) << testing::PrintToString(saved);
    EXPECT_TRUE(contains(saved, L"No data!"));
}

}  // namespace
