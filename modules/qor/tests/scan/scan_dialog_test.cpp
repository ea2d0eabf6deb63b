// The Qor scan dialog driven as a user would: the buttons a scan kind
// offers, the ranges the graph is drawn over, a repeated scan, the
// clipboard's three forms and saving as RTF or CSV.
#include <gtest/gtest.h>

#include <richedit.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <afxdlgs.h>

#include "CtrlApp.h"
#include "DetScanDlg.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "kvo/win/codepage.h"
#include "qor_link_module.h"
#include "qor_reports_ids.h"
#include "qor_scripted_protocol.h"
#include "qor_stream.h"
#include "qor_warnings.h"

namespace {

namespace drive = kvo::user::drive;
using qor_test::LinkModule;
using qor_test::QorTestDevice;
using qor_test::ScriptedReportProtocol;

// The span is first widened, then 2 % of it is added at each end. For CCD, 5000 to 5300 is widened
// around its middle 5150 to 4650 to 5650, and 20 more each way gives 4630 to 5670; a span of 2000
// is already wide enough and just gains 40. The other kinds are stretched to include 0 and 50: 5
// to 20 becomes 0 to 50, then -1 to 51, and 70 to 90 becomes 0 to 90, then -1.8 to 91.8.
TEST(QorScanRange, CcdSpansAThousandMillivoltsOthersZeroToFifty) {
    struct Case {
        const char* name;
        int kind;
        double yMin, yMax, wantMin, wantMax;
    } cases[] = {
        {"CCD over 300 mV", QOR_SCAN_CCD, 5000, 5300, 4630, 5670},
        {"CCD over 2000 mV keeps its span", QOR_SCAN_CCD, 1000, 3000, 960, 3040},
        {"absorbance 5-20 mAU", QOR_SCAN_ABSORBANCE, 5, 20, -1, 51},
        {"negative absorbance", QOR_SCAN_ABSORBANCE, -50, 10, -52, 52},
        {"intensity above 50", QOR_SCAN_INTENSITY, 70, 90, -1.8, 91.8},
    };
    for (const Case& c : cases) {
        // GetScanYRange changes both arguments in place, so copies are passed and the case keeps
        // its input.
        double lo = c.yMin, hi = c.yMax;
        CDetScanDlg::GetScanYRange(c.kind, lo, hi);
        EXPECT_NEAR(lo, c.wantMin, 1e-9) << c.name;
        EXPECT_NEAR(hi, c.wantMax, 1e-9) << c.name;
    }
}

class ScanDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        AFX_MANAGE_STATE(m_Module.State());
        SetDemoMode(0);
        // Taken before a test opens a dialog, so TearDown can tell whether one left a window
        // behind.
        m_Baseline = kvo::user::windowCount();
        kvo::user::clearMessageBoxLog();
        m_Dir = std::filesystem::temp_directory_path() / ("qor_scan_dialog_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Dir);
        m_Device.m_Record.m_bSeries18 = true;
        m_Scan.m_nKind = QOR_SCAN_ABSORBANCE;
        // Four points: 250 to 253 nm with 5, 10, 15 and 20 mAU and no errors. The ranges and the
        // last table row expected further down follow from these.
        for (int i = 0; i < 4; ++i) {
            m_Scan.m_dWavelength.push_back(250 + i);
            m_Scan.m_dSignal.push_back(5 + 5 * i);
            m_Scan.m_nError.push_back(0);
        }
    }
    void TearDown() override {
        // Pending messages are handled before the windows are counted, so one whose destruction is
        // still queued is not taken for a leftover.
        drive::pump();
        CWnd::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), m_Baseline) << "windows left behind";
        std::filesystem::remove_all(m_Dir);
        AFX_MANAGE_STATE(m_Module.State());
        // One test turns demo mode on, and the setting must not reach the next test.
        SetDemoMode(0);
    }
    static bool Enabled(HWND dialog, int id) { return drive::isEnabled(drive::findById(dialog, id)); }
    // The ids come back in the fixed order of this list, not in screen order, so expected lists
    // must be written in the same order.
    static std::vector<int> EnabledButtons(HWND dialog) {
        std::vector<int> ids;
        for (int id : {IDC_QOR_SCAN_CCD, IDC_QOR_SCAN_ABS, IDC_QOR_SCAN_INT, IDC_QOR_SCAN_AUTOZERO,
                       IDC_QOR_SCAN_TO_CLIPBOARD, IDC_QOR_SCAN_SAVE, IDCANCEL})
            if (Enabled(dialog, id)) ids.push_back(id);
        return ids;
    }
    static std::string FileBytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The text as a text-mode file holds it: 8-bit, CR LF.
    static std::string AsTextFile(const CString& text) {
        std::string bytes = kvo::win::toAnsi(text.GetString());
        // After the insertion `at` points to the CR, and the step of 2 passes the whole line end.
        // Otherwise the same line feed would be found again.
        for (size_t at = 0; (at = bytes.find('\n', at)) != std::string::npos; at += 2) bytes.insert(at, "\r");
        return bytes;
    }
    // The dialog over the test's scan and `protocol`, opened for absorbance.
    void OverAbsorbance(CDetScanDlg& dlg, ScriptedReportProtocol& protocol) {
        // The dialog gets plain pointers, so the scan and the protocol must live longer than it
        // does. A repeated scan is written into this same m_Scan.
        dlg.m_pScanData = &m_Scan;
        dlg.m_pProtocol = &protocol;
        dlg.m_bAbsorbance = 1;
    }
    // Clicks "Save To File" and answers the file dialog with `path`.
    void SaveAs(CDetScanDlg& dlg, const std::filesystem::path& path, std::wstring* proposed = nullptr) {
        // The file dialog opens inside the Save click, so the second handler runs nested in the
        // first, and Cancel is clicked after saving has ended.
        drive::Script script;
        script.dialog([&](HWND h) {
            drive::click(drive::findById(h, IDC_QOR_SCAN_SAVE));
            drive::click(drive::findById(h, IDCANCEL));
        });
        script.dialog([&](HWND fileDialog) {
            HWND name = drive::findById(fileDialog, CFileDialog::kFileNameEdit);
            // The proposed name has to be read before the path is typed over it.
            if (proposed) *proposed = drive::text(name);
            drive::type(name, path.wstring());
            drive::click(drive::findById(fileDialog, IDOK));
        });
        dlg.DoModal();
        EXPECT_TRUE(script.finished());
    }

    LinkModule m_Module;
    QorTestDevice m_Device;
    // A serial number with a slash and two dots would lead to another folder if it went into a
    // file name unchanged.
    CQorScanData m_Scan{L"Qor18DAD800", L"7/..", L"2.10", L"TCP 127.0.0.5:10001", L"KvoVakuQor 1.0"};
    std::size_t m_Baseline = 0;
    std::filesystem::path m_Dir;
};

TEST_F(ScanDialogTest, ScanKindDecidesTheButtonsAndTheRange) {
    AFX_MANAGE_STATE(m_Module.State());
    // Which scan buttons are enabled follows from how the dialog was opened: CCD alone, or
    // absorbance, intensity and autozero together. Copy, save and cancel are there in both. The
    // signals 5 to 20 have their middle at 12.5, so the CCD range is 12.5 plus and minus 520 (500
    // and the 2 % margin).
    struct Case {
        const char* name;
        int absorbance;
        int kind;
        std::vector<int> enabled;
        double yMin, yMax;
    } cases[] = {
        {"opened for a CCD scan", 0, QOR_SCAN_CCD,
         {IDC_QOR_SCAN_CCD, IDC_QOR_SCAN_TO_CLIPBOARD, IDC_QOR_SCAN_SAVE, IDCANCEL}, 5 + 7.5 - 520, 5 + 7.5 + 520},
        {"opened for an absorbance scan", 1, QOR_SCAN_ABSORBANCE,
         {IDC_QOR_SCAN_ABS, IDC_QOR_SCAN_INT, IDC_QOR_SCAN_AUTOZERO, IDC_QOR_SCAN_TO_CLIPBOARD, IDC_QOR_SCAN_SAVE,
          IDCANCEL},
         -1, 51},
    };
    for (const Case& c : cases) {
        m_Scan.m_nKind = c.kind;
        CDetScanDlg dlg;
        dlg.m_pScanData = &m_Scan;
        dlg.m_bAbsorbance = c.absorbance;
        std::wstring caption;
        std::vector<int> enabled;
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        drive::Script script;
        script.dialog([&](HWND h) {
            caption = drive::text(h);
            enabled = EnabledButtons(h);
            dlg.m_Graph.GetRange(x0, x1, y0, y1);
            drive::click(drive::findById(h, IDCANCEL));
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.name;
        EXPECT_EQ(caption, L"Detector Scan");
        EXPECT_EQ(enabled, c.enabled) << c.name;
        // The wavelength axis runs exactly from the first to the last point; unlike the signal
        // axis it gets no margin.
        EXPECT_EQ(x0, 250.0) << c.name;
        EXPECT_EQ(x1, 253.0) << c.name;
        EXPECT_NEAR(y0, c.yMin, 1e-9) << c.name;
        EXPECT_NEAR(y1, c.yMax, 1e-9) << c.name;
        EXPECT_EQ(dlg.m_Graph.GetPlotCount(), 1u);
        EXPECT_TRUE(dlg.m_Graph.GetMessageText().IsEmpty()) << c.name;
    }
}

TEST_F(ScanDialogTest, RepeatedScanRunsThroughTheProtocolAndDemoIsMarked) {
    AFX_MANAGE_STATE(m_Module.State());
    ScriptedReportProtocol protocol(&m_Device);
    // Two absorbance points: 300 nm 1.00 mAU, 301 nm -1.00 mAU.
    protocol.m_Replies["#SAr\n"] = "SArX12CY12DZ6:000064600064:00025Aabcdefghij\n";
    CDetScanDlg dlg;
    OverAbsorbance(dlg, protocol);
    std::vector<int> enabledAfter;
    std::wstring overlayAfterFailure;
    drive::Script script;
    script.dialog([&](HWND h) {
        drive::click(drive::findById(h, IDC_QOR_SCAN_ABS));
        // Read after the successful scan and before the failing one, to show that a repeated scan
        // leaves the same buttons enabled as before.
        enabledAfter = EnabledButtons(h);
        drive::click(drive::findById(h, IDC_QOR_SCAN_INT));  // no reply scripted: the scan fails
        overlayAfterFailure = dlg.m_Graph.GetMessageText().GetString();
        drive::click(drive::findById(h, IDCANCEL));
    });
    dlg.DoModal();
    EXPECT_EQ(protocol.Requests(), (std::vector<std::string>{"#SAr\n", "#SIr\n"}));
    EXPECT_EQ(enabledAfter, (std::vector<int>{IDC_QOR_SCAN_ABS, IDC_QOR_SCAN_INT, IDC_QOR_SCAN_AUTOZERO,
                                              IDC_QOR_SCAN_TO_CLIPBOARD, IDC_QOR_SCAN_SAVE, IDCANCEL}));
    EXPECT_EQ(overlayAfterFailure, L"The scan is not available!");
    // The failed intensity scan also clears the absorbance data that the click before it had
    // stored.
    EXPECT_EQ(m_Scan.m_nKind, QOR_SCAN_EMPTY) << "a failed scan leaves nothing behind";

    // m_Scan is empty at this point, so the points counted below can only come from the demo scan.
    SetDemoMode(1);
    CDetScanDlg demo;
    demo.m_pScanData = &m_Scan;
    demo.m_pProtocol = &protocol;
    demo.m_bAbsorbance = 1;
    std::wstring overlay;
    size_t points = 0;
    drive::Script demoScript;
    demoScript.dialog([&](HWND h) {
        drive::click(drive::findById(h, IDC_QOR_SCAN_ABS));
        overlay = demo.m_Graph.GetMessageText().GetString();
        // Counted inside the handler, right after the click that made the scan.
        points = m_Scan.m_dWavelength.size();
        drive::click(drive::findById(h, IDCANCEL));
    });
    demo.DoModal();
    EXPECT_EQ(overlay, L"DEMO");
    EXPECT_EQ(points, 201u);
    // The protocol is shared with the first dialog, so the two requests are the ones already
    // checked above.
    EXPECT_EQ(protocol.Requests().size(), 2u) << "demo mode sends nothing";
}

TEST_F(ScanDialogTest, ARefusedAutozeroIsTold) {
    AFX_MANAGE_STATE(m_Module.State());
    // The capture spans all three attempts, so the counts add up: the refusal gives 1, the
    // accepted autozero leaves it at 1, and the missing answer makes it 2.
    kvo::sdk::MessageCapture capture;
    ScriptedReportProtocol protocol(&m_Device);
    CDetScanDlg dlg;
    OverAbsorbance(dlg, protocol);
    std::vector<int> told;
    drive::Script script;
    script.dialog([&](HWND h) {
        // The null entry stands for silence: the scripted reply is removed, so the command gets no
        // answer.
        for (const char* reply : std::initializer_list<const char*>{"ZRwERR\n", "ZRwT\n", nullptr}) {
            if (reply) protocol.m_Replies["#ZRw\n"] = reply;
            else protocol.m_Replies.erase("#ZRw\n");  // no answer
            drive::click(drive::findById(h, IDC_QOR_SCAN_AUTOZERO));
            told.push_back(qor_test::CountWarnings(capture, IDS_QOR_AUTOZERO_FAILED));
        }
        drive::click(drive::findById(h, IDCANCEL));
    });
    dlg.DoModal();
    EXPECT_EQ(told, (std::vector<int>{1, 1, 2})) << "refused, carried out, not answered";
}

TEST_F(ScanDialogTest, CopyPlacesPictureRtfAndText) {
    AFX_MANAGE_STATE(m_Module.State());
    CDetScanDlg dlg;
    dlg.m_pScanData = &m_Scan;
    dlg.m_bAbsorbance = 1;
    drive::Script script;
    script.dialog([&](HWND h) {
        drive::click(drive::findById(h, IDC_QOR_SCAN_TO_CLIPBOARD));
        drive::click(drive::findById(h, IDCANCEL));
    });
    dlg.DoModal();
    // The clipboard must stay open while its data is read. The handles belong to the clipboard, so
    // the contents are copied into strings under the lock and the handles are not freed here.
    ASSERT_TRUE(::OpenClipboard(nullptr));
    std::string rtf, text;
    if (HANDLE h = ::GetClipboardData(::RegisterClipboardFormatW(CF_RTF))) {
        rtf = static_cast<const char*>(::GlobalLock(h));
        ::GlobalUnlock(h);
    }
    if (HANDLE h = ::GetClipboardData(CF_TEXT)) {
        text = static_cast<const char*>(::GlobalLock(h));
        ::GlobalUnlock(h);
    }
    const bool picture = ::GetClipboardData(CF_ENHMETAFILE) != nullptr;
    ::CloseClipboard();
    CString wantRtf, wantText;
    // A null picture gives the document without its graph, which is the form expected on the
    // clipboard; the picture travels there as a separate metafile.
    m_Scan.ToRtf(wantRtf, nullptr);
    m_Scan.ToText(wantText, false);
    EXPECT_EQ(rtf, kvo::win::toAnsi(wantRtf.GetString())) << "the document without its picture";
    EXPECT_EQ(text, kvo::win::toAnsi(wantText.GetString())) << "tab-separated";
    EXPECT_TRUE(picture);
}

TEST_F(ScanDialogTest, SaveChoosesCsvByExtensionAndProposesANameInsideTheFolder) {
    AFX_MANAGE_STATE(m_Module.State());
    CString csv;
    m_Scan.ToText(csv, true);
    // The extension decides the format without regard to case, so both names must give the same
    // CSV bytes.
    for (const char* file : {"scan.csv", "SCAN.CSV"}) {
        CDetScanDlg dlg;
        dlg.m_pScanData = &m_Scan;
        std::wstring proposed;
        SaveAs(dlg, m_Dir / file, &proposed);
        EXPECT_EQ(FileBytes(m_Dir / file), AsTextFile(csv)) << file;
        // Only the slash of the serial number is replaced, giving "7_..". The two dots may stay,
        // because without a separator they cannot lead out of the folder.
        EXPECT_EQ(proposed.rfind(L"Qor_SN7_.._scanABS_", 0), 0u) << CStringA(proposed.c_str()).GetString();
        EXPECT_EQ(proposed.find_first_of(L"/\\"), std::wstring::npos);
    }
    CDetScanDlg dlg;
    dlg.m_pScanData = &m_Scan;
    SaveAs(dlg, m_Dir / "scan.rtf");
    const std::string rtf = FileBytes(m_Dir / "scan.rtf");
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1250", 0), 0u);
    EXPECT_NE(rtf.find("{\\fs18\\b Graph\\par}\r\n{\\*\\shppict{\\pict\\picscalex"), std::string::npos)
        << "the file's document carries the graph";
    // The last of the four points, 253 nm with 20 mAU and error 0, closes the document, so the
    // whole table has been written.
    EXPECT_NE(rtf.find("253.00\\tab 20.000000\\tab 0\\par\r\n}"), std::string::npos);
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
}

TEST_F(ScanDialogTest, SaveThatCannotCreateTheFileSaysSo) {
    AFX_MANAGE_STATE(m_Module.State());
    CDetScanDlg dlg;
    dlg.m_pScanData = &m_Scan;
    // SetUp creates m_Dir but no "missing" folder in it, so the file cannot be created.
    SaveAs(dlg, m_Dir / "missing" / "scan.rtf");
    const auto log = kvo::user::messageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, L"Saving file failed!");
    EXPECT_EQ(log[0].caption, L"Error");
    // The type also holds the button bits, so the icon is masked out before it is compared.
    EXPECT_EQ(log[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
}

TEST_F(ScanDialogTest, WithoutScanDataTheGraphSaysSoAndCopyAndSaveDoNothing) {
    AFX_MANAGE_STATE(m_Module.State());
    // The clipboard is emptied first. Otherwise text left by another test could hide whether Copy
    // wrote anything.
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    ::CloseClipboard();
    CDetScanDlg dlg;
    std::wstring overlay;
    drive::Script script;  // no file dialog may open
    script.dialog([&](HWND h) {
        overlay = dlg.m_Graph.GetMessageText().GetString();
        drive::click(drive::findById(h, IDC_QOR_SCAN_TO_CLIPBOARD));
        drive::click(drive::findById(h, IDC_QOR_SCAN_SAVE));
        drive::click(drive::findById(h, IDCANCEL));
    });
    dlg.DoModal();
    EXPECT_TRUE(script.finished());
    // The script has a handler for the scan dialog alone, so a file dialog opened by Save would be
    // listed here.
    EXPECT_TRUE(script.unexpected().empty());
    EXPECT_EQ(overlay, L"The scan is not available!");
    ASSERT_TRUE(::OpenClipboard(nullptr));
    EXPECT_EQ(::GetClipboardData(CF_TEXT), nullptr);
    ::CloseClipboard();
}

}  // namespace
