/*
 * Turns an enhanced metafile into RTF text that carries the picture as hex digits. ReadEmfPicture
 * fetches the frame and the raw bytes, RtfPictureGroup wraps them in an RTF group, and
 * EmfToRtfPicture joins the two with a scale worked out from the wanted width. Nothing is kept
 * between calls, and the caller goes on owning the metafile.
 */
#include "EmfRtfPicture.h"

#include <string>

namespace {

void appendHexBytes(CString& out, const std::vector<BYTE>& bytes) {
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

// 0.01 mm to twips (1440 a inch, 2540 hundredths of a millimetre an inch),
// halves rounded up.
unsigned long ToTwips(long hundredthsMm) {
    // Widened first, as a 32-bit long times 1440 overflows above about 1.49 million. 100 (1 mm)
    // gives 145270 / 2540 = 57.
    return static_cast<unsigned long>((static_cast<long long>(hundredthsMm) * 1440 + 1270) / 2540);
}

}  // namespace

bool ReadEmfPicture(HENHMETAFILE metafile, RECTL& frame, std::vector<BYTE>& bytes) {
    if (!metafile) return false;
    ENHMETAHEADER header{};
    if (!::GetEnhMetaFileHeader(metafile, sizeof header, &header)) return false;
    // Asked without a buffer, the call answers the size needed; the second call must deliver
    // exactly that many bytes.
    const UINT size = ::GetEnhMetaFileBits(metafile, 0, nullptr);
    if (size == 0) return false;
    bytes.assign(size, 0);
    if (::GetEnhMetaFileBits(metafile, size, bytes.data()) != size) return false;
    frame = header.rclFrame;
    return true;
}

CString RtfPictureGroup(LPCTSTR destination, LPCTSTR kind, unsigned scale, const RECTL& frame,
                        const std::vector<BYTE>& bytes) {
    CString rtf;
    rtf.Format(L"{%s{\\pict\\picscalex%u\\picscaley%u\\picw%lu\\pich%lu\\picwgoal%lu\\pichgoal%lu%s\n", destination,
               scale, scale, static_cast<unsigned long>(frame.right), static_cast<unsigned long>(frame.bottom),
               ToTwips(frame.right), ToTwips(frame.bottom), kind);
    appendHexBytes(rtf, bytes);
    rtf += L"}}\n";
    return rtf;
}

CString EmfToRtfPicture(HENHMETAFILE metafile, unsigned wantedWidth) {
    RECTL frame{};
    std::vector<BYTE> bytes;
    if (!ReadEmfPicture(metafile, frame, bytes)) return CString();
    if (frame.right <= 0 || frame.bottom < 0) return CString();
    // A percentage, rounded down: 8000 wanted of a 16000 wide frame gives 50.
    const unsigned scale = static_cast<unsigned>(static_cast<unsigned long long>(wantedWidth) * 100 /
                                                 static_cast<unsigned long>(frame.right));
    return RtfPictureGroup(L"\\*\\shppict", L"\\emfblip", scale, frame, bytes);
}
