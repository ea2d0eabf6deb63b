// The graph as a window: its class, layout in a real client area, what the
// paint shows (PNG snapshot and pixels), the mouse read-out, and the
// metafile and RTF exports.
#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <filesystem>
#include <string>

#include "SimpleGraph.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace {

// The sums of the three channels matter as well as the colours: the read-out test counts a pixel
// as dark when its sum is below 300.
constexpr COLORREF kBand = RGB(255, 255, 192);
constexpr COLORREF kPlot = RGB(0, 0, 192);
constexpr COLORREF kLine = RGB(0, 160, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

class GraphWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Counted before the fixture makes its own windows, so that TearDown can tell a leaked
        // window from one that existed already. A fatal failure in SetUp skips the test body, but
        // TearDown still runs.
        baseline_ = kvo::user::windowCount();
        ASSERT_TRUE(parent_.CreateEx(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 520, 320, nullptr, nullptr));
        ASSERT_TRUE(graph_.Create(CRect(10, 10, 510, 310), &parent_, 2241));
        kvo::user::drive::pump();
    }
    void TearDown() override {
        graph_.DestroyWindow();
        parent_.DestroyWindow();
        kvo::user::drive::pump();
        // MFC normally drops its temporary wrapper objects when a message loop goes idle. The test
        // does not rely on that and empties the maps by hand, so no wrapper outlasts it.
        CWnd::DeleteTempMap();
        CDC::DeleteTempMap();
        CGdiObject::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), baseline_) << "windows left behind";
    }

    // A spectrum as the monitor shows it: one plot, two channel lines, the
    // usable range as a band.
    void fillSpectrum() {
        graph_.ShowTitle(false);
        graph_.AddPlot(L"Abs scan", kPlot);
        std::vector<double> y;
        // 101 points with y between 10 and 90, so any height above 90 is free of the curve. With
        // the start 200 and step 4 given below, the last one falls on x = 600, the end of the
        // range.
        for (int i = 0; i <= 100; ++i) y.push_back(50.0 + 40.0 * std::sin(i / 10.0));
        graph_.SetPlotData(0, static_cast<unsigned>(y.size()), 200.0, 4.0, y.data());
        graph_.AddVLine(true, L"wl-line", 254.0, kLine);
        graph_.AddVLine(true, L"wl-line", 700.0, kLine);
        graph_.AddBand(300.0, 400.0, kBand);
        graph_.SetXAxisTitleText(L"Wavelength [nm]");
        graph_.SetYAxisTitleText(L"Absorbance [mAU]");
        graph_.SetRange(200.0, 600.0, 0.0, 100.0);
    }
    COLORREF at(int x, int y) { return kvo::user::pixel(graph_.GetSafeHwnd(), CPoint(x, y)); }
    // Turns a data value into a client pixel. The limits repeat those set in fillSpectrum, so both
    // must change together, and a Redraw has to lay out the plot area first.
    COLORREF atValue(double x, double y) {
        const CRect& a = graph_.GetPlotArea();
        const GraphMapping map{a, 200.0, 600.0, 0.0, 100.0};
        return at(map.Column(x), map.Row(y));
    }

    CWnd parent_;
    CSimpleGraph graph_;

private:
    std::size_t baseline_ = 0;
};

TEST_F(GraphWindow, ClassIsPerModuleAndTheBorderSunken) {
    wchar_t name[64] = {};
    ::GetClassName(graph_.GetSafeHwnd(), name, 64);
    EXPECT_STREQ(name, L"MFCSimpleGraph");
    WNDCLASS wc{};
    ASSERT_TRUE(::GetClassInfo(AfxGetInstanceHandle(), L"MFCSimpleGraph", &wc));
    EXPECT_EQ(wc.style & (CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS), UINT(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS));
    EXPECT_TRUE(graph_.GetExStyle() & WS_EX_CLIENTEDGE);
    EXPECT_TRUE(CSimpleGraph::RegisterWindowClass()) << "a second registration finds the class";
}

TEST_F(GraphWindow, ACustomControlOfTheClassBecomesTheGraph) {
    // As a dialog template holds it: a window of the class, subclassed later.
    HWND custom = ::CreateWindowEx(0, L"MFCSimpleGraph", L"Custom2", WS_CHILD | WS_VISIBLE, 0, 0, 240, 160,
                                   parent_.GetSafeHwnd(), reinterpret_cast<HMENU>(2242), AfxGetInstanceHandle(), nullptr);
    ASSERT_NE(custom, nullptr);
    CSimpleGraph graph;
    ASSERT_TRUE(graph.SubclassWindow(custom));
    EXPECT_TRUE(graph.GetExStyle() & WS_EX_CLIENTEDGE) << "sunken once subclassed";
    // The band spans the middle half of the x range 0..1, so the centre of the plot area must show
    // its colour.
    graph.AddBand(0.25, 0.75, kBand);
    graph.SetRange(0.0, 1.0, 0.0, 1.0);
    graph.Redraw();
    EXPECT_EQ(kvo::user::pixel(custom, graph.GetPlotArea().CenterPoint()), kBand);
    EXPECT_TRUE(graph.DestroyWindow());
}

TEST_F(GraphWindow, LayoutLeavesRoomForTitlesTicksAndLegend) {
    fillSpectrum();
    graph_.Redraw();
    const CRect& a = graph_.GetPlotArea();
    CRect client;
    graph_.GetClientRect(&client);
    EXPECT_FALSE(graph_.IsLayoutDirty());
    EXPECT_GT(a.left, 20) << "y title and labels on the left";
    EXPECT_LT(a.bottom, client.bottom - 20) << "x title and labels below";
    const CRect& legend = graph_.GetLegendRect();
    EXPECT_EQ(legend.right, client.right - 1 - 6);
    EXPECT_EQ(legend.top, client.top + 1 + 6);
    EXPECT_LE(a.right, legend.left);
    // 200..600 aims at 10 intervals: 40 -> step 50.
    ASSERT_EQ(graph_.GetXTicks().size(), 9u);
    // Step 50 gives 200, 250 and so on to 600: eight intervals, nine ticks. The fatal size check
    // above keeps front() off an empty list.
    EXPECT_EQ(graph_.GetXTicks().front().text, CString(L"200"));
    EXPECT_EQ(graph_.GetYTicks().back().text, CString(L"100"));

    const int topWithoutTitle = a.top;
    graph_.ShowTitle(true);
    graph_.Redraw();
    EXPECT_GT(graph_.GetPlotArea().top, topWithoutTitle) << "the title takes a strip on top";
}

TEST_F(GraphWindow, PixelToValueInsideThePlotAreaOnly) {
    fillSpectrum();
    graph_.Redraw();
    const CRect a = graph_.GetPlotArea();
    double x = 0, y = 0;
    // CRect's right and bottom edges are exclusive, so the range's ends lie on the outermost
    // pixels inside: column a.left is 200 and a.right - 1 is 600, row a.bottom - 1 is 0 and a.top
    // is 100.
    ASSERT_TRUE(graph_.PixelToValue(a.left, a.bottom - 1, x, y));
    EXPECT_DOUBLE_EQ(x, 200.0);
    EXPECT_DOUBLE_EQ(y, 0.0);
    ASSERT_TRUE(graph_.PixelToValue(a.right - 1, a.top, x, y));
    EXPECT_DOUBLE_EQ(x, 600.0);
    EXPECT_DOUBLE_EQ(y, 100.0);
    EXPECT_FALSE(graph_.PixelToValue(a.right, a.top, x, y));
    EXPECT_FALSE(graph_.PixelToValue(a.left, a.top - 1, x, y));
}

TEST_F(GraphWindow, SnapshotShowsBandPlotAndLines) {
    fillSpectrum();
    graph_.Redraw();
    const auto png = std::filesystem::temp_directory_path() / "kvo_simple_graph.png";
    ASSERT_TRUE(kvo::user::snapshot(parent_.GetSafeHwnd(), png));
    EXPECT_GT(std::filesystem::file_size(png), 2000u);

    // The curve peaks at 50 + 40 = 90, so at y = 95 the pixel shows what lies behind it. The band
    // covers 300..400, so 350 is in and 450 is out.
    EXPECT_EQ(atValue(350.0, 95.0), kBand) << "inside the band, above the curve";
    EXPECT_EQ(atValue(450.0, 95.0), kWhite) << "outside the band";
    // The curve passes through each data point's pixel.
    const double x = 200.0 + 4.0 * 30, y = 50.0 + 40.0 * std::sin(3.0);
    // Point 30: x = 200 + 4 * 30 = 320 and y = 50 + 40 * sin(3.0), about 55.6. That x is inside
    // the band, so the check also shows that the curve is drawn over the band.
    EXPECT_EQ(atValue(x, y), kPlot);
    // A dotted line: some of its pixels in a short run are the line's colour.
    const CRect& a = graph_.GetPlotArea();
    const int column = GraphMapping{a, 200.0, 600.0, 0.0, 100.0}.Column(254.0);
    int lineDots = 0;
    // Each comparison adds 0 or 1 over ten rows near the top. A solid line would count 10 and a
    // missing one 0; the bounds 3 to 8 leave room for where the dot pattern starts.
    for (int r = a.top + 2; r < a.top + 12; ++r) lineDots += at(column, r) == kLine;
    EXPECT_GE(lineDots, 3);
    EXPECT_LE(lineDots, 8) << "dotted, not solid";
    // The line at 700 lies beyond the range: nothing drawn at the right edge.
    EXPECT_NE(at(a.right - 1, a.top + 3), kLine);
}

TEST_F(GraphWindow, MessageHidesDataUnlessAsked) {
    fillSpectrum();
    graph_.SetMessage(L"Lamp is OFF", false);
    graph_.Redraw();
    EXPECT_EQ(atValue(350.0, 95.0), kWhite) << "no band under a message";
    graph_.SetMessage(L"DEMO", true, -40);
    graph_.Redraw();
    EXPECT_EQ(atValue(350.0, 95.0), kBand) << "data under the message when asked";
    graph_.SetMessage(L"");
    graph_.Redraw();
    EXPECT_EQ(atValue(350.0, 95.0), kBand);
}

TEST_F(GraphWindow, CursorReadoutFollowsTheMouseInsideThePlot) {
    fillSpectrum();
    graph_.Redraw();
    const CRect a = graph_.GetPlotArea();
    // The read-out sits right-aligned at the plot's top right corner.
    const CRect readout(a.right - 80, a.top + 2, a.right - 2, a.top + 14);
    // Counts pixels whose three channels add up to less than 300. White gives 765 and the band
    // 702, but the plot colour gives 192 and the line colour 160, so the zero expected before the
    // mouse moves also shows that neither crosses the rectangle.
    auto inked = [&] {
        int n = 0;
        for (int x = readout.left; x < readout.right; ++x)
            for (int y = readout.top; y < readout.bottom; ++y) {
                // Antialiased text: count clearly dark pixels, not exact black.
                const COLORREF c = at(x, y);
                n += GetRValue(c) + GetGValue(c) + GetBValue(c) < 300;
            }
        return n;
    };
    EXPECT_EQ(inked(), 0);
    const CPoint inside = a.CenterPoint();
    graph_.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(inside.x, inside.y));
    kvo::user::drive::pump();
    EXPECT_GT(inked(), 10) << "read-out drawn";
    graph_.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(a.left - 5, a.top - 5));
    kvo::user::drive::pump();
    EXPECT_EQ(inked(), 0) << "gone when the mouse leaves the plot area";
}

TEST_F(GraphWindow, MetafileExportPlaysBackTheGraph) {
    fillSpectrum();
    graph_.Redraw();
    HENHMETAFILE hemf = graph_.CreateMetafile();
    ASSERT_NE(hemf, nullptr);
    ENHMETAHEADER header{};
    ASSERT_TRUE(::GetEnhMetaFileHeader(hemf, sizeof header, &header));
    EXPECT_EQ(header.dSignature, ENHMETA_SIGNATURE);
    CRect client;
    graph_.GetClientRect(&client);
    CClientDC dc(&graph_);
    // The frame is in hundredths of a millimetre: pixels times the device's width in millimetres
    // times 100, over its width in pixels. With 480 pixels on a device 1920 pixels and 500 mm wide
    // that is 480 * 500 * 100 / 1920 = 12500.
    const int expectRight = client.right * dc.GetDeviceCaps(HORZSIZE) * 100 / dc.GetDeviceCaps(HORZRES);
    EXPECT_EQ(header.rclFrame.right, expectRight);
    wchar_t description[64] = {};
    ASSERT_GT(::GetEnhMetaFileDescription(hemf, 64, description), 0u);
    EXPECT_STREQ(description, L"SimpleGraph");
    // The description is two strings, one after the other: the first takes 11 characters and a
    // NUL, so the second begins at index 12.
    EXPECT_STREQ(description + 12, L"graph");

    // Played back at the window's size, the band and curve reappear.
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(&dc));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height()));
    CBitmap* old = mem.SelectObject(&bitmap);
    // Black first, so the white and band pixels checked below must come from the metafile's own
    // records and not from an untouched bitmap.
    mem.FillSolidRect(&client, RGB(0, 0, 0));
    ASSERT_TRUE(::PlayEnhMetaFile(mem.GetSafeHdc(), hemf, &client));
    const GraphMapping map{graph_.GetPlotArea(), 200.0, 600.0, 0.0, 100.0};
    EXPECT_EQ(mem.GetPixel(map.Column(350.0), map.Row(95.0)), kBand);
    EXPECT_EQ(mem.GetPixel(map.Column(450.0), map.Row(95.0)), kWhite);
    // The bitmap has to leave the DC before its destructor runs, since GDI does not delete a
    // bitmap that is still selected.
    mem.SelectObject(old);
    EXPECT_TRUE(CSimpleGraph::DeleteEnhMetaFileChecked(hemf));
    EXPECT_FALSE(CSimpleGraph::DeleteEnhMetaFileChecked(nullptr));
}

TEST_F(GraphWindow, RtfPictureFragmentCarriesTheMetafile) {
    fillSpectrum();
    EXPECT_TRUE(graph_.MetafileToRtf(nullptr, true).IsEmpty());
    // The explicit NUL at the end and the literal's own one form the double NUL that ends a
    // metafile description.
    HENHMETAFILE hemf = graph_.CreateMetafile(nullptr, L"Kvo\0spectrum\0");
    ASSERT_NE(hemf, nullptr);
    ENHMETAHEADER header{};
    ::GetEnhMetaFileHeader(hemf, sizeof header, &header);
    const UINT size = ::GetEnhMetaFileBits(hemf, 0, nullptr);
    std::vector<BYTE> bytes(size);
    ::GetEnhMetaFileBits(hemf, size, bytes.data());
    const std::wstring rtf = graph_.MetafileToRtf(hemf, true).GetString();
    CSimpleGraph::DeleteEnhMetaFileChecked(hemf);

    CString expected;
    const long w = header.rclFrame.right, h = header.rclFrame.bottom;
    // The goal sizes are twips, 1440 to the inch, and the frame has 2540 units to the inch: a
    // width of 12500 becomes 12500 * 1440 / 2540 = 7086.6, rounded to 7087.
    expected.Format(L"{\\*\\shppict{\\pict\\picscalex50\\picscaley50\\picw%ld\\pich%ld\\picwgoal%ld\\pichgoal%ld\\emfblip\n",
                    w, h, std::lround(w * 1440.0 / 2540.0), std::lround(h * 1440.0 / 2540.0));
    ASSERT_EQ(rtf.compare(0, std::size_t(expected.GetLength()), expected.GetString()), 0) << std::string(rtf.begin(), rtf.begin() + 120);
    EXPECT_GT(w, 0);
    // 64 bytes to a line, lowercase hex, then the closing braces. The old
    // format is not produced here, so its group is left out.
    std::wstring hex = rtf.substr(std::size_t(expected.GetLength()));
    ASSERT_GE(hex.size(), 3u);
    EXPECT_EQ(hex.substr(hex.size() - 3), L"}}\n");
    hex.resize(hex.size() - 3);
    std::vector<BYTE> decoded;
    std::size_t lineLength = 0;
    // The index moves by one at a line break and by two after a byte. The line length is checked
    // at a break, so a last line ended by the braces may be shorter.
    for (std::size_t i = 0; i < hex.size();) {
        if (hex[i] == L'\n') {
            EXPECT_EQ(lineLength, 128u);
            lineLength = 0;
            ++i;
            continue;
        }
        ASSERT_TRUE(std::iswxdigit(hex[i]) && !std::iswupper(hex[i]));
        decoded.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        lineLength += 2;
        i += 2;
    }
    EXPECT_EQ(decoded, bytes);
    EXPECT_EQ(rtf.find(L"nonshppict"), std::wstring::npos);
}

TEST_F(GraphWindow, ADerivedGraphDrawsItsOwnPoints) {
    // The replaceable curve drawing: a module marks flagged points its way.
    struct CBoxGraph : CSimpleGraph {
        int calls = 0;
        void DrawPlot(CDC* pDC, const GraphPlot& plot, const GraphMapping& map) override {
            ++calls;
            // A 6 by 6 square from 3 pixels before the point to 2 after it, so the plot's centre
            // is covered even when rounding puts the point a pixel off.
            pDC->FillSolidRect(map.Column(plot.m_X[0]) - 3, map.Row(plot.m_Y[0]) - 3, 6, 6, RGB(255, 0, 255));
        }
    } box;
    ASSERT_TRUE(box.Create(CRect(0, 0, 200, 150), &parent_, 7));
    box.AddPlot(L"p", 0);
    const double x[] = {0.5}, y[] = {0.5};
    box.SetPlotXY(0, 1, x, y);
    box.SetRange(0, 1, 0, 1);
    box.Redraw();
    EXPECT_EQ(box.calls, 1);
    const CPoint c = box.GetPlotArea().CenterPoint();
    EXPECT_EQ(kvo::user::pixel(box.GetSafeHwnd(), c), RGB(255, 0, 255));
    box.DestroyWindow();
}

}  // namespace
