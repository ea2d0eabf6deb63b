// Enhanced metafiles: the bytes a recording DC serializes, playing them back
// onto memory DCs, bytes from outside, files, and the metafile's header.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>


#include "document_reader.h"
#include "gdi_test_util.h"

namespace kvo::gdi::test {
namespace {

// Builds the value from single bytes, lowest first, so neither the host's byte order nor the
// alignment of `at` matters. Bytes 94 00 00 00 give 0x94 = 148. There is no range check: `at + 3`
// must lie inside the vector.
std::uint32_t u32(const std::vector<BYTE>& b, std::size_t at) {
    return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
           (std::uint32_t(b[at + 3]) << 24);
}
std::int32_t i32(const std::vector<BYTE>& b, std::size_t at) { return std::int32_t(u32(b, at)); }

// `at` is the record's offset in the whole byte vector, and fields are read at `r.at` plus their
// place in the record. The first 8 bytes are the type and the size, and the size counts those 8
// too.
struct Record {
    std::uint32_t type;
    std::size_t at;
    std::uint32_t size;
};

// Walks the records as a reader does; fails the test on broken framing.
std::vector<Record> records(const std::vector<BYTE>& b) {
    std::vector<Record> out;
    std::size_t at = 0;
    // A type and a size need 8 bytes. A shorter remainder ends the loop and is reported by the
    // comparison of `at` with the vector's size.
    while (at + 8 <= b.size()) {
        Record r{u32(b, at), at, u32(b, at + 4)};
        EXPECT_GE(r.size, 8u);
        EXPECT_EQ(r.size % 4, 0u) << "record " << r.type << " at " << at;
        // Leaving the loop here is required, not just a report: a size of 0 would keep `at` in
        // place forever, and an oversized record would move it beyond the data. The failing record
        // is not added, so callers see only records that lie wholly inside the bytes.
        if (r.size < 8 || at + r.size > b.size()) {
            ADD_FAILURE() << "record " << r.type << " runs past the end";
            break;
        }
        out.push_back(r);
        at += r.size;
    }
    EXPECT_EQ(at, b.size());
    return out;
}

std::vector<BYTE> bitsOf(HENHMETAFILE h) {
    // The call without a buffer only asks for the size. The second call must then fill exactly
    // that many bytes.
    UINT n = GetEnhMetaFileBits(h, 0, nullptr);
    std::vector<BYTE> b(n);
    EXPECT_EQ(GetEnhMetaFileBits(h, n, b.data()), n);
    return b;
}

std::vector<std::uint32_t> typesOf(const std::vector<Record>& rs) {
    std::vector<std::uint32_t> t;
    for (auto& r : rs) t.push_back(r.type);
    return t;
}

bool contains(const std::vector<std::uint32_t>& v, std::uint32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// The angle is in tenths of a degree, so 900 is a quarter turn, and it is passed as both
// escapement and orientation so that the glyphs turn with the baseline. A negative height asks for
// a character height, a positive one for a cell height.
HFONT makeFont(int height, int escapement = 0) {
    return CreateFontW(height, 0, escapement, escapement, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
}

// The small drawing: a red line and polyline, a black-framed blue rectangle,
// a green ellipse and a line of text. Drawn the same way on any DC.
constexpr RECT kRect{10, 10, 50, 40};
constexpr RECT kEllipse{60, 10, 95, 45};
const wchar_t kText[] = L"Zkou\u0161ka 1,5";

// Callers depend on these exact coordinates and colours: the pixel probes, the header bounds and
// the proportions measured in rendered PNGs. Each old object is kept from the first selection of
// its kind and selected back at the end, so the DC holds none of the local objects when they are
// deleted.
void drawPicture(HDC dc) {
    HPEN red = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ oldPen = SelectObject(dc, red);
    MoveToEx(dc, 2, 55, nullptr);
    LineTo(dc, 98, 55);
    POINT zig[] = {{2, 2}, {8, 8}, {2, 8}};
    Polyline(dc, zig, 3);
    // The stock pen takes the red one's place for the two outlines. Being stock, it is never
    // deleted.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    HBRUSH blue = CreateSolidBrush(kBlue);
    HGDIOBJ oldBrush = SelectObject(dc, blue);
    Rectangle(dc, kRect.left, kRect.top, kRect.right, kRect.bottom);
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    SelectObject(dc, green);
    Ellipse(dc, kEllipse.left, kEllipse.top, kEllipse.right, kEllipse.bottom);
    HFONT font = makeFont(-12);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(128, 0, 0));
    // Without this the text would also paint its background box, and the box would count as ink in
    // the tests that look for non-white pixels.
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 10, 62, kText, int(std::wcslen(kText)));
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(font);
    DeleteObject(green);
    DeleteObject(blue);
    DeleteObject(red);
}

// 0.01 mm of a w x h pixel area on the screen (508 x 286 mm over 1920 x 1080).
RECT frameOf(int w, int h) { return {0, 0, w * 50800 / 1920, h * 28575 / 1080}; }

// For 100 x 80 the frame is 2645 x 2116, both rounded down. The description is two strings, each
// ended by a NUL, and the literal's own terminator is the closing extra NUL. Closing uses up the
// DC, and the returned handle is the caller's to delete.
HENHMETAFILE recordPicture(int w = 100, int h = 80, LPCWSTR desc = L"SimpleGraph\0graph\0") {
    RECT frame = frameOf(w, h);
    HDC mf = CreateEnhMetaFileW(nullptr, nullptr, &frame, desc);
    EXPECT_NE(mf, nullptr);
    drawPicture(mf);
    return CloseEnhMetaFile(mf);
}

// ---- serialization -----------------------------------------------------------------------

TEST(EmfBytes, SmallDrawingHasHeaderCountsAlignedRecordsTextAndEof) {
    HENHMETAFILE h = recordPicture();
    ASSERT_NE(h, nullptr);
    auto b = bitsOf(h);
    auto rs = records(b);
    ASSERT_GE(rs.size(), 3u);

    // Header: type, its own size (108 + the description's UTF-16 units), signature, totals.
    const std::wstring desc(L"SimpleGraph\0graph\0\0", 19);
    EXPECT_EQ(rs.front().type, std::uint32_t(EMR_HEADER));
    // The size is rounded up to a multiple of 4: 19 units take 38 bytes, 108 + 38 = 146, and (146
    // + 3) & ~3 gives 148.
    EXPECT_EQ(u32(b, 4), (108u + desc.size() * 2 + 3) & ~3u);
    EXPECT_EQ(u32(b, 40), ENHMETA_SIGNATURE);
    EXPECT_EQ(u32(b, 44), 0x10000u);
    EXPECT_EQ(u32(b, 48), b.size()) << "nBytes";
    EXPECT_EQ(u32(b, 52), rs.size()) << "nRecords";
    EXPECT_EQ(u32(b, 60), desc.size()) << "nDescription";
    EXPECT_EQ(u32(b, 64), 108u) << "offDescription";
    EXPECT_EQ(i32(b, 72), 1920);
    EXPECT_EQ(i32(b, 76), 1080);
    EXPECT_EQ(i32(b, 80), 508);
    EXPECT_EQ(i32(b, 84), 286);
    RECT frame = frameOf(100, 80);
    // The frame starts at offset 24 as left, top, right, bottom, so 32 and 36 are its right and
    // bottom edges. It has to come back just as it was passed in, not recomputed from what was
    // drawn.
    EXPECT_EQ(i32(b, 32), frame.right);
    EXPECT_EQ(i32(b, 36), frame.bottom);
    // Bounds (inclusive) hold everything drawn: the line reaches x 2..97, the text lies below y 62.
    EXPECT_LE(i32(b, 8), 2);
    EXPECT_LE(i32(b, 12), 2);
    EXPECT_GE(i32(b, 16), 97);
    EXPECT_GE(i32(b, 20), 70);

    // The last record is EOF with nSizeLast = its own size.
    EXPECT_EQ(rs.back().type, std::uint32_t(EMR_EOF));
    EXPECT_EQ(rs.back().size, 20u);
    EXPECT_EQ(u32(b, rs.back().at + 16), 20u);

    auto types = typesOf(rs);
    // Only the presence of each type is checked here, not its order or how often it occurs, so
    // further state records do no harm.
    for (std::uint32_t t : {EMR_CREATEPEN, EMR_SELECTOBJECT, EMR_MOVETOEX, EMR_LINETO, EMR_POLYLINE16,
                            EMR_CREATEBRUSHINDIRECT, EMR_RECTANGLE, EMR_ELLIPSE, EMR_EXTCREATEFONTINDIRECTW,
                            EMR_SETTEXTCOLOR, EMR_SETBKMODE, EMR_EXTTEXTOUTW, EMR_DELETEOBJECT})
        EXPECT_TRUE(contains(types, t)) << "record type " << t;

    // Handle count: one more than the highest object index created.
    std::uint32_t maxIndex = 0;
    for (auto& r : rs)
        if (r.type == EMR_CREATEPEN || r.type == EMR_CREATEBRUSHINDIRECT || r.type == EMR_EXTCREATEFONTINDIRECTW)
            maxIndex = std::max(maxIndex, u32(b, r.at + 8));
    // Index 0 stands for the metafile itself, so created objects start at 1. The count is a 16-bit
    // field, hence the two bytes. It follows the highest index rather than the number of create
    // records, because an index may be reused after a delete.
    EXPECT_EQ(std::uint32_t(b[56] | (b[57] << 8)), maxIndex + 1);

    // The text as UTF-16LE at offString, with one advance per character.
    auto text = std::find_if(rs.begin(), rs.end(), [](auto& r) { return r.type == EMR_EXTTEXTOUTW; });
    ASSERT_NE(text, rs.end());
    // The string and advance offsets count from the start of the text record, not of the file, so
    // `text->at` is added wherever they are used.
    std::uint32_t n = u32(b, text->at + 44), off = u32(b, text->at + 48), offDx = u32(b, text->at + 72);
    ASSERT_EQ(n, std::wcslen(kText));
    // The expected bytes are put together by hand, low byte first, so the comparison holds
    // whatever the width of `wchar_t`. The fifth character is the non-ASCII one, so its two bytes
    // are `expected[8]` and `expected[9]`.
    std::vector<BYTE> expected;
    for (const wchar_t* p = kText; *p; ++p) {
        expected.push_back(BYTE(*p & 0xFF));
        expected.push_back(BYTE(*p >> 8));
    }
    EXPECT_EQ(std::vector<BYTE>(b.begin() + text->at + off, b.begin() + text->at + off + 2 * n), expected);
    EXPECT_EQ(expected[8], 0x61);  // U+0161 as 61 01
    EXPECT_EQ(expected[9], 0x01);
    // The advances are 32-bit values and must not overlap the string, which takes 2 bytes per
    // character.
    ASSERT_GE(offDx, off + 2 * n);
    for (std::uint32_t i = 0; i < n; ++i) EXPECT_GT(i32(b, text->at + offDx + 4 * i), 0);
    EXPECT_EQ(i32(b, text->at + 36), 10);
    EXPECT_EQ(i32(b, text->at + 40), 62);

    // The description reads back as written.
    wchar_t back[32] = {};
    // The returned length counts the embedded and closing NULs, 19 in all, so the string is built
    // with an explicit length. Reading up to the first NUL would stop after the first name.
    EXPECT_EQ(GetEnhMetaFileDescriptionW(h, 32, back), desc.size());
    EXPECT_EQ(std::wstring(back, desc.size()), desc);
    EXPECT_TRUE(DeleteEnhMetaFile(h));
    // A handle is dead after its first delete, and a second delete must report failure.
    EXPECT_FALSE(DeleteEnhMetaFile(h));
}

TEST(EmfBytes, HeaderReadsBackAndFrameDefaultsToTheBounds) {
    HDC mf = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetObjectType(mf), DWORD(OBJ_ENHMETADC));
    Rectangle(mf, 96, 0, 192, 96);  // one inch square, one inch from the left
    HENHMETAFILE h = CloseEnhMetaFile(mf);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetObjectType(h), DWORD(OBJ_ENHMETAFILE));
    ENHMETAHEADER hdr{};
    ASSERT_EQ(GetEnhMetaFileHeader(h, sizeof hdr, &hdr), 108u);
    EXPECT_EQ(hdr.nDescription, 0u);
    EXPECT_EQ(hdr.rclBounds.left, 96);
    // The rectangle's right edge 192 is exclusive, so the last pixel drawn is 191. The bottom edge
    // gives 95 in the same way.
    EXPECT_EQ(hdr.rclBounds.right, 191);
    EXPECT_EQ(hdr.rclBounds.bottom, 95);
    // 25.4 mm = 2540 in 0.01 mm, from 2540 to 5080 minus a pixel (bounds are inclusive).
    EXPECT_EQ(hdr.rclFrame.left, 2540);
    // One pixel is about 26.5 units of 0.01 mm, so a tolerance of 30 lets the right edge be off by
    // that one pixel and no more.
    EXPECT_NEAR(hdr.rclFrame.right, 5080, 30);
    EXPECT_EQ(hdr.nBytes, GetEnhMetaFileBits(h, 0, nullptr));
    EXPECT_EQ(GetEnhMetaFileHeader(h, 10, &hdr), 0u) << "short buffer";
    EXPECT_EQ(GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, nullptr), 0u) << "no old-format conversion";
    DeleteEnhMetaFile(h);
}

TEST(EmfBytes, MappingModesAndObjectsAreRecordedInDeviceUnits) {
    HDC mf = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    // The mode has to be set first, because the extents only take effect in a mode that allows
    // them. Window 1 and viewport 2 then make each logical unit two device units.
    SetMapMode(mf, MM_ANISOTROPIC);
    SetWindowExtEx(mf, 1, 1, nullptr);
    SetViewportExtEx(mf, 2, 2, nullptr);
    HPEN wide = CreatePen(PS_SOLID, 3, kRed);
    SelectObject(mf, wide);
    HFONT up = makeFont(-10, 900);
    SelectObject(mf, up);
    Rectangle(mf, 5, 6, 20, 30);
    TextOutW(mf, 1, 1, L"y", 1);
    SelectObject(mf, GetStockObject(NULL_PEN));
    Ellipse(mf, 0, 0, 4, 4);
    HENHMETAFILE h = CloseEnhMetaFile(mf);
    // Both objects are deleted only after the close, when the recording DC no longer holds them.
    // The bytes are read afterwards, since the records carry descriptions of the objects and not
    // their handles.
    DeleteObject(wide);
    DeleteObject(up);
    auto b = bitsOf(h);
    std::map<std::uint32_t, Record> first;
    std::vector<std::uint32_t> selections;
    for (auto& r : records(b)) {
        // `emplace` keeps the first record of each type, so the pen found is the wide one and the
        // rectangle is the only one drawn.
        first.emplace(r.type, r);
        if (r.type == EMR_SELECTOBJECT) selections.push_back(u32(b, r.at + 8));
    }
    ASSERT_TRUE(first.count(EMR_RECTANGLE));
    // The box starts at offset 8: left 5 becomes 10, and the bottom at offset 20 goes from 30 to
    // 60. The pen width 3 becomes 6 and the font height -10 becomes -20, but an angle is not a
    // length and stays 900.
    EXPECT_EQ(i32(b, first[EMR_RECTANGLE].at + 8), 10);
    EXPECT_EQ(i32(b, first[EMR_RECTANGLE].at + 20), 60);
    EXPECT_EQ(i32(b, first[EMR_CREATEPEN].at + 16), 6) << "pen width scaled like the coordinates";
    auto font = first[EMR_EXTCREATEFONTINDIRECTW].at + 12;
    EXPECT_EQ(i32(b, font), -20) << "font height scaled";
    EXPECT_EQ(i32(b, font + 8), 900) << "escapement kept";
    EXPECT_EQ(b[font + 28], 'A');
    // A stock object gets no create record. It is selected by its stock number with a marker bit
    // set, which keeps it apart from indexes in the handle table.
    EXPECT_TRUE(contains(selections, ENHMETA_STOCK_OBJECT | NULL_PEN));
    DeleteEnhMetaFile(h);
}

TEST(EmfBytes, SaveRestoreAndClipRecords) {
    HDC mf = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    int saved = SaveDC(mf);
    IntersectClipRect(mf, 0, 0, 10, 10);
    Rectangle(mf, 0, 0, 20, 20);
    RestoreDC(mf, saved);
    Rectangle(mf, 0, 0, 20, 20);
    HENHMETAFILE h = CloseEnhMetaFile(mf);
    auto types = typesOf(records(bitsOf(h)));
    // Other record types are filtered out, so the comparison fixes the order of the clip, save and
    // draw records only.
    std::vector<std::uint32_t> drawing;
    for (auto t : types)
        if (t == EMR_SAVEDC || t == EMR_RESTOREDC || t == EMR_INTERSECTCLIPRECT || t == EMR_RECTANGLE ||
            t == EMR_EXTSELECTCLIPRGN)
            drawing.push_back(t);
    // The single `IntersectClipRect` call is expected as two records, a region record and then the
    // intersection. After the restore the rectangle follows directly: the restore alone brings the
    // old clip back.
    std::vector<std::uint32_t> want{EMR_SAVEDC, EMR_EXTSELECTCLIPRGN, EMR_INTERSECTCLIPRECT, EMR_RECTANGLE,
                                    EMR_RESTOREDC, EMR_RECTANGLE};
    EXPECT_EQ(drawing, want);
    DeleteEnhMetaFile(h);
}

// ---- playing back ---------------------------------------------------------------------------

TEST(EmfPlay, PlaybackMatchesDirectDrawing) {
    MemDC direct(100, 80), played(100, 80);
    drawPicture(direct.dc);
    HENHMETAFILE h = recordPicture();
    // The target has the pixel size the frame was computed from, so the picture plays back at one
    // pixel per pixel and can be compared with the direct drawing.
    RECT all{0, 0, 100, 80};
    ASSERT_TRUE(PlayEnhMetaFile(played.dc, h, &all));
    DeleteEnhMetaFile(h);

    struct Probe {
        int x, y;
        COLORREF c;
        const char* what;
    } probes[] = {{50, 55, kRed, "line"},
                  {2, 2, kRed, "polyline start"},
                  {10, 20, kBlack, "rectangle frame"},
                  {30, 25, kBlue, "rectangle inside"},
                  {77, 27, RGB(0, 160, 0), "ellipse inside"},
                  {5, 30, kWhite, "background"}};
    for (auto& p : probes) {
        EXPECT_EQ(direct.at(p.x, p.y), p.c) << p.what << " (direct)";
        EXPECT_EQ(played.at(p.x, p.y), p.c) << p.what << " (played)";
    }
    // Text: ink in the same place, in the text colour.
    auto inkOf = [](const MemDC& m) {
        int n = 0;
        // Rows 60 to 79 hold nothing but the text: the line is at 55 and the figures end above it.
        for (int y = 60; y < 80; ++y)
            for (int x = 0; x < 100; ++x) n += m.at(x, y) != kWhite;
        return n;
    };
    // The fixed minimum keeps two empty bands from passing as equal. The counts may differ by a
    // fifth, since glyph pixels need not match exactly.
    EXPECT_GT(inkOf(played), 20);
    EXPECT_NEAR(inkOf(played), inkOf(direct), inkOf(direct) / 5);
    // Everything else is pixel for pixel the same.
    auto a = direct.snapshot(), b = played.snapshot();
    int differ = 0;
    // `i / 100` is the row in a picture 100 wide, so a difference counts only in rows 0 to 57. The
    // text starts at 62 and is left to the ink count above.
    for (std::size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i] && int(i) / 100 < 58;
    EXPECT_EQ(differ, 0);
}

TEST(EmfPlay, FrameScalesOntoTheTargetAndStateIsRestored) {
    MemDC m(200, 160);
    HPEN keep = CreatePen(PS_SOLID, 1, kBlue);
    // The pen and text colour set here differ from the ones the picture sets, so anything playback
    // left behind would show in the checks after it.
    SelectObject(m.dc, keep);
    SetTextColor(m.dc, kBlue);
    HENHMETAFILE h = recordPicture();
    RECT twice{0, 0, 200, 160};
    ASSERT_TRUE(PlayEnhMetaFile(m.dc, h, &twice));
    // Every coordinate doubles: the rectangle's left edge 10 lands at 20, its inside point (30,
    // 25) at (60, 50), and the line at y 55 at 110.
    EXPECT_EQ(m.at(20, 40), kBlack) << "rectangle's left edge at twice its x";
    EXPECT_EQ(m.at(60, 50), kBlue) << "rectangle inside";
    EXPECT_EQ(m.at(100, 110), kRed) << "line at y 110";
    EXPECT_EQ(GetCurrentObject(m.dc, OBJ_PEN), keep) << "the DC's own pen is back";
    EXPECT_EQ(GetTextColor(m.dc), kBlue);
    EXPECT_EQ(GetMapMode(m.dc), MM_TEXT);
    // The pen is swapped for a stock one first, because it is still selected and could not be
    // deleted properly.
    SelectObject(m.dc, GetStockObject(BLACK_PEN));
    DeleteObject(keep);
    DeleteEnhMetaFile(h);
}

// Plays a metafile whose frame is its bounds at one pixel per pixel.
void playAtBounds(HENHMETAFILE h, const MemDC& m) {
    ENHMETAHEADER hdr{};
    ASSERT_EQ(GetEnhMetaFileHeader(h, sizeof hdr, &hdr), 108u);
    // The bounds are inclusive and the target's edges are not, hence the + 1: bounds 0 to 59 give
    // a target of 0 to 60. Without it the picture would shrink by a pixel and the probes would
    // miss.
    RECT dest{hdr.rclBounds.left, hdr.rclBounds.top, hdr.rclBounds.right + 1, hdr.rclBounds.bottom + 1};
    ASSERT_TRUE(PlayEnhMetaFile(m.dc, h, &dest));
}

TEST(EmfPlay, ClipSaveRestoreAndPixelsPlayBack) {
    HDC mf = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    HBRUSH red = CreateSolidBrush(kRed);
    RECT everything{0, 0, 60, 60};
    // The white fill covers the whole 60 x 60 area and so fixes the bounds. Otherwise they would
    // follow the smaller shapes, and the playback target with them.
    FillRect(mf, &everything, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    int saved = SaveDC(mf);
    IntersectClipRect(mf, 0, 0, 20, 20);
    RECT big{0, 0, 40, 40};
    FillRect(mf, &big, red);
    RestoreDC(mf, saved);
    // The pixel lies outside the 20 x 20 clip but inside `big`. It appears only if the restore
    // lifted the clip, and it stands on white only if the clip held during the red fill.
    SetPixel(mf, 30, 30, kBlue);
    DeleteObject(red);
    HENHMETAFILE h = CloseEnhMetaFile(mf);
    MemDC m(60, 60);
    playAtBounds(h, m);
    EXPECT_EQ(m.at(10, 10), kRed);
    EXPECT_EQ(m.at(19, 19), kRed);
    EXPECT_EQ(m.at(25, 25), kWhite) << "clipped while saved";
    EXPECT_EQ(m.at(30, 30), kBlue);
    EXPECT_EQ(m.count(kBlue), 1);
    DeleteEnhMetaFile(h);
}

TEST(EmfPlay, EscapementTurnsTheText) {
    auto inkOf = [](int escapement) {
        HDC mf = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
        // The paper fixes the bounds at 80 x 80 for both angles, so the flat and the turned text
        // are played at the same scale and their boxes can be compared.
        RECT paper{0, 0, 80, 80};
        FillRect(mf, &paper, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        HFONT f = makeFont(-14, escapement);
        SelectObject(mf, f);
        SetBkMode(mf, TRANSPARENT);
        TextOutW(mf, 30, 75, L"Wavelength", 10);
        SelectObject(mf, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
        HENHMETAFILE h = CloseEnhMetaFile(mf);
        MemDC m(80, 80);
        playAtBounds(h, m);
        DeleteEnhMetaFile(h);
        return m.inkBox();
    };
    RECT flat = inkOf(0), up = inkOf(900);
    // The text must be more than twice as long as it is thick, along x when flat and along y when
    // turned by 90 degrees. Comparing proportions avoids depending on exact glyph sizes.
    EXPECT_GT(flat.right - flat.left, 2 * (flat.bottom - flat.top)) << str(flat);
    EXPECT_GT(up.bottom - up.top, 2 * (up.right - up.left)) << str(up);
}

// ---- bytes from outside, files ------------------------------------------------------------------

TEST(EmfBits, RoundTripAndMalformedBytesAreRefused) {
    HENHMETAFILE h = recordPicture();
    auto good = bitsOf(h);
    DeleteEnhMetaFile(h);
    HENHMETAFILE again = SetEnhMetaFileBits(UINT(good.size()), good.data());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(bitsOf(again), good);
    DeleteEnhMetaFile(again);

    // The EOF record is the last 20 bytes, so this is the offset of its type field.
    auto eofAt = good.size() - 20;
    // Each case spoils a fresh copy in one place. `u32(b, 4)` is the header's size, 148, and so
    // the offset of the second record, whose size field is 4 bytes further on. Writing 0x10 at + 6
    // sets the third byte of that size and adds 0x100000 to it. A description length of 0xFF needs
    // 108 + 510 = 618 bytes, far more than the header has.
    struct Case {
        const char* what;
        std::function<void(std::vector<BYTE>&)> spoil;
    } cases[] = {
        {"truncated", [](auto& b) { b.erase(b.end() - 4, b.end()); }},
        {"no signature", [](auto& b) { b[40] = 'X'; }},
        {"not a header", [](auto& b) { b[0] = 2; }},
        {"header size beyond the data", [](auto& b) { b[5] = 0x7F; }},
        {"record size not a multiple of 4", [](auto& b) { b[u32(b, 4) + 4] += 2; }},
        {"record size zero", [](auto& b) { std::memset(&b[u32(b, 4) + 4], 0, 4); }},
        {"record past the end", [](auto& b) { b[u32(b, 4) + 6] = 0x10; }},
        {"no EOF", [eofAt](auto& b) { b[eofAt] = EMR_SETPIXELV; }},
        {"description past the header", [](auto& b) { b[60] = 0xFF; }},
    };
    for (auto& c : cases) {
        auto b = good;
        c.spoil(b);
        EXPECT_EQ(SetEnhMetaFileBits(UINT(b.size()), b.data()), nullptr) << c.what;
    }
    EXPECT_EQ(SetEnhMetaFileBits(0, nullptr), nullptr);
}

TEST(EmfBits, HostileRecordsPlaySafely) {
    // Well-framed records with bad contents: handle indexes beyond the table,
    // counts beyond the record, text offsets outside, huge coordinates.
    HENHMETAFILE h = recordPicture();
    auto b = bitsOf(h);
    DeleteEnhMetaFile(h);
    // The EOF record is cut off and put back after the added records, because it has to stay last.
    std::vector<BYTE> tail(b.end() - 20, b.end());
    b.erase(b.end() - 20, b.end());
    // Fills in the size word itself, so the 0 in second place at each call is only a placeholder.
    // Words are written low byte first, and the size is a multiple of 4 by construction.
    auto add = [&](std::vector<std::uint32_t> words) {
        words[1] = std::uint32_t(words.size() * 4);
        for (auto w : words)
            for (int i = 0; i < 4; ++i) b.push_back(BYTE(w >> (8 * i)));
    };
    add({EMR_SELECTOBJECT, 0, 5000});
    add({EMR_DELETEOBJECT, 0, 0xFFFFFFFF});
    add({EMR_CREATEPEN, 0, 70000, 0, 5, 0, 0});
    // The count promises 0x7FFFFFFF points and none follow. At 4 bytes a point the product does
    // not fit in 32 bits, so a check that multiplies in 32 bits could be fooled.
    add({EMR_POLYLINE16, 0, 0, 0, 0, 0, 0x7FFFFFFF});
    // Two polylines of 1 and 3 points make the promised total of 4, but the record holds only two
    // points of 4 bytes each.
    add({EMR_POLYPOLYLINE16, 0, 0, 0, 0, 0, 2, 4, 1, 3, 0, 0});
    // 400 characters are claimed in a record of 76 bytes. The advances would need 1600 bytes from
    // 0xFFFFFFF0, and that sum wraps to 1584 in 32 bits, so an end that looks small does not prove
    // the range valid.
    add({EMR_EXTTEXTOUTW, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 400, 0xFFFFF000, 0, 0, 0, 0, 0, 0xFFFFFFF0});
    // The corners are the smallest and largest 32-bit values, so the width itself overflows a
    // signed 32-bit integer.
    add({EMR_RECTANGLE, 0, 0x80000000, 0x80000000, 0x7FFFFFFF, 0x7FFFFFFF});
    // As a signed value this is -256, a relative restore of far more levels than were saved.
    add({EMR_RESTOREDC, 0, 0xFFFFFF00});
    add({EMR_EXTSELECTCLIPRGN, 0, 0xFFFFFFFF, RGN_COPY});
    // The record is 80 bytes long, so a bitmap header at offset 80 begins exactly where the record
    // ends, and the pixel data is claimed to lie further out still.
    add({EMR_STRETCHDIBITS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 80, 40, 120, 0xFFFFFF, 0, SRCCOPY, 10, 10});
    b.insert(b.end(), tail.begin(), tail.end());
    // The header's totals have to match the longer data: ten records were added above, and the EOF
    // was already counted. Adding or removing an `add` call means changing the 10.
    std::uint32_t total = std::uint32_t(b.size()), count = u32(b, 52) + 10;
    std::memcpy(&b[48], &total, 4);
    std::memcpy(&b[52], &count, 4);
    HENHMETAFILE hostile = SetEnhMetaFileBits(UINT(b.size()), b.data());
    ASSERT_NE(hostile, nullptr);
    MemDC m(100, 80);
    RECT all{0, 0, 100, 80};
    // Taken after the metafile and the memory DC exist, so the difference covers only what
    // playback creates.
    std::size_t before = kvo::gdi::liveObjectCount();
    EXPECT_TRUE(PlayEnhMetaFile(m.dc, hostile, &all));
    EXPECT_EQ(kvo::gdi::liveObjectCount(), before) << "objects made while playing are gone";
    // The added records come after the picture, so a huge rectangle that filled its inside would
    // have covered this pixel.
    EXPECT_EQ(m.at(30, 25), kBlue) << "the picture itself still plays";
    DeleteEnhMetaFile(hostile);
}

using EmfFiles = TempDirTest;

TEST_F(EmfFiles, FileNamesWriteAtCloseCopyAndReadBack) {
    auto path = dir_ / "graph.emf";
    RECT frame = frameOf(100, 80);
    HDC mf = CreateEnhMetaFileW(nullptr, path.wstring().c_str(), &frame, nullptr);
    ASSERT_NE(mf, nullptr);
    drawPicture(mf);
    HENHMETAFILE h = CloseEnhMetaFile(mf);
    ASSERT_NE(h, nullptr);
    auto bytes = bitsOf(h);
    // The file is read only after the close, which is when it is expected to be complete. It must
    // hold the same bytes as the handle.
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> onDisk((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(onDisk, bytes);

    auto copyPath = dir_ / "copy.emf";
    HENHMETAFILE copy = CopyEnhMetaFileW(h, copyPath.wstring().c_str());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, h);
    // The original is deleted before the copy is read, so a copy that merely shared the original's
    // data would fail.
    EXPECT_TRUE(DeleteEnhMetaFile(h));
    EXPECT_EQ(bitsOf(copy), bytes) << "a copy outlives the original";
    HENHMETAFILE loaded = GetEnhMetaFileW(copyPath.wstring().c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(bitsOf(loaded), bytes);
    DeleteEnhMetaFile(copy);
    DeleteEnhMetaFile(loaded);

    // The parent directories do not exist. Both creating and loading must then return null.
    auto missing = dir_ / "no" / "such" / "dir" / "x.emf";
    EXPECT_EQ(CreateEnhMetaFileW(nullptr, missing.wstring().c_str(), nullptr, nullptr), nullptr);
    EXPECT_EQ(GetEnhMetaFileW(missing.wstring().c_str()), nullptr);
}

// Boxes of the colours in a PNG. The readers place the picture on a page of
// their own, so checks compare the figures with each other.
struct ColourBoxes {
    // Owned by the struct and destroyed with it, so an object must not be copied. Cairo returns an
    // error surface rather than null when the PNG cannot be read, so check the status before using
    // `of`.
    cairo_surface_t* s;
    explicit ColourBoxes(const std::filesystem::path& png) : s(cairo_image_surface_create_from_png(png.c_str())) {}
    ~ColourBoxes() { cairo_surface_destroy(s); }
    RECT of(COLORREF c) const {
        int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        int stride = cairo_image_surface_get_stride(s);
        const auto* data = cairo_image_surface_get_data(s);
        // Starts inside out, with left and top at the far edges. If no pixel matches it stays that
        // way, and `left < right` is therefore the test for a colour being present. Right and
        // bottom are exclusive.
        RECT r{w, h, 0, 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Rows are `stride` bytes apart, which can be more than the width needs. Each
                // pixel is a 32-bit value with red in bits 16 to 23, and the top byte is ignored.
                std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
                // A tolerance of 40 per channel admits slightly blended edge pixels and still
                // separates the colours: text red 128 accepts 89 to 167, so neither black nor
                // white matches.
                if (std::abs(int((p >> 16) & 0xFF) - GetRValue(c)) < 40 &&
                    std::abs(int((p >> 8) & 0xFF) - GetGValue(c)) < 40 && std::abs(int(p & 0xFF) - GetBValue(c)) < 40) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
            }
        return r;
    }
};

// The figures of drawPicture in place: sizes and distances in units of the rectangle's inside.
void expectPictureInPlace(const std::filesystem::path& png) {
    ColourBoxes boxes(png);
    ASSERT_EQ(cairo_surface_status(boxes.s), CAIRO_STATUS_SUCCESS);
    RECT blue = boxes.of(kBlue), green = boxes.of(RGB(0, 160, 0)), text = boxes.of(RGB(128, 0, 0));
    ASSERT_LT(blue.left, blue.right) << "no blue rectangle";
    ASSERT_LT(green.left, green.right) << "no green ellipse";
    ASSERT_LT(text.left, text.right) << "no text";
    // The rectangle spans 40 x 30 with a one-pixel frame, so its blue inside is 38 x 28. At three
    // pixels per unit it measures 114 and `unit` is 3. The other figures follow the same way: the
    // ellipse's inside is 95 - 60 - 2 = 33 wide and starts 61 - 11 = 50 to the right.
    double unit = double(blue.right - blue.left) / 38;
    EXPECT_NEAR((blue.bottom - blue.top) / unit, 28, 3) << str(blue);
    EXPECT_NEAR((green.right - green.left) / unit, 33, 3) << str(green);
    EXPECT_NEAR((green.left - blue.left) / unit, 50, 3) << "ellipse right of the rectangle";
    EXPECT_NEAR((text.top - blue.top) / unit, 52, 5) << "text under the line";
    // The widest tolerance is for the text, whose width depends on the font the reader picks.
    EXPECT_NEAR((text.right - text.left) / unit, 68, 12) << "text width as measured here";
}

// An ordinary EMF reader renders the file with the drawing in place.
TEST_F(EmfFiles, LibreOfficeRendersTheFile) {
    auto path = dir_ / "graph.emf";
    RECT frame = frameOf(100, 80);
    HDC mf = CreateEnhMetaFileW(nullptr, path.wstring().c_str(), &frame, L"SimpleGraph\0graph\0");
    drawPicture(mf);
    // Deleting the handle frees the metafile in memory, while the file on disk stays for the
    // reader.
    DeleteEnhMetaFile(CloseEnhMetaFile(mf));
    std::filesystem::path png;
    kvo::test::convertWithReader(path, kvo::test::ReaderComponent::Drawing, "png", &png);
    // A skip or fatal failure inside the helper returns only from the helper, so it has to be
    // checked here before `png` is used.
    if (IsSkipped() || HasFatalFailure()) return;
    expectPictureInPlace(png);
}

// The picture inside an RTF document (\pict\emfblip with the bytes in hex) opens in a word processor.
TEST_F(EmfFiles, RtfPictureOpensInAWordProcessor) {
    HENHMETAFILE h = recordPicture();
    auto bytes = bitsOf(h);
    ENHMETAHEADER hdr{};
    GetEnhMetaFileHeader(h, sizeof hdr, &hdr);
    DeleteEnhMetaFile(h);
    // The frame is in 0.01 mm, 2540 to the inch, and the goal sizes are in twips, 1440 to the
    // inch: 2645 * 1440 / 2540 gives 1499.
    LONG w = hdr.rclFrame.right - hdr.rclFrame.left, hgt = hdr.rclFrame.bottom - hdr.rclFrame.top;
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs18 Graph\\par\n"
                      "{\\pict\\emfblip\\picw" + std::to_string(w) + "\\pich" + std::to_string(hgt) + "\\picwgoal" +
                      std::to_string(w * 1440 / 2540) + "\\pichgoal" + std::to_string(hgt * 1440 / 2540) + "\n";
    static const char hex[] = "0123456789abcdef";
    // Two digits per byte, high half first. The line break after every 64 bytes only keeps lines
    // short, as RTF ignores it between digits.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        rtf += hex[bytes[i] >> 4];
        rtf += hex[bytes[i] & 15];
        if (i % 64 == 63) rtf += '\n';
    }
    rtf += "}\\par\n}\n";
    auto path = dir_ / "report.rtf";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(path, std::ios::binary) << rtf;
    std::filesystem::path png;
    kvo::test::convertWithReader(path, kvo::test::ReaderComponent::WordProcessor, "png", &png);
    if (IsSkipped() || HasFatalFailure()) return;
    expectPictureInPlace(png);
}

}  // namespace
}  // namespace kvo::gdi::test
