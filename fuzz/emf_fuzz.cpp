// Enhanced metafiles arrive from the clipboard and from files: any bytes must
// be refused or play onto a DC without reading outside the records, leaking
// objects or drawing without bounds.
#include <cstddef>
#include <cstdint>

#include <windows.h>

// Text records reach fontconfig and cairo, whose font caches live for the
// process and fill up as new faces and sizes come along; the leak checks of the
// test programs under the address sanitizer show that our fonts free theirs.
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libcairo.so\n";
}

namespace {
struct Target {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 64, 48);
    Target() { SelectObject(dc, bmp); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Target target;
    if (size > (1u << 20)) return 0;
    HENHMETAFILE h = SetEnhMetaFileBits(UINT(size), data);
    if (!h) return 0;
    RECT dest{0, 0, 64, 48};
    PlayEnhMetaFile(target.dc, h, &dest);
    ENHMETAHEADER hdr;
    GetEnhMetaFileHeader(h, sizeof hdr, &hdr);
    wchar_t desc[64];
    GetEnhMetaFileDescriptionW(h, 64, desc);
    DeleteEnhMetaFile(h);
    return 0;
}
