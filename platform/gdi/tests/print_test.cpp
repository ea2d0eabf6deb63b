// The printer stand-in: what its DC reports, and the pages it renders to PNG files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gdi_test_util.h"
#include "kvo/gdi/print.h"
#include "kvo/win/settings.h"

namespace kvo::gdi::test {
namespace {

// Drives a printer DC through GDI calls and checks both the figures it reports and the PNG pages
// it leaves on disk. The fixture directs output to a temporary directory at 150 dpi while the DC
// itself answers at 600 dpi, so drawn coordinates shrink by four on their way into a file. A print
// job runs from StartDocW through StartPage, drawing and EndPage to EndDoc. After that
// printedPages gives the file paths, which Png can load for pixel checks. Other tests use the DC
// only as a reference for mapping modes and metafiles.
class PrintTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        kvo::win::setSetting("KVO_PRINT_DIR", dir_.string());
        kvo::win::setSetting("KVO_PRINT_DPI", "150");
        dc_ = CreateDCW(L"WINSPOOL", L"Page Printer", nullptr, nullptr);
        ASSERT_NE(dc_, nullptr);
    }
    void TearDown() override {
        DeleteDC(dc_);
        // The settings are made outside the DC, so deleting it does not undo them; they are
        // cleared here to keep one test's folder and resolution out of the next.
        kvo::win::setSetting("KVO_PRINT_DIR", std::nullopt);
        kvo::win::setSetting("KVO_PRINT_DPI", std::nullopt);
        TempDirTest::TearDown();
    }
    HDC dc_ = nullptr;
};

// Owns the loaded surface until the end of the scope. Cairo reports a missing or unreadable file
// through the surface status rather than a null pointer, so ok() has to hold before at() reads
// pixels.
struct Png {
    cairo_surface_t* s;
    explicit Png(const std::filesystem::path& p) : s(cairo_image_surface_create_from_png(p.c_str())) {}
    ~Png() { cairo_surface_destroy(s); }
    bool ok() const { return cairo_surface_status(s) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(s); }
    int height() const { return cairo_image_surface_get_height(s); }
    COLORREF at(int x, int y) const {
        auto* d = cairo_image_surface_get_data(s);
        // The stride counts bytes, so it is applied to the byte pointer before the cast; x then
        // steps in whole 32-bit pixels.
        std::uint32_t p = reinterpret_cast<const std::uint32_t*>(d + y * cairo_image_surface_get_stride(s))[x];
        // Cairo keeps red in bits 16 to 23 while COLORREF keeps it in the lowest byte, so the
        // channels are repacked and alpha is dropped: 0x00FF0000 becomes 0x000000FF.
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

// The figures follow from 210 x 297 mm: 210 / 25.4 * 600 rounds to 4961 dots. Taking the 100-dot
// offset off both sides leaves 4761, which is 201.5 mm and is reported as 202.
TEST_F(PrintTest, ReportsAnA4PageAt600Dpi) {
    struct {
        int index, value;
    } caps[] = {{TECHNOLOGY, DT_RASPRINTER}, {LOGPIXELSX, 600},     {LOGPIXELSY, 600},       {PHYSICALWIDTH, 4961},
                {PHYSICALHEIGHT, 7016},       {PHYSICALOFFSETX, 100}, {PHYSICALOFFSETY, 100}, {HORZRES, 4761},
                {VERTRES, 6816},              {HORZSIZE, 202},       {VERTSIZE, 289}};
    for (auto& c : caps) EXPECT_EQ(GetDeviceCaps(dc_, c.index), c.value) << "index " << c.index;
    // Text is measured at the printer's resolution: a 10-point font is 83 pixels high.
    HFONT f = CreateFontW(-MulDiv(10, GetDeviceCaps(dc_, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0,
                          L"Arial");
    SelectObject(dc_, f);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
    // The negative height asked for an em of 83, and the cell adds internal leading, so it must
    // come out larger than that.
    EXPECT_GT(tm.tmHeight, 83);
    EXPECT_LT(tm.tmHeight, 110);
    // A font must not be deleted while a DC has it selected, so a stock font takes its place
    // first.
    SelectObject(dc_, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
    // The screen keeps its own answers.
    HDC mem = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(mem, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(mem, PHYSICALWIDTH), 0);
    DeleteDC(mem);
}

// The document name becomes the file name, with the space and the slash each turned into an
// underscore and the page number appended. Both pages differ only in bar height, which shows that
// each file holds its own page.
TEST_F(PrintTest, PagesRenderToPngFilesInTheFolder) {
    DOCINFOW di{sizeof(DOCINFOW), L"Run 7/report", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &di), 0);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (int page = 1; page <= 2; ++page) {
        ASSERT_GT(StartPage(dc_), 0);
        RECT inch{0, 0, 600, 600 * page};  // one inch wide, page inches high
        FillRect(dc_, &inch, black);
        ASSERT_GT(EndPage(dc_), 0);
    }
    ASSERT_GT(EndDoc(dc_), 0);
    auto pages = printedPages(dc_);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], dir_ / "Run_7_report-1.png");
    EXPECT_EQ(pages[1], dir_ / "Run_7_report-2.png");
    for (int page = 1; page <= 2; ++page) {
        Png png(pages[std::size_t(page - 1)]);
        ASSERT_TRUE(png.ok());
        // 150 dpi: the page is 1240 x 1754, the printable area starts 25 pixels in.
        EXPECT_EQ(png.width(), 1240);
        EXPECT_EQ(png.height(), 1754);
        EXPECT_EQ(png.at(10, 10), kWhite) << "unprintable margin";
        EXPECT_EQ(png.at(25, 25), kBlack);
        // 600 units become 150 pixels starting at 25, so the bar covers 25 to 174 and the next
        // column is already outside.
        EXPECT_EQ(png.at(174, 174), kBlack);
        EXPECT_EQ(png.at(176, 100), kWhite) << "one inch wide";
        // For page 2 the bar ends at 25 + 300 = 325, so row 323 is black and row 327 is white.
        EXPECT_EQ(png.at(100, 25 + 150 * page - 2), kBlack);
        EXPECT_EQ(png.at(100, 25 + 150 * page + 2), kWhite) << "page " << page << " inches high";
    }
}

TEST_F(PrintTest, OutputNameAndCallOrder) {
    EXPECT_EQ(StartPage(dc_), SP_ERROR) << "no document";
    EXPECT_EQ(EndDoc(dc_), SP_ERROR);
    auto out = dir_ / "out" / "grid.png";
    DOCINFOW di{sizeof(DOCINFOW), L"ignored", nullptr, nullptr, 0};
    // The DOCINFOW only points at this string, so it must outlive every StartDocW call below that
    // uses di.
    std::wstring outName = out.wstring();
    di.lpszOutput = outName.c_str();
    ASSERT_GT(StartDocW(dc_, &di), 0);
    EXPECT_EQ(StartDocW(dc_, &di), SP_ERROR) << "one document at a time";
    EXPECT_EQ(EndPage(dc_), SP_ERROR) << "no page started";
    ASSERT_GT(StartPage(dc_), 0);
    EXPECT_EQ(StartPage(dc_), SP_ERROR);
    Rectangle(dc_, 0, 0, 100, 100);
    ASSERT_GT(EndDoc(dc_), 0) << "ends the open page too";
    auto pages = printedPages(dc_);
    ASSERT_EQ(pages.size(), 1u);
    // The page number goes in before the extension, and the "out" folder, which this test does not
    // create, has to be there afterwards.
    EXPECT_EQ(pages[0], dir_ / "out" / "grid-1.png");
    EXPECT_TRUE(std::filesystem::exists(pages[0]));

    // An aborted document writes nothing more.
    ASSERT_GT(StartDocW(dc_, &di), 0);
    ASSERT_GT(StartPage(dc_), 0);
    EXPECT_GT(AbortDoc(dc_), 0);
    EXPECT_TRUE(printedPages(dc_).empty());
    EXPECT_EQ(EndPage(dc_), SP_ERROR);
    EXPECT_EQ(StartPage(nullptr), SP_ERROR);
    HDC mem = CreateCompatibleDC(nullptr);
    EXPECT_EQ(StartDocW(mem, &di), SP_ERROR) << "not a printer";
    DeleteDC(mem);
}

TEST_F(PrintTest, TheDefaultFolderIsThisProcesssOwn) {
    kvo::win::setSetting("KVO_PRINT_DIR", std::nullopt);
    const char* oldTmp = std::getenv("TMPDIR");
    // Copied because the setenv below may invalidate the pointer from getenv; afterwards oldTmp
    // only tells whether the variable was set at all.
    const std::string savedTmp = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", dir_.c_str(), 1);
    // Someone else's folder under the old fixed name is not used.
    std::filesystem::create_directories(dir_ / "kvo-print");
    const auto folder = printFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.parent_path(), dir_);
    EXPECT_EQ(folder.filename().string().rfind("kvo-print-", 0), 0u) << folder;
    EXPECT_NE(folder, dir_ / "kvo-print");
    EXPECT_EQ(printFolder(), folder) << "one folder for the process";
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a directory would fail the S_ISDIR check.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    // The DC was created while KVO_PRINT_DIR was still set, yet the page must land in the new
    // folder, so the folder may not be fixed when the DC is created.
    DOCINFOW di{sizeof(DOCINFOW), L"report", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &di), 0);
    ASSERT_GT(StartPage(dc_), 0);
    ASSERT_GT(EndDoc(dc_), 0);
    ASSERT_EQ(printedPages(dc_), std::vector<std::filesystem::path>{folder / "report-1.png"});
    EXPECT_TRUE(Png(folder / "report-1.png").ok());

    // A folder that is gone (or no longer private) is made anew.
    std::filesystem::remove_all(folder);
    const auto again = printFolder();
    EXPECT_NE(again, folder);
    EXPECT_TRUE(std::filesystem::is_directory(again));
    if (oldTmp) ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else ::unsetenv("TMPDIR");
}

TEST_F(PrintTest, APageIsNeverWrittenThroughALink) {
    const auto victim = dir_ / "victim.txt";
    struct Case {
        const char* what;
        std::filesystem::path page;  // where the link is planted
        const wchar_t* output;       // DOCINFO.lpszOutput
    };
    const std::wstring named = (dir_ / "out.png").wstring();
    const Case cases[] = {
        {"in the print folder", dir_ / "doc-1.png", nullptr},
        {"at the caller's name", dir_ / "out-1.png", named.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        { std::ofstream(victim) << "keep"; }
        std::filesystem::create_symlink(victim, c.page);
        DOCINFOW di{sizeof(DOCINFOW), L"doc", c.output, nullptr, 0};
        ASSERT_GT(StartDocW(dc_, &di), 0);
        ASSERT_GT(StartPage(dc_), 0);
        // The page file is written when the page ends, so this is the call that has to report the
        // refusal.
        EXPECT_EQ(EndPage(dc_), SP_ERROR);
        // Closes the document even though its page failed; otherwise the next case's StartDocW
        // would be refused as a second document.
        EndDoc(dc_);
        EXPECT_TRUE(printedPages(dc_).empty());
        std::string kept;
        std::getline(std::ifstream(victim), kept);
        EXPECT_EQ(kept, "keep");
        // The link itself must survive too, neither removed nor replaced by a page.
        EXPECT_TRUE(std::filesystem::is_symlink(c.page));
    }
}

// MM_LOMETRIC counts tenths of a millimetre with y pointing up, so 254 units make one inch and a
// negative y lands at a positive device row.
TEST_F(PrintTest, FixedMappingModesUseThePrinterResolution) {
    SetMapMode(dc_, MM_LOMETRIC);
    POINT inch{254, -254};  // 25.4 mm right and down
    LPtoDP(dc_, &inch, 1);
    EXPECT_EQ(inch.x, 600);
    EXPECT_EQ(inch.y, 600);
    HDC mem = CreateCompatibleDC(nullptr);
    SetMapMode(mem, MM_LOMETRIC);
    POINT screenInch{254, -254};
    LPtoDP(mem, &screenInch, 1);
    EXPECT_EQ(screenInch.x, 96);
    DeleteDC(mem);
}

TEST_F(PrintTest, MetafilesRecordedAgainstThePrinterUseItsUnits) {
    HDC mf = CreateEnhMetaFileW(dc_, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(mf, LOGPIXELSX), 600);
    Rectangle(mf, 0, 0, 600, 600);
    HENHMETAFILE h = CloseEnhMetaFile(mf);
    ENHMETAHEADER hdr{};
    // 108 bytes is the full header, including the extension fields at its end.
    ASSERT_EQ(GetEnhMetaFileHeader(h, sizeof hdr, &hdr), 108u);
    EXPECT_EQ(hdr.szlDevice.cx, 4761);
    EXPECT_EQ(hdr.szlMillimeters.cx, 202);
    // With no frame given, the frame comes from the drawn bounds. Scaling by the rounded 202 mm
    // over 4761 dots gives about 2546 rather than 2540, hence the tolerance.
    EXPECT_NEAR(hdr.rclFrame.right, 2540, 30) << "one inch in 0.01 mm";
    DeleteEnhMetaFile(h);
}

}  // namespace
}  // namespace kvo::gdi::test
