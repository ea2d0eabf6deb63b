// The print base on the platform's page printer: a module-like print that
// lays out numbered lines counts its pages, draws each of them and ends;
// the base's own answers; and the print map's ownership of print objects.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <filesystem>
#include <memory>

#include "SDKPrint.h"
#include "kvo/gdi/print.h"
#include "kvo/win/settings.h"

namespace {

namespace fs = std::filesystem;

// Lines of text under a title, as the module prints lay out their tables:
// the layout is made when printing begins, each page draws its own lines.
class CLinesPrint : public CSDKPrintOEM {
public:
    explicit CLinesPrint(int lines) : m_nLines(lines) {}
    // The layout needs only the line count, so there is no configuration to give.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override { return nullptr; }
    CSubDeviceROConfig* GetSubDeviceROConfig() override { return nullptr; }

    // Makes the whole layout once: row height, rows a page, page count and the end of the last
    // page. PrintPage relies on these values, so this has to run before the first page is drawn.
    void BeginPrinting(CDC* pDC, CPrintInfo* pInfo) override {
        // The base goes first because it settles m_nFontHeight for this device context, and the
        // row height is derived from it.
        CSDKPrint::BeginPrinting(pDC, pInfo);
        // A font height may be negative, hence the abs. A row is 1.6 times the height in whole
        // numbers: 83 * 8 / 5 is 132.
        m_nRow = std::abs(m_nFontHeight) * 8 / 5;
        const int usable = pInfo->m_rectDraw.Height() - m_nOffsetY;
        // At least one row a page, even where the area is shorter than a row; a zero would break
        // the division below.
        m_nPerPage = std::max(usable / m_nRow, 1);
        // Rounds up, so a partly filled page counts: 150 lines at 50 a page give (150 + 49) / 50 =
        // 3, and 151 lines give 4.
        const int pages = (m_nLines + m_nPerPage - 1) / m_nPerPage;
        SetPageCount(pInfo, pages);
        // Only the rows on the last page count towards the end: with 150 lines at 50 a page that
        // is 200 + 50 * 132 = 6800.
        m_nEndOffset = m_nOffsetY + (m_nLines - (pages - 1) * m_nPerPage) * m_nRow;
    }
    void PrintPage(CDC* pDC, CPrintInfo* pInfo) override {
        // Pages outside this print's range leave before the counter, so m_nPagesDrawn counts its
        // own pages only.
        if (!m_bPrepared || !IsOwnPage(pInfo->m_nCurPage)) return;
        ++m_nPagesDrawn;
        LOGFONT lf{};
        lf.lfHeight = m_nFontHeight;
        // At most 31 characters are copied into the zeroed structure, so the 32nd stays as the
        // terminator.
        wcsncpy(lf.lfFaceName, m_strFontFace, 31);
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        CFont* old = pDC->SelectObject(&font);
        // Zero-based within this print: with a first page of 3, page 4 gives 1 and starts at line
        // index 50.
        const int page = static_cast<int>(pInfo->m_nCurPage) - m_nFirstPage;
        CString title;
        GetPrintText(10000, title);
        int y = pInfo->m_rectDraw.top + m_nOffsetY;
        // The smaller bound ends the last page at the last line. Each page starts again at the top
        // offset, while the line numbers run on.
        for (int i = page * m_nPerPage; i < std::min(m_nLines, (page + 1) * m_nPerPage); ++i, y += m_nRow) {
            CString line;
            line.Format(L"%s line %d", title.GetString(), i + 1);
            pDC->TextOut(pInfo->m_rectDraw.left, y, line);
        }
        // The old font goes back before the local one is destroyed, since a GDI font must not be
        // deleted while it is selected.
        pDC->SelectObject(old);
    }
    void EndPrinting(CDC* pDC, CPrintInfo* pInfo) override {
        CSDKPrintOEM::EndPrinting(pDC, pInfo);
        m_bEnded = true;
    }

    int m_nLines;
    int m_nRow = 0;
    int m_nPerPage = 0;
    int m_nPagesDrawn = 0;
    bool m_bEnded = false;
};

// Gives each test a page printer context that writes into a directory of its own; the directory
// and resolution settings are in place before the context is created.
class SdkPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's pages;
        // remove_all clears what an earlier process with the same id left.
        dir_ = fs::temp_directory_path() / ("kvo-sdkprint-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        kvo::win::setSetting("KVO_PRINT_DIR", dir_.string());
        kvo::win::setSetting("KVO_PRINT_DPI", "75");
        HDC dc = CreateDCW(L"WINSPOOL", L"Page Printer", nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        dc_.Attach(dc);
    }
    void TearDown() override {
        ::DeleteDC(dc_.Detach());
        // Both settings are taken back so that they do not carry over into later tests of this
        // process.
        kvo::win::setSetting("KVO_PRINT_DIR", std::nullopt);
        kvo::win::setSetting("KVO_PRINT_DPI", std::nullopt);
        // The pages stay on disk after a failure, or when KVO_KEEP_PRINTS is set, so that they can
        // be looked at.
        if (!HasFailure() && !std::getenv("KVO_KEEP_PRINTS")) fs::remove_all(dir_);
    }
    CRect printable() const {
        return CRect(0, 0, dc_.GetDeviceCaps(HORZRES), dc_.GetDeviceCaps(VERTRES));
    }

    fs::path dir_;
    CDC dc_;
};

TEST_F(SdkPrintTest, PrintsItsPagesOnThePagePrinter) {
    CLinesPrint print(150);
    print.SetPrintTarget(nullptr, CLSID{});
    ASSERT_TRUE(print.SetPrintType(1));
    print.SetPrintText(10000, L"Detector Method");
    // Set before BeginPrinting, which takes the offset off the usable height.
    print.m_nOffsetY = 200;

    // The station's document has two pages before this print.
    CPrintInfo info;
    info.m_nOffsetPage = 2;
    // The layout is computed from this rectangle, so it has to be filled before BeginPrinting.
    info.m_rectDraw = printable();
    ASSERT_TRUE(print.PreparePrinting(&info));
    EXPECT_EQ(print.GetFirstPage(), 3);
    EXPECT_EQ(info.GetMinPage(), 1u) << "the station's range keeps its start";

    DOCINFOW doc{sizeof(DOCINFOW), L"method", nullptr, nullptr, 0};
    ASSERT_GT(::StartDocW(dc_.m_hDC, &doc), 0);
    print.BeginPrinting(&dc_, &info);
    // 10 points at 600 dpi: 83 pixels, rows of 132 pixels; an A4 page with
    // its margins holds 50 rows below the offset, so 150 lines take 3 pages.
    EXPECT_EQ(print.m_nFontHeight, -83);
    // Computed from the real page height, so the check follows the printer's printable area
    // instead of assuming 50 rows.
    EXPECT_EQ(print.m_nPerPage, (info.m_rectDraw.Height() - 200) / 132);
    const int expected = (150 + print.m_nPerPage - 1) / print.m_nPerPage;
    EXPECT_EQ(print.GetPageCount(), expected);
    EXPECT_EQ(print.GetLastPage(), static_cast<UINT>(2 + expected));
    EXPECT_EQ(info.GetMaxPage(), static_cast<UINT>(2 + expected)) << "the dialog learns the last page";
    // Setting the type and text, preparing and laying out do not count as changes to the print.
    EXPECT_FALSE(print.IsModified());

    // The upper bound is known only after BeginPrinting has set the page count. With three pages
    // after the station's two, the loop runs over pages 3 to 5.
    for (UINT page = static_cast<UINT>(print.GetFirstPage()); page <= info.GetMaxPage(); ++page) {
        info.m_nCurPage = page;
        ASSERT_GT(::StartPage(dc_.m_hDC), 0);
        print.PrintPage(&dc_, &info);
        ASSERT_GT(::EndPage(dc_.m_hDC), 0);
    }
    info.m_nCurPage = 1;  // a page of the station's, not this print's
    print.PrintPage(&dc_, &info);
    print.EndPrinting(&dc_, &info);
    ASSERT_GT(::EndDoc(dc_.m_hDC), 0);

    // Equal to the expected pages although PrintPage was called once more, for page 1.
    EXPECT_EQ(print.m_nPagesDrawn, expected);
    EXPECT_TRUE(print.m_bEnded);
    auto pages = kvo::gdi::printedPages(dc_.m_hDC);
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(expected));
    // A rough floor against empty files; the drawn content is not compared.
    for (const auto& page : pages) EXPECT_GT(fs::file_size(page), 1000u) << page;
    const POINT end = print.GetEndOffset();
    EXPECT_EQ(end.x, 0);
    EXPECT_EQ(end.y, 200 + (150 - (expected - 1) * print.m_nPerPage) * 132);
}

TEST_F(SdkPrintTest, BaseAnswersAndRefusals) {
    CLinesPrint print(1);
    CPrintInfo info;
    EXPECT_FALSE(print.PreparePrinting(nullptr));
    print.SetEnabled(false);
    EXPECT_FALSE(print.PreparePrinting(&info));
    print.SetEnabled(true);
    EXPECT_TRUE(print.PreparePrinting(&info));
    EXPECT_EQ(print.GetFirstPage(), 1);

    struct ValueCase {
        long value;
        bool accepted;
        long kept;
    };
    // The cases share one print and depend on their order: -1 is refused and leaves the 3 set
    // before it, while 0 is a valid value.
    for (const ValueCase& c : {ValueCase{3, true, 3}, ValueCase{-1, false, 3}, ValueCase{0, true, 0}}) {
        EXPECT_EQ(print.SetPrintValue(c.value), c.accepted) << c.value;
        EXPECT_EQ(print.GetPrintValue(), c.kept) << c.value;
    }

    LOGFONT font{};
    font.lfHeight = -40;
    wcscpy(font.lfFaceName, L"DejaVu Serif");
    EXPECT_FALSE(print.SetPrintFont(1, &font)) << "only the text font";
    ASSERT_TRUE(print.SetPrintFont(0, &font));
    // Preparing the layout fills in a height only where the station gave no font, so -40 has to
    // survive.
    print.BeginPrinting(&dc_, &info);
    EXPECT_EQ(print.m_nFontHeight, -40) << "a font the station set is kept";
    EXPECT_EQ(print.m_strFontFace, CString(L"DejaVu Serif"));
    // A null font returns to the default face, and the next BeginPrinting works out the default
    // height again.
    ASSERT_TRUE(print.SetPrintFont(0, nullptr));
    EXPECT_EQ(print.m_strFontFace, CString(L"Tahoma"));
    // A unit is now 0.1 mm. Ten points are 10/72 inch, or 3.53 mm, which makes 35 units; the
    // tolerance of 1 allows for rounding.
    dc_.SetMapMode(MM_LOMETRIC);
    print.BeginPrinting(&dc_, &info);
    EXPECT_NEAR(print.m_nFontHeight, -35, 1) << "10 points are 3.5 mm in any mapping mode";
    dc_.SetMapMode(MM_TEXT);

    // Rectangles: set normalizes, move shifts, get answers the kept one.
    RECT rectPrint{500, 400, 100, 100};
    RECT rectDraw{0, 0, 300, 300};
    // Both rectangles are rewritten in place: the print's swapped edges are put in order, then the
    // drawing rectangle is cut to it, moving its corner from 0,0 to 100,100.
    print.SetPrintRect(1, &rectPrint, &rectDraw);
    EXPECT_EQ(CRect(rectPrint), CRect(100, 100, 500, 400));
    EXPECT_EQ(CRect(rectDraw), CRect(100, 100, 300, 300)) << "drawing stays inside the print";
    EXPECT_TRUE(print.IsModified());
    POINT move{10, -20};
    // The shift applies to both corners: 100,100,500,400 moved by 10,-20 gives 110,80,510,380.
    print.MovePrintRect(1, &move);
    RECT got{};
    print.GetPrintRect(1, &got);
    EXPECT_EQ(CRect(got), CRect(110, 80, 510, 380));
    RECT oldRect{0, 0, 10, 10};
    RECT newRect{50, 60, 20, 30};
    EXPECT_EQ(CRect(print.ValidPrintRect(1, &oldRect, &newRect)), CRect(20, 30, 50, 60));

    CString text;
    EXPECT_FALSE(print.GetPrintText(10000, text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_TRUE(print.NotifyPrint());
}

// Counts the print objects alive, so the map's ownership shows.
class CCountedPrint : public CSDKPrintOEM {
public:
    CCountedPrint() { ++s_live; }
    ~CCountedPrint() override { --s_live; }
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override { return nullptr; }
    CSubDeviceROConfig* GetSubDeviceROConfig() override { return nullptr; }
    static int s_live;
};
int CCountedPrint::s_live = 0;

// The key is the device number times 4294967295 plus the channel, so device 1 with channel 5 gives
// 4294967300. In the last check both sides come to 32212254712.
TEST(SdkPrintMapTest, KeysFollowTheStationsFormula) {
    struct KeyCase {
        long devNo, channel;
        std::int64_t key;
    };
    for (const KeyCase& c : {KeyCase{0, 5, 5}, KeyCase{1, 5, 4294967300LL}, KeyCase{1, 0, 4294967295LL},
                             KeyCase{-1, 0, -4294967295LL}}) {
        EXPECT_EQ(CSDKPrintMap::MakeKey(c.devNo, c.channel), c.key) << c.devNo << "/" << c.channel;
    }
    // The factor is 2^32 - 1, so these two pairs meet on one key.
    EXPECT_EQ(CSDKPrintMap::MakeKey(7, 2147483647), CSDKPrintMap::MakeKey(8, -2147483647L - 1));
}

TEST(SdkPrintMapTest, OwnsWhatItHolds) {
    {
        // The inner scope makes the map's destructor run before the final count.
        CSDKPrintMap map;
        auto* first = new CCountedPrint;
        map.SetPrint(1, 0, first);
        EXPECT_EQ(map.GetPrint(1, 0), first);
        // The order of the two numbers matters: (1, 0) and (0, 1) are different keys.
        EXPECT_EQ(map.GetPrint(0, 1), nullptr);
        // The stored pointer must be recognised here; deleting the old object first would leave
        // the map holding a dead one.
        map.SetPrint(1, 0, first);
        EXPECT_EQ(CCountedPrint::s_live, 1) << "storing the same object again keeps it";

        // Release deletes and leaves the key; a second release finds nothing.
        EXPECT_TRUE(map.ReleasePrint(1, 0));
        EXPECT_EQ(CCountedPrint::s_live, 0);
        EXPECT_TRUE(map.HasKey(1, 0));
        EXPECT_EQ(map.GetPrint(1, 0), nullptr);
        EXPECT_FALSE(map.ReleasePrint(1, 0));
        EXPECT_FALSE(map.ReleasePrint(9, 9));

        // A new object under the released key; replacing deletes the old one.
        auto* second = new CCountedPrint;
        map.SetPrint(1, 0, second);
        CSDKPrint* found = nullptr;
        // Looks under the raw key, which shows that SetPrint files its entries by MakeKey.
        ASSERT_TRUE(map.Lookup(CSDKPrintMap::MakeKey(1, 0), found));
        EXPECT_EQ(found, second);
        map.SetPrint(1, 0, new CCountedPrint);
        EXPECT_EQ(CCountedPrint::s_live, 1);
        map.SetPrint(2, 3, new CCountedPrint);
        map.SetPrint(4, 4, nullptr);
        // A null print still takes up a key, so there are three entries but only two live objects.
        EXPECT_EQ(map.GetCount(), 3);
        EXPECT_EQ(CCountedPrint::s_live, 2);
    }
    EXPECT_EQ(CCountedPrint::s_live, 0) << "the map deletes what it still holds";
}

}  // namespace
