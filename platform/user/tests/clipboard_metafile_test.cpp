// One copy of a graph and its report: the clipboard holds the picture as an
// enhanced metafile, the report as "Rich Text Format" (code-page-1250 bytes)
// and as text, and it owns and frees the metafile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

namespace {

// A null file name keeps the metafile in memory, and a null bounds rectangle lets GDI work out the
// frame from what is drawn. The description needs two zeros at its end: one is written out, the
// other is the literal's own terminator. The caller owns the returned handle.
HENHMETAFILE smallPicture() {
    HDC mf = CreateEnhMetaFileW(nullptr, nullptr, nullptr, L"SimpleGraph\0graph\0");
    Rectangle(mf, 0, 0, 30, 20);
    TextOutW(mf, 2, 2, L"\u0161", 1);
    return CloseEnhMetaFile(mf);
}

// The clipboard takes movable memory, so the block is locked only while it is filled. The copy
// includes the terminating zero: the seven bytes of the test word need a block of eight.
HGLOBAL globalBytes(const std::string& bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1);
    std::memcpy(GlobalLock(h), bytes.c_str(), bytes.size() + 1);
    GlobalUnlock(h);
    return h;
}

std::string bytesOf(HANDLE h) {
    auto* p = static_cast<const char*>(GlobalLock(h));
    std::string s(p, GlobalSize(h) - 1);
    GlobalUnlock(h);
    return s;
}

struct ClipboardCopy : ::testing::Test {
    // "Zkouška" in code page 1250: š is 0x9A.
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg1250 Zkou\\'9aka\\par}";
    // Here š is the single byte 0x9A, while the RTF above spells it with the four ASCII characters
    // \'9a.
    const std::string text = "Zkou\x9a" "ka";
    UINT rtfFormat = RegisterClipboardFormatW(L"Rich Text Format");
    HENHMETAFILE picture = smallPicture();
    std::vector<BYTE> pictureBytes;

    void SetUp() override {
        ASSERT_NE(picture, nullptr);
        // The first call, with no buffer, only answers the size. The bits are saved before the
        // hand-over, so the test can later compare them with what the clipboard returns.
        pictureBytes.resize(GetEnhMetaFileBits(picture, 0, nullptr));
        GetEnhMetaFileBits(picture, UINT(pictureBytes.size()), pictureBytes.data());
        ASSERT_TRUE(OpenClipboard(nullptr));
        ASSERT_TRUE(EmptyClipboard());
        // Success returns the same handle and passes ownership to the system. From here on the
        // fixture must not delete the picture or free the two memory blocks.
        EXPECT_EQ(SetClipboardData(CF_ENHMETAFILE, picture), picture);
        EXPECT_TRUE(SetClipboardData(rtfFormat, globalBytes(rtf)));
        EXPECT_TRUE(SetClipboardData(CF_TEXT, globalBytes(text)));
        ASSERT_TRUE(CloseClipboard());
    }
    void TearDown() override {
        // Emptying the clipboard is also what releases the metafile and the text blocks.
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
    }
};

TEST_F(ClipboardCopy, EveryFormatIsThereAfterOneCopy) {
    // CF_UNICODETEXT was never set: the system derives it from CF_TEXT. This query does not need
    // the clipboard to be open.
    for (UINT f : {UINT(CF_ENHMETAFILE), rtfFormat, UINT(CF_TEXT), UINT(CF_UNICODETEXT)})
        EXPECT_TRUE(IsClipboardFormatAvailable(f)) << "format " << f;
    ASSERT_TRUE(OpenClipboard(nullptr));
    auto h = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
    ASSERT_EQ(h, picture);
    std::vector<BYTE> got(GetEnhMetaFileBits(h, 0, nullptr));
    GetEnhMetaFileBits(h, UINT(got.size()), got.data());
    EXPECT_EQ(got, pictureBytes);
    EXPECT_EQ(bytesOf(GetClipboardData(rtfFormat)), rtf) << "the RTF bytes go through unchanged";
    EXPECT_EQ(bytesOf(GetClipboardData(CF_TEXT)), text);
    auto* wide = static_cast<const wchar_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
    EXPECT_STREQ(wide, L"Zkou\u0161ka") << "CF_TEXT read through code page 1250";
    std::vector<UINT> formats;
    // Enumeration starts at 0, continues from the format last returned and ends when 0 comes back.
    // It needs the open clipboard.
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) formats.push_back(f);
    EXPECT_NE(std::find(formats.begin(), formats.end(), UINT(CF_ENHMETAFILE)), formats.end());
    EXPECT_NE(std::find(formats.begin(), formats.end(), rtfFormat), formats.end());
    EXPECT_TRUE(CloseClipboard());

    // A metafile read from the clipboard plays like the original.
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(mem, 30, 20);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, 30, 20};
    EXPECT_TRUE(PlayEnhMetaFile(mem, h, &all));
    EXPECT_EQ(GetPixel(mem, 0, 0), RGB(0, 0, 0)) << "the rectangle's frame";
    // The old bitmap goes back first, because GDI cannot delete a bitmap that is still selected
    // into a device context.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

TEST_F(ClipboardCopy, TheClipboardOwnsAndFreesTheMetafile) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    HENHMETAFILE next = smallPicture();
    // Setting a format again without emptying replaces only that format. The size queries below
    // probe whether a handle is still alive: 0 means it no longer names a metafile.
    SetClipboardData(CF_ENHMETAFILE, next);
    EXPECT_EQ(GetEnhMetaFileBits(picture, 0, nullptr), 0u) << "the replaced metafile is deleted";
    EXPECT_GT(GetEnhMetaFileBits(next, 0, nullptr), 0u);
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetEnhMetaFileBits(next, 0, nullptr), 0u) << "emptying deletes the metafile";
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
    EXPECT_TRUE(CloseClipboard());

    // Refused (clipboard not open): the caller keeps the metafile and deletes it.
    HENHMETAFILE refused = smallPicture();
    EXPECT_EQ(SetClipboardData(CF_ENHMETAFILE, refused), nullptr);
    EXPECT_TRUE(DeleteEnhMetaFile(refused));
}

}  // namespace
