#include "EmfRtfPicture.h"

#include <string>

void AppendRtfHexBytes(CString& out, const std::vector<BYTE>& bytes) {
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring text;
    text.reserve(bytes.size() * 2 + bytes.size() / 64 + 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
        if (i % 64 == 63) text.push_back(L'\n');
    }
    out += text.c_str();
}

namespace {

// 0.01 mm to twips (1440 a inch, 2540 hundredths of a millimetre an inch),
// halves rounded up.
unsigned long ToTwips(long hundredthsMm) {
    return static_cast<unsigned long>((static_cast<long long>(hundredthsMm) * 1440 + 1270) / 2540);
}

}  // namespace

CString EmfToRtfPicture(HENHMETAFILE metafile, unsigned wantedWidth) {
    CString rtf;
    if (!metafile) return rtf;
    ENHMETAHEADER header{};
    if (!::GetEnhMetaFileHeader(metafile, sizeof header, &header)) return rtf;
    const long width = header.rclFrame.right, height = header.rclFrame.bottom;
    if (width <= 0 || height < 0) return rtf;
    const UINT size = ::GetEnhMetaFileBits(metafile, 0, nullptr);
    if (size == 0) return rtf;
    std::vector<BYTE> bytes(size);
    if (::GetEnhMetaFileBits(metafile, size, bytes.data()) != size) return rtf;

    const unsigned scale = static_cast<unsigned>(static_cast<unsigned long long>(wantedWidth) * 100 /
                                                 static_cast<unsigned long>(width));
    rtf.Format(L"{\\*\\shppict{\\pict\\picscalex%u\\picscaley%u\\picw%lu\\pich%lu\\picwgoal%lu\\pichgoal%lu\\emfblip\n",
               scale, scale, static_cast<unsigned long>(width), static_cast<unsigned long>(height), ToTwips(width),
               ToTwips(height));
    AppendRtfHexBytes(rtf, bytes);
    rtf += L"}}\n";
    return rtf;
}
