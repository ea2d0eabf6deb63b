// Bitmaps and icons come from resources and files: any bytes must decode to
// an image or to nothing, never read past the input or allocate unbounded.
#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "kvo/gdi/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (HBITMAP b = kvo::gdi::decodeBmp(data, size)) DeleteObject(b);
    if (HICON i = kvo::gdi::decodeIco(data, size, 0, 0)) DestroyIcon(i);
    if (HICON i = kvo::gdi::decodeIco(data, size, 16, 16)) DestroyIcon(i);
    return 0;
}
