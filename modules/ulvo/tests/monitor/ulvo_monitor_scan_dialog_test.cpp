// The Ulvo scan dialog with a scan the simulator's model gave: "To Clipboard"
// leaves the picture, the RTF document without a picture and the plain text;
// "Save To File" writes the document with the graph's picture, and a file that
// cannot be created is told with its box.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <fstream>
#include <sstream>

#include "UlvoDetScanDlg.h"
#include "UlvoScanReport.h"
#include "afxdlgs.h"
#include "kvo/win/codepage.h"
#include "ulvo_monitor_fixture.h"

namespace ulvo_monitor_test {
namespace {

class UlvoMonitorScanDialog : public UlvoMonitorTest {
protected:
    UlvoMonitorScanDialog() {
        m_Dir = std::filesystem::temp_directory_path() / ("ulvo_monitor_scan_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Dir);
        EXPECT_TRUE(m_Protocol.ReadScan(1, &m_Scan)) << "the simulator's intensity scan";
        m_Dialog.m_pScanData = &m_Scan;
        m_Dialog.m_pProtocol = &m_Protocol;
    }
    ~UlvoMonitorScanDialog() override { std::filesystem::remove_all(m_Dir); }

    // Clicks "Save To File" and answers the file dialog with `path`.
    void SaveAs(const std::filesystem::path& path) {
        drive::Script script;
        script.dialog([&](HWND h) {
            drive::click(drive::findById(h, IDC_ULVO_SCAN_SAVE));
            drive::click(drive::findById(h, IDCANCEL));
        });
        script.dialog([&](HWND fileDialog) {
            drive::type(drive::findById(fileDialog, CFileDialog::kFileNameEdit), path.wstring());
            drive::click(drive::findById(fileDialog, IDOK));
        });
        m_Dialog.DoModal();
        EXPECT_TRUE(script.finished());
    }

    std::filesystem::path m_Dir;
    CUlvoReportProtocol m_Protocol{m_Module.Device()};
    CUlvoScanData m_Scan{L"UV-2", L"1234", L"1.10", L"TCP 127.0.4.150:10001", L"KvoVakuUlvo v3.5.0.0"};
    CUlvoDetScanDlg m_Dialog;
};

TEST_F(UlvoMonitorScanDialog, CopyLeavesPictureRtfAndText) {
    ASSERT_FALSE(m_Scan.m_dWavelength.empty());
    drive::Script script;
    script.dialog([&](HWND h) {
        drive::click(drive::findById(h, IDC_ULVO_SCAN_TO_CLIPBOARD));
        drive::click(drive::findById(h, IDCANCEL));
    });
    m_Dialog.DoModal();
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
    EXPECT_EQ(rtf, kvo::win::toAnsi(UlvoScanToRtf(m_Scan, CString()).GetString()));
    EXPECT_EQ(text, kvo::win::toAnsi(UlvoScanToText(m_Scan).GetString()));
    EXPECT_TRUE(picture);
}

TEST_F(UlvoMonitorScanDialog, SaveWritesTheDocumentWithThePicture) {
    const std::filesystem::path path = m_Dir / "scan.rtf";
    SaveAs(path);
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good());
    std::stringstream content;
    content << in.rdbuf();
    // A text file: its lines end in CR LF.
    std::string saved = content.str();
    std::erase(saved, '\r');
    EXPECT_EQ(saved.rfind("{\\rtf", 0), 0u);
    EXPECT_NE(saved.find("\\emfblip"), std::string::npos) << "the graph goes with the document";
    const std::string withoutPicture = kvo::win::toAnsi(UlvoScanToRtf(m_Scan, CString()).GetString());
    // The rows after the picture are the document's own.
    const std::string tail = withoutPicture.substr(withoutPicture.size() / 2);
    EXPECT_NE(saved.find(tail.substr(0, 200)), std::string::npos);
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
}

TEST_F(UlvoMonitorScanDialog, SaveThatCannotCreateTheFileSaysSo) {
    SaveAs(m_Dir / "missing" / "scan.rtf");
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Saving file failed!");
    EXPECT_EQ(boxes[0].caption, L"Error");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONSTOP | MB_OK));
}

}  // namespace
}  // namespace ulvo_monitor_test
