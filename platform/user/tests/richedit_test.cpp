// RTF reading and writing, and the rich edit that streams it.
#include <richedit.h>

#include "kvo/user/drive.h"
#include "kvo/user/rtf.h"
#include "kvo/win/codepage.h"
#include "test_support.h"

using namespace usertest;

// Checks RTF conversion as plain functions first, then through a rich edit control. The plain
// tests hand strings to the reader and writer and compare text, bytes or tab stops. The window
// tests send EM_STREAMIN and EM_STREAMOUT with an EDITSTREAM whose cookie is the address of a
// Buffer, so readFrom and writeTo move bytes between that memory and the control. The Buffer has
// to stay alive while the message runs, and its read position is not reset, so each document
// streamed in gets its own. The layout test paints the control and looks for dark pixels.
TEST(Rtf, TextOutOfDocuments) {
    struct Case {
        const char* rtf;
        std::wstring text;
    };
    for (const auto& c : std::vector<Case>{
             {"{\\rtf1\\ansi Hello}", L"Hello"},
             {"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\\f0 A\\par B}",
              L"A\r\nB"},
             {"{\\rtf1 a\\tab b\\line c}", L"a\tb\r\nc"},
             {"{\\rtf1 \\{braces\\} and \\\\slash}", L"{braces} and \\slash"},
             {"{\\rtf1\\ansi\\ansicpg1250 \\'9a\\'e8}", L"\u0161\u010d"},
             {"{\\rtf1\\ansi\\ansicpg1252 \\'e9}", L"\u00e9"},
             {"{\\rtf1\\uc1 x\\u8364?y}", L"x\u20acy"},
             {"{\\rtf1\\uc2 \\u-3988??z}", std::wstring(1, static_cast<wchar_t>(65536 - 3988)) + L"z"},
             {"{\\rtf1 {\\*\\generator Writer;}kept{\\info{\\title no}}}", L"kept"},
             {"{\\rtf1 \\b bold\\b0  plain}", L"bold plain"},
             {"{\\rtf1 cut \\'4", L"cut "},
             {"{\\rtf1 unclosed {group", L"unclosed group"},
             {"", L""},
         }) {
        EXPECT_EQ(kvo::user::rtfToText(c.rtf, 1250), c.text) << c.rtf;
    }
}

TEST(Rtf, DeepNestingIsBounded) {
    // Missing closing braces alone do not explain the empty result, since the table above keeps
    // the text of an unclosed group; here the x lies deeper than the reader follows.
    std::string deep(100000, '{');
    deep += "x";
    EXPECT_EQ(kvo::user::rtfToText(deep), L"");
}

TEST(Rtf, WrittenDocumentsReadBack) {
    for (const std::wstring& text :
         {std::wstring(L"plain"), std::wstring(L"two\r\nlines\twith tab"), std::wstring(L"{\\}"),
          std::wstring(L"\u0161koda \u20ac \u4e2d"), std::wstring(L"emoji \U0001F600")}) {
        std::string rtf = kvo::user::textToRtf(text, 1250);
        EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1250", 0), 0u);
        // Written for 1250 but read with 1252 as the argument: the header names its own code page,
        // so the round trip must not hang on what the caller passes.
        EXPECT_EQ(kvo::user::rtfToText(rtf, 1252), text) << rtf;
    }
    std::string rtf = kvo::user::textToRtf(L"\u0161", 1250);
    EXPECT_NE(rtf.find("\\'9a"), std::string::npos) << "a code-page character is written as its byte";
    rtf = kvo::user::textToRtf(L"\u4e2d", 1250);
    EXPECT_NE(rtf.find("\\u20013?"), std::string::npos) << "others as \\u with a fallback";
}

// Each line carries the tab stops of its paragraph: \pard clears them, \txN
// adds one, a group keeps its own, and destinations that are not text add none.
TEST(Rtf, LinesCarryTheirParagraphsTabStops) {
    using Stops = std::vector<std::vector<int>>;
    struct Case {
        const char* rtf;
        Stops stops;
    };
    // One inner list per line. A closing \par ends its line without opening another, so the second
    // row has two lines, not three. \line stays in the paragraph and repeats its stops. In the
    // fourth row the first line ends inside the group with 100 and 200; after the brace 100 is
    // left. A negative or huge position is dropped.
    for (const auto& c : std::vector<Case>{
             {"{\\rtf1 a\\par b}", Stops{{}, {}}},
             {"{\\rtf1\\pard\\tx1000\\tx2300 a\\tab b\\par\\pard\\tx500 c\\par}", Stops{{1000, 2300}, {500}}},
             {"{\\rtf1\\tx100 a\\line b\\par\\pard c}", Stops{{100}, {100}, {}}},
             {"{\\rtf1\\tx100 {\\tx200 a\\par}b\\par}", Stops{{100, 200}, {100}}},
             {"{\\rtf1{\\stylesheet{\\s1\\tx900 Normal;\\par}}\\tx300 a\\par}", Stops{{300}}},
             {"{\\rtf1\\tx-5\\tx99999999 a\\par}", Stops{{}}},
         }) {
        const kvo::user::RtfDocument d = kvo::user::readRtf(c.rtf, 1252);
        EXPECT_EQ(d.lineTabStops, c.stops) << c.rtf;
    }
    // A thousand distinct stops, 0 to 999, must be cut to the limit; the space before the a ends
    // the last control word.
    std::string many = "{\\rtf1";
    for (int i = 0; i < 1000; ++i) many += "\\tx" + std::to_string(i);
    EXPECT_EQ(kvo::user::readRtf(many + " a}").lineTabStops.at(0).size(), kvo::user::kMaxRtfTabStops);
}

namespace {

struct Buffer {
    std::string data;
    std::size_t pos = 0;
};

DWORD CALLBACK readFrom(DWORD_PTR cookie, LPBYTE buf, LONG size, LONG* done) {
    auto* b = reinterpret_cast<Buffer*>(cookie);
    // pos grows by no more than what is left, so the subtraction cannot wrap. At the end n is 0,
    // which tells the control that the stream is over.
    auto n = std::min<std::size_t>(static_cast<std::size_t>(size), b->data.size() - b->pos);
    std::memcpy(buf, b->data.data() + b->pos, n);
    b->pos += n;
    *done = static_cast<LONG>(n);
    return 0;
}

DWORD CALLBACK writeTo(DWORD_PTR cookie, LPBYTE buf, LONG size, LONG* done) {
    reinterpret_cast<Buffer*>(cookie)->data.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(size));
    *done = size;
    return 0;
}

}  // namespace

TEST_F(WindowTest, RichEditStreamsRtfAndCopiesIt) {
    HWND parent = own(makeWindow(nullptr, 0, WS_VISIBLE));
    HWND re = CreateWindowExW(0, L"RichEdit20W", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 200, 100, parent,
                              reinterpret_cast<HMENU>(9), nullptr, nullptr);
    ASSERT_TRUE(re);
    Buffer in{"{\\rtf1\\ansi\\ansicpg1250 Line \\'9a\\par Second}"};
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&in), 0, readFrom};
    seen().clear();
    // Six characters, two for the CR LF that \par becomes, and six more make 14.
    EXPECT_EQ(SendMessageW(re, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es)), 14);
    EXPECT_EQ(kvo::user::drive::text(re), L"Line \u0161\r\nSecond");
    EXPECT_TRUE(only({WM_COMMAND}).empty()) << "no EN_CHANGE without ENM_CHANGE in the event mask";
    SendMessageW(re, EM_SETEVENTMASK, 0, ENM_CHANGE);
    SetWindowTextW(re, L"Line \u0161\r\nSecond");
    EXPECT_EQ(only({WM_COMMAND}).size(), 1u);

    CHARRANGE sel{0, 4};
    SendMessageW(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&sel));
    Buffer out;
    EDITSTREAM os{reinterpret_cast<DWORD_PTR>(&out), 0, writeTo};
    SendMessageW(re, EM_STREAMOUT, SF_RTF | SFF_SELECTION, reinterpret_cast<LPARAM>(&os));
    EXPECT_EQ(kvo::user::rtfToText(out.data), L"Line");
    // os holds the address of out, so assigning to the same object empties it and keeps the cookie
    // valid. Without SFF_SELECTION the whole text is written, although four characters are still
    // selected.
    out = Buffer{};
    SendMessageW(re, EM_STREAMOUT, SF_TEXT, reinterpret_cast<LPARAM>(&os));
    EXPECT_EQ(out.data, kvo::win::toAnsi(L"Line \u0161\r\nSecond"));

    wchar_t buf[16];
    TEXTRANGEW tr{{5, 6}, buf};
    EXPECT_EQ(SendMessageW(re, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr)), 1);
    EXPECT_STREQ(buf, L"\u0161");

    sel = CHARRANGE{0, -1};
    SendMessageW(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&sel));
    SendMessageW(re, WM_COPY, 0, 0);
    ASSERT_TRUE(OpenClipboard(nullptr));
    UINT rtfFormat = RegisterClipboardFormatW(CF_RTF);
    // The handle still belongs to the clipboard: it is locked, copied and unlocked, not freed, and
    // not used after CloseClipboard.
    HANDLE rtf = GetClipboardData(rtfFormat);
    ASSERT_TRUE(rtf);
    std::string copied(static_cast<const char*>(GlobalLock(rtf)));
    GlobalUnlock(rtf);
    EXPECT_NE(copied.find("\\'9a"), std::string::npos) << "code-page bytes in the copied RTF";
    EXPECT_EQ(kvo::user::rtfToText(copied), L"Line \u0161\r\nSecond");
    HANDLE plain = GetClipboardData(CF_TEXT);
    ASSERT_TRUE(plain);
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(plain))), kvo::win::toAnsi(L"Line \u0161\r\nSecond"));
    GlobalUnlock(plain);
    CloseClipboard();
}

// A streamed-in document's columns start at its own tab stops (1440 twips =
// 96 pixels), past them and without stops at every 720 twips; typed text
// goes back to the default stops.
TEST_F(WindowTest, RichEditPlacesTabbedColumnsAtTheDocumentsStops) {
    HWND parent = own(makeWindow(nullptr, 0, WS_VISIBLE, L"", RECT{0, 0, 500, 200}));
    HWND re = CreateWindowExW(0, L"RichEdit20W", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 400, 80, parent,
                              reinterpret_cast<HMENU>(9), nullptr, nullptr);
    ASSERT_TRUE(re);
    SendMessageW(re, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    Buffer in{"{\\rtf1\\ansi\\pard\\tx1440\\tx2880 A\\tab B\\tab C\\par\\pard x\\tab y\\par}"};
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&in), 0, readFrom};
    SendMessageW(re, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
    UpdateWindow(re);
    TEXTMETRICW tm{};
    HDC dc = GetDC(re);
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(re, WM_GETFONT, 0, 0)));
    GetTextMetricsW(dc, &tm);
    ReleaseDC(re, dc);
    // The first dark column at or right of `from` in text line `line`.
    auto inkFrom = [&](int line, int from) {
        // Columns are the outer loop, so the first hit is the leftmost ink. A line without ink
        // gives -1, which fails the lower bounds below.
        for (LONG x = from; x < 400; ++x)
            for (LONG y = 1 + line * tm.tmHeight; y < 1 + (line + 1) * tm.tmHeight; ++y) {
                COLORREF c = kvo::user::pixel(re, POINT{x, y});
                if (GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80) return int(x);
            }
        return -1;
    };
    // Each search starts past the glyph of the column before, so it cannot find that one again. At
    // 15 twips a pixel, 2880 twips are 192 pixels and 720 are 48.
    const struct {
        int line, after, at;
        const char* what;
    } cases[] = {
        {0, 1, 1, "A at the margin"},
        {0, 1 + 12, 1 + 96, "B at the first stop"},
        {0, 1 + 96 + 12, 1 + 192, "C at the second stop"},
        {1, 1 + 8, 1 + 48, "y at the default stop of a paragraph without stops"},
    };
    for (const auto& c : cases) {
        const int ink = inkFrom(c.line, c.after);
        EXPECT_GE(ink, c.at) << c.what;
        EXPECT_LE(ink, c.at + 2) << c.what;
    }
    // A last column past the right edge wraps within the column; the next
    // paragraph comes below it.
    Buffer wrapped{"{\\rtf1\\ansi\\pard\\tx1440 A\\tab one two three four five six seven eight nine ten eleven "
                   "twelve thirteen fourteen\\par\\pard z\\par}"};
    EDITSTREAM ws{reinterpret_cast<DWORD_PTR>(&wrapped), 0, readFrom};
    SendMessageW(re, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&ws));
    UpdateWindow(re);
    EXPECT_GE(inkFrom(1, 1), 1 + 96) << "the continuation starts in its column, not at the margin";
    // Finding z on row 2 also shows that the wrapped column took just rows 0 and 1.
    const int z = inkFrom(2, 1);
    EXPECT_GE(z, 1);
    EXPECT_LE(z, 3) << "the next paragraph on the row below the wrapped column";
    SetWindowTextW(re, L"x\ty");
    UpdateWindow(re);
    const int typed = inkFrom(0, 1 + 8), stop = 1 + 8 * tm.tmAveCharWidth;
    EXPECT_GE(typed, stop) << "plain text goes back to the edit's own stops of eight characters";
    EXPECT_LE(typed, stop + 2);
}
