// The RTF picture group of a metafile: scale and goal sizes from its frame,
// its bytes as hex lines, nothing for a metafile that cannot be shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EmfRtfPicture.h"

namespace {

// Builds a small real metafile whose frame is given in hundredths of a millimetre, so 13000 means
// 130 mm. The description needs two closing nulls: one is written out, the literal adds the other.
// The caller owns the returned handle and must delete it.
HENHMETAFILE Picture(LONG right, LONG bottom) {
    RECT frame{0, 0, right, bottom};
    HDC dc = ::CreateEnhMetaFileW(nullptr, nullptr, &frame, L"test\0");
    if (!dc) return nullptr;
    ::Rectangle(dc, 0, 0, 40, 20);
    return ::CloseEnhMetaFile(dc);
}

TEST(EmfRtfPicture, ScaleGoalAndBytes) {
    // The scale is the wanted width as a percentage of the frame width: 13000 / 26000 gives 50,
    // 13000 / 3000 gives 433. Both directions share it, so the shape is kept. Goal sizes are
    // twips, frame x 1440 / 2540: 13000 gives 7370, and 3000 gives 1700.8, rounded to 1701.
    struct Case {
        LONG right, bottom;
        unsigned wanted;
        const wchar_t* head;
    } cases[] = {
        {13000, 6500, 13000,
         L"{\\*\\shppict{\\pict\\picscalex100"
         L"\\picscaley100\\picw13000\\pich6500\\picwgoal7370\\pichgoal3685\\emfblip\n"},
        {26000, 127, 13000,
         L"{\\*\\shppict{\\pict\\picscalex50"
         L"\\picscaley50\\picw26000\\pich127\\picwgoal14740\\pichgoal72\\emfblip\n"},
        {3000, 3000, 13000,
         L"{\\*\\shppict{\\pict\\picscalex433"
         L"\\picscaley433\\picw3000\\pich3000\\picwgoal1701\\pichgoal1701\\emfblip\n"},
    };
    for (const Case& c : cases) {
        HENHMETAFILE metafile = Picture(c.right, c.bottom);
        ASSERT_NE(metafile, nullptr);
        // A null buffer asks for the size only; the second call fills the bytes.
        const UINT size = ::GetEnhMetaFileBits(metafile, 0, nullptr);
        std::vector<BYTE> bytes(size);
        ASSERT_EQ(::GetEnhMetaFileBits(metafile, size, bytes.data()), size);

        const std::wstring rtf = EmfToRtfPicture(metafile, c.wanted).GetString();
        const std::wstring head = c.head;
        ASSERT_EQ(rtf.compare(0, head.size(), head), 0) << c.right;
        ASSERT_EQ(rtf.substr(rtf.size() - 3), L"}}\n");
        // The body: 64 bytes a line, lower-case digits.
        std::wstring expected;
        for (size_t i = 0; i < bytes.size(); ++i) {
            expected += L"0123456789abcdef"[bytes[i] >> 4];
            expected += L"0123456789abcdef"[bytes[i] & 15];
            // The break follows each full 64 bytes only, so a shorter last line runs straight into
            // the closing braces.
            if (i % 64 == 63) expected += L'\n';
        }
        EXPECT_EQ(rtf.substr(head.size(), rtf.size() - head.size() - 3), expected) << c.right;
        ::DeleteEnhMetaFile(metafile);
    }
}

TEST(EmfRtfPicture, NothingForAMetafileThatCannotBeShown) {
    EXPECT_TRUE(EmfToRtfPicture(nullptr, 13000).IsEmpty());
    // A frame of zero width leaves the scale nothing to divide by.
    HENHMETAFILE flat = Picture(0, 500);  // a graph never laid out
    ASSERT_NE(flat, nullptr);
    EXPECT_TRUE(EmfToRtfPicture(flat, 13000).IsEmpty());
    ::DeleteEnhMetaFile(flat);
}

}  // namespace
