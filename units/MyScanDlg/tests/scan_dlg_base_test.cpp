// The scan dialog base: the clipboard forms of a scan (8-bit RTF and text
// with their terminating zero, the graph's metafile) and clearing the graph.
#include <gtest/gtest.h>

#include <richedit.h>

#include <string>

#include "ScanDlgBase.h"
#include "kvo/user/drive.h"

namespace {

class TestScanDlg : public CScanDlgBase {
public:
    // The dialog itself is never created, so the template number 1 goes unused; 2219 is also the
    // number the fixture gives the graph.
    TestScanDlg() : CScanDlgBase(1, 2219) {}
    using CScanDlgBase::ClearGraph;
    using CScanDlgBase::CopyGraphToClipboard;
    using CScanDlgBase::CopyRtfToClipboard;
    using CScanDlgBase::CopyTextToClipboard;
};

// Answers the whole block by its size, not just up to the first zero, so the padding can be
// checked. The clipboard must be open. The handle stays the clipboard's and is only unlocked,
// never freed. A missing format gives an empty string.
std::string Block(UINT format) {
    std::string out;
    if (HANDLE h = ::GetClipboardData(format)) {
        const char* p = static_cast<const char*>(::GlobalLock(h));
        const SIZE_T size = ::GlobalSize(h);
        out.assign(p, size);
        ::GlobalUnlock(h);
    }
    return out;
}

class ScanDlgBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A popup that is never shown serves as the graph's parent and as the clipboard's owner.
        ASSERT_TRUE(m_Parent.CreateEx(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr));
        ASSERT_TRUE(m_Dlg.m_Graph.Create(CRect(0, 0, 400, 300), &m_Parent, 2219));
    }
    void TearDown() override {
        m_Dlg.m_Graph.DestroyWindow();
        m_Parent.DestroyWindow();
        kvo::user::drive::pump();
    }
    CWnd m_Parent;
    TestScanDlg m_Dlg;
};

TEST_F(ScanDlgBaseTest, TextsGoToTheClipboardAsAnsiWithTheirZero) {
    // Needs a real window: after opening with a null one, EmptyClipboard leaves the clipboard
    // without an owner and SetClipboardData fails.
    ASSERT_TRUE(::OpenClipboard(m_Parent.GetSafeHwnd()));
    ASSERT_TRUE(::EmptyClipboard());
    EXPECT_TRUE(TestScanDlg::CopyRtfToClipboard(L"{\\rtf1 \u010c}"));
    EXPECT_TRUE(TestScanDlg::CopyTextToClipboard(L"Wavelength [nm]\t\u010c"));
    EXPECT_TRUE(m_Dlg.CopyGraphToClipboard());
    const std::string rtf = Block(::RegisterClipboardFormatW(CF_RTF));
    const std::string text = Block(CF_TEXT);
    HANDLE picture = ::GetClipboardData(CF_ENHMETAFILE);
    ::CloseClipboard();

    // The length + 4 bytes, zero-filled: the text, its zero and three more.
    EXPECT_EQ(rtf, std::string("{\\rtf1 \xC8}") + std::string(4, '\0')) << "C with caron is 0xC8 in code page 1250";
    // The text is 17 bytes in the code page, so the block holds 21.
    EXPECT_EQ(text, std::string("Wavelength [nm]\t\xC8") + std::string(4, '\0'));
    ASSERT_NE(picture, nullptr);
    ENHMETAHEADER header{};
    ASSERT_TRUE(::GetEnhMetaFileHeader(static_cast<HENHMETAFILE>(picture), sizeof header, &header));
    EXPECT_GT(header.rclFrame.right, 0) << "the graph's own size";
}

TEST_F(ScanDlgBaseTest, NothingIsPlacedWithoutAnOpenClipboard) {
    // This test never opens the clipboard, so each copy gets as far as SetClipboardData, is
    // refused and must answer false.
    EXPECT_FALSE(TestScanDlg::CopyTextToClipboard(L"x"));
    EXPECT_FALSE(TestScanDlg::CopyRtfToClipboard(L"x"));
    EXPECT_FALSE(m_Dlg.CopyGraphToClipboard());
}

TEST_F(ScanDlgBaseTest, ClearGraphRemovesPlotsLinesAndOverlayButKeepsTheRange) {
    CSimpleGraph& graph = m_Dlg.m_Graph;
    const double x[] = {200, 300}, y[] = {1, 2};
    graph.AddPlot(L"Signal", 2, x, y, RGB(0, 0, 192));
    graph.AddVLine(true, L"254", 254.0, RGB(0, 0, 0));
    graph.SetLegendText(L"DEMO", 1, -75);
    // The upper y bound of 1 lies below the plot's highest value, 2, so finding 1 afterwards
    // proves that the set range was kept and not fitted to data.
    graph.SetRange(200, 800, -1, 1);
    m_Dlg.ClearGraph();
    EXPECT_EQ(graph.GetPlotCount(), 0u);
    // A null line at index 0 means that none is left.
    EXPECT_EQ(graph.GetVLine(0), nullptr);
    EXPECT_TRUE(graph.GetMessageText().IsEmpty());
    double x0, x1, y0, y1;
    graph.GetRange(x0, x1, y0, y1);
    EXPECT_EQ(x0, 200.0);
    EXPECT_EQ(y1, 1.0);
}

}  // namespace
