// Bitmaps and icons from bytes: the DIB and icon-file decoders (outside
// input: every length is checked), resources, icon objects and drawing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <numbers>

#include "emf_internal.h"
#include "kvo/win/error.h"
#include "kvo/win/resource.h"

namespace kvo::gdi::detail {
namespace {

// Each side may pass this limit and the product still be too large, so decodeDib also tests
// kMaxPixels: 16384 by 4096 is exactly 2^26 pixels and passes, 16384 by 8192 does not. At four
// bytes a pixel the decoded buffer therefore stays within 256 MiB.
constexpr int kMaxDimension = 16384;
constexpr std::size_t kMaxPixels = std::size_t(1) << 26;
constexpr std::size_t kMaxFileBytes = std::size_t(64) << 20;
constexpr int kMaxIconDimension = 1024;

// Both readers build little-endian values byte by byte, so fields at odd offsets work and the
// host's byte order does not matter. The caller checks the length first.
std::uint16_t u16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Expands a channel of `bits` bits at `shift` to 8 bits.
std::uint32_t channel(std::uint32_t v, std::uint32_t mask) {
    // A zero mask must leave here, because the search for its lowest set bit below would find none
    // and run past the width of the type.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    std::uint32_t m = mask >> shift;
    std::uint32_t c = (v & mask) >> shift;
    // Scales with rounding, so full strength reaches 255 exactly. For mask 0x7C00 the shift is 10
    // and m is 31; a channel value of 16 gives (16 * 255 + 15) / 31 = 132, and 31 gives 255.
    return m ? (c * 255 + m / 2) / m : 0;
}

}  // namespace

// Decodes an uncompressed or bit-field DIB into top-down rows of 0xAARRGGBB with colours not
// premultiplied. With a null `bits` the pixels are taken to follow the header, masks and colour
// table inside `data`; otherwise `size` bounds the header part and `bitsSize` the pixels. With
// `iconHalfHeight` the stated height covers the colour rows plus an equally tall 1-bit mask. A
// false return comes before `out` is touched.
bool decodeDib(const std::uint8_t* data, std::size_t size, const std::uint8_t* bits, std::size_t bitsSize,
               DecodedImage& out, bool iconHalfHeight, std::size_t* consumed) {
    if (!data || size < 12) return false;
    std::uint32_t hdrSize = u32(data);
    // Wider than the header fields, so that negating the lowest 32-bit height and multiplying
    // width by height cannot overflow.
    long long w, h;
    int bpp;
    std::uint32_t compression = BI_RGB, clrUsed = 0;
    std::size_t palEntry = 4;
    // The 12-byte core header has 16-bit sizes and three-byte palette entries, and no compression
    // or colour-count field, so the defaults above stay in force.
    if (hdrSize == 12) {
        w = u16(data + 4);
        h = std::int16_t(u16(data + 6));
        if (u16(data + 8) != 1) return false;
        bpp = u16(data + 10);
        palEntry = 3;
    } else {
        if (hdrSize < 40 || hdrSize > size) return false;
        w = std::int32_t(u32(data + 4));
        h = std::int32_t(u32(data + 8));
        if (u16(data + 12) != 1) return false;
        bpp = u16(data + 14);
        compression = u32(data + 16);
        clrUsed = u32(data + 32);
    }
    if (hdrSize > size) return false;
    // The sign of the height holds the row order: negative means that the first stored row is the
    // top one. From here on h is a positive count and topDown carries the order.
    bool topDown = h < 0;
    if (topDown) h = -h;
    // An icon's height counts both images, so a 32 by 32 icon states 64. An odd height cannot be
    // split in two and is refused, as is a top-down icon.
    if (iconHalfHeight) {
        if (topDown || h % 2) return false;
        h /= 2;
    }
    if (w <= 0 || h <= 0 || w > kMaxDimension || h > kMaxDimension || std::size_t(w * h) > kMaxPixels) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bpp == 16 || bpp == 32))) return false;

    // `at` walks over header, masks and colour table. It stays at or below `size`, which is what
    // keeps the unsigned `size - at` in the checks below from wrapping.
    std::size_t at = hdrSize;
    std::uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    // Without explicit masks a 16-bit pixel is 5-5-5, with the top bit unused.
    if (bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    if (compression == BI_BITFIELDS) {
        const std::uint8_t* mp;
        // From 52 bytes on, the header itself contains the three masks at offset 40. A shorter one
        // has them right behind it, and `at` must then step over those 12 bytes.
        if (hdrSize >= 52) {
            mp = data + 40;
        } else {
            if (size - at < 12) return false;
            mp = data + at;
            at += 12;
        }
        for (int i = 0; i < 3; ++i) masks[i] = u32(mp + 4 * i);
    }
    std::vector<std::uint32_t> palette;
    if (bpp <= 8) {
        // Zero colours used stands for a full table, such as 16 entries at 4 bits. A larger count
        // than the depth can index is refused before anything is read.
        std::size_t count = clrUsed ? clrUsed : (std::size_t(1) << bpp);
        if (count > (std::size_t(1) << bpp)) return false;
        // Dividing the space left, rather than multiplying the count, keeps the test free of
        // overflow.
        if ((size - at) / palEntry < count) return false;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = data + at + i * palEntry;
            palette.push_back((std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0]);
        }
        at += count * palEntry;
    }
    // Rows are padded to whole 32-bit units. Five pixels at 24 bits are 120 bits: (120 + 31) / 32
    // = 4 units, so 16 bytes. The mask has its own stride at one bit a pixel.
    std::size_t stride = ((std::size_t(w) * std::size_t(bpp) + 31) / 32) * 4;
    std::size_t maskStride = ((std::size_t(w) + 31) / 32) * 4;
    if (!bits) {
        bits = data + at;
        bitsSize = size - at;
    }
    std::size_t need = stride * std::size_t(h);
    if (bitsSize < need) return false;
    // `need` was found to fit just above, so the subtraction cannot wrap. Both lengths are settled
    // before the output is allocated and before a pixel is read.
    if (iconHalfHeight && bitsSize - need < maskStride * std::size_t(h)) return false;
    // Counted from `data` as if the pixels directly followed the tables, so it is an offset into
    // `data` when `bits` was passed as null.
    if (consumed) *consumed = at + need + (iconHalfHeight ? maskStride * std::size_t(h) : 0);

    out.width = int(w);
    out.height = int(h);
    out.bitsPixel = bpp;
    out.hasAlpha = false;
    out.argb.assign(std::size_t(w * h), 0);
    for (long long y = 0; y < h; ++y) {
        // Output rows run from the top, so a bottom-up source is read backwards: with h = 10,
        // output row 0 comes from stored row 9.
        const std::uint8_t* row = bits + std::size_t(topDown ? y : h - 1 - y) * stride;
        std::uint32_t* dst = out.argb.data() + std::size_t(y * w);
        for (long long x = 0; x < w; ++x) {
            std::uint32_t px = 0;
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                std::size_t bitPos = std::size_t(x) * std::size_t(bpp);
                // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 0 shifts
                // by 8 - 4 - 0 = 4 and x = 1 by 8 - 4 - 4 = 0, giving the high and then the low
                // half of the same byte.
                std::uint32_t idx = (row[bitPos / 8] >> (8 - bpp - int(bitPos % 8))) & ((1u << bpp) - 1);
                // A table shortened by clrUsed may not cover each index the pixels can hold; an
                // index past its end turns black instead of reading beyond the vector.
                px = idx < palette.size() ? palette[idx] : 0;
                px |= 0xFF000000u;
                break;
            }
            case 16: {
                std::uint32_t v = u16(row + x * 2);
                px = 0xFF000000u | (channel(v, masks[0]) << 16) | (channel(v, masks[1]) << 8) | channel(v, masks[2]);
                break;
            }
            case 24:
                px = 0xFF000000u | (std::uint32_t(row[x * 3 + 2]) << 16) | (std::uint32_t(row[x * 3 + 1]) << 8) |
                     row[x * 3];
                break;
            case 32: {
                std::uint32_t v = u32(row + x * 4);
                // With bit fields three masks are applied and the pixel is opaque. In the plain
                // form the top byte is kept as alpha, and a single non-zero one marks the whole
                // image as having alpha.
                if (compression == BI_BITFIELDS)
                    px = 0xFF000000u | (channel(v, masks[0]) << 16) | (channel(v, masks[1]) << 8) |
                         channel(v, masks[2]);
                else {
                    px = v;
                    if (v >> 24) out.hasAlpha = true;
                }
                break;
            }
            }
            dst[x] = px;
        }
    }
    // Many 32-bit images leave the top byte at zero. If no pixel has a non-zero one it is taken as
    // unused, since otherwise the whole picture would be invisible.
    if (bpp == 32 && !out.hasAlpha)
        for (auto& p : out.argb) p |= 0xFF000000u;
    if (iconHalfHeight) {
        // The mask rows start straight after the colour rows and are bottom-up too. A set bit
        // means transparent, and the colour below it is kept with alpha 0.
        const std::uint8_t* mask = bits + need;
        for (long long y = 0; y < h; ++y) {
            const std::uint8_t* row = mask + std::size_t(h - 1 - y) * maskStride;
            for (long long x = 0; x < w; ++x) {
                bool transparent = (row[x / 8] >> (7 - x % 8)) & 1;
                auto& p = out.argb[std::size_t(y * w + x)];
                // A 32-bit image with alpha carries its own transparency.
                if (!out.hasAlpha) p = transparent ? (p & 0x00FFFFFF) : (p | 0xFF000000u);
            }
        }
        // Set after the loop, because the loop still needs to know whether the alpha came from the
        // pixels or must come from the mask.
        out.hasAlpha = true;
    }
    return true;
}

Icon::~Icon() {
    // The icon owns this surface, so the early error returns that drop a half-built icon release
    // it as well.
    if (image) cairo_surface_destroy(image);
}

// Turns straight ARGB rows into an icon with a cairo surface, which holds premultiplied colour.
// The vector must have exactly w * h entries; otherwise the result is null. The hot spot starts at
// the centre, and cursor callers overwrite it afterwards.
std::shared_ptr<Icon> makeIconFromArgb(int w, int h, const std::vector<std::uint32_t>& argb) {
    if (w <= 0 || h <= 0 || argb.size() != std::size_t(w) * std::size_t(h)) return nullptr;
    auto icon = std::make_shared<Icon>();
    icon->image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(icon->image) != CAIRO_STATUS_SUCCESS) return nullptr;
    // Direct access to the pixel memory has to sit between this flush and the later mark_dirty;
    // otherwise cairo may work from stale contents.
    cairo_surface_flush(icon->image);
    auto* data = cairo_image_surface_get_data(icon->image);
    int stride = cairo_image_surface_get_stride(icon->image);
    for (int y = 0; y < h; ++y) {
        // Rows are found through cairo's stride, which need not equal w * 4.
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = argb[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            std::uint32_t a = p >> 24;
            // Premultiplies with rounding: colour 200 at alpha 128 becomes (25600 + 127) / 255 =
            // 100. Alpha 0 yields 0, so the colour of a fully transparent pixel is lost here.
            auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pm((p >> 16) & 0xFF) << 16) | (pm((p >> 8) & 0xFF) << 8) | pm(p & 0xFF);
        }
    }
    cairo_surface_mark_dirty(icon->image);
    icon->width = w;
    icon->height = h;
    icon->xHotspot = DWORD(w / 2);
    icon->yHotspot = DWORD(h / 2);
    return icon;
}

namespace {

// Keeps 1-bit images at one bit and makes the other depths 32-bit. Alpha is forced to opaque, so
// transparency found by decodeDib does not reach a bitmap.
std::shared_ptr<Bitmap> bitmapFromImage(const DecodedImage& img) {
    auto b = makeBitmap(img.width, img.height, img.bitsPixel == 1 ? 1 : 32);
    if (!b) return nullptr;
    cairo_surface_flush(b->surface);
    auto* data = cairo_image_surface_get_data(b->surface);
    int stride = cairo_image_surface_get_stride(b->surface);
    for (int y = 0; y < img.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        for (int x = 0; x < img.width; ++x)
            row[x] = 0xFF000000u | img.argb[std::size_t(y) * std::size_t(img.width) + std::size_t(x)];
    }
    cairo_surface_mark_dirty(b->surface);
    return b;
}

// Accepts a whole .bmp file or a bare DIB without the 14-byte file header. The "BM" mark decides
// which one it is.
std::shared_ptr<Bitmap> decodeBmpBytes(const std::uint8_t* p, std::size_t n) {
    DecodedImage img;
    if (n >= 14 && p[0] == 'B' && p[1] == 'M') {
        std::uint32_t off = u32(p + 10);
        // The pixel offset must leave room for the file header and the smallest info header, 14 +
        // 12 = 26 bytes. Passing off - 14 as the header length stops the colour table from
        // reaching into the pixels.
        if (off < 14 + 12 || off > n) return nullptr;
        if (!decodeDib(p + 14, off - 14, p + off, n - off, img)) return nullptr;
    } else if (!decodeDib(p, n, nullptr, 0, img)) {
        return nullptr;
    }
    return bitmapFromImage(img);
}

// Read position over borrowed bytes. `at` stays at or below `n`, so the remaining length can be
// found by unsigned subtraction.
struct PngReader {
    const std::uint8_t* p;
    std::size_t n;
    std::size_t at = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<PngReader*>(closure);
    // A request beyond the end fails as a whole; nothing is copied and the position stays put, so
    // a truncated PNG surfaces as an error status.
    if (r->n - r->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->p + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<Icon> iconFromPng(const std::uint8_t* p, std::size_t n) {
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Signature, IHDR length and type, then width and height: checked before
    // the decoder allocates anything.
    if (n < 33 || std::memcmp(p, sig, 8) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0) return nullptr;
    auto be32 = [](const std::uint8_t* q) {
        return (std::uint32_t(q[0]) << 24) | (std::uint32_t(q[1]) << 16) | (std::uint32_t(q[2]) << 8) | q[3];
    };
    std::uint32_t w = be32(p + 16), h = be32(p + 20);
    if (w == 0 || h == 0 || w > kMaxIconDimension || h > kMaxIconDimension) return nullptr;
    PngReader r{p, n};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &r);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    auto icon = std::make_shared<Icon>();
    int sw = cairo_image_surface_get_width(s), sh = cairo_image_surface_get_height(s);
    // The surface from the PNG reader need not be ARGB32, while the other code here reads icon
    // pixels as 32-bit words. Painting into a new surface fixes the format, and the SOURCE
    // operator copies alpha unchanged.
    icon->image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
    cairo_t* cr = cairo_create(icon->image);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    icon->width = sw;
    icon->height = sh;
    icon->xHotspot = DWORD(sw / 2);
    icon->yHotspot = DWORD(sh / 2);
    return icon;
}

// Returns the source object itself when the size already fits, so changing a field of the result
// can change the source. A new icon does not take over the `shared` flag; loadImage sets that
// afterwards. Callers pass positive sizes.
std::shared_ptr<Icon> scaledIcon(const std::shared_ptr<Icon>& src, int w, int h) {
    if (!src || (src->width == w && src->height == h)) return src;
    auto icon = std::make_shared<Icon>();
    icon->image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(icon->image);
    cairo_scale(cr, double(w) / src->width, double(h) / src->height);
    cairo_set_source_surface(cr, src->image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);  // no fading at the edges
    cairo_paint(cr);
    cairo_destroy(cr);
    icon->width = w;
    icon->height = h;
    icon->xHotspot = DWORD(w / 2);
    icon->yHotspot = DWORD(h / 2);
    icon->isIcon = src->isIcon;
    return icon;
}

// Reads an icon or cursor directory, picks one entry and decodes just that picture. A cx or cy of
// zero or less means no wish for that side, and the result is scaled only when both are positive.
std::shared_ptr<Icon> decodeIcoBytes(const std::uint8_t* p, std::size_t n, int cx, int cy) {
    if (n < 6 || u16(p) != 0 || (u16(p + 2) != 1 && u16(p + 2) != 2)) return nullptr;
    bool cursor = u16(p + 2) == 2;
    std::size_t count = u16(p + 4);
    // The directory is a 6-byte header and 16 bytes an entry. Checking the count against the
    // length first makes the reads in the loop below safe from running off the end.
    if (count == 0 || (n - 6) / 16 < count) return nullptr;
    struct Entry {
        int w, h, bits;
        std::uint32_t size, offset;
        int hotX, hotY;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = p + 6 + 16 * i;
        // A size byte of 0 means 256, as 256 does not fit in a byte. Offsets 4 and 6 have two
        // readings: in a cursor they are the hot spot, in an icon offset 6 is the colour depth.
        Entry en{e[0] ? e[0] : 256, e[1] ? e[1] : 256, u16(e + 6), u32(e + 8), u32(e + 12), u16(e + 4), u16(e + 6)};
        // For a cursor that field was the hot spot, so the depth is estimated from the colour
        // count instead: 2 gives 1 bit, 16 gives 4, and more gives 8. A zero count leaves it at 0.
        if (cursor) en.bits = 0;
        if (!en.bits && e[2]) en.bits = e[2] <= 2 ? 1 : e[2] <= 16 ? 4 : 8;
        // Comparing the size with n - offset avoids a sum that could wrap. One bad entry rejects
        // the whole file, even if another entry would have been chosen.
        if (en.offset > n || en.size > n - en.offset || en.size == 0) return nullptr;
        entries.push_back(en);
    }
    // The entry that suits the wanted size best: exact, else the smallest
    // larger one, else the largest; the deepest colour among equals.
    int wantW = cx > 0 ? cx : 32, wantH = cy > 0 ? cy : 32;
    // With a single picture and no size asked for, its own size is the wish, in place of 32 by 32.
    if (cx <= 0 && cy <= 0 && entries.size() == 1) {
        wantW = entries[0].w;
        wantH = entries[0].h;
    }
    // Lower tuples win. For a wish of 32 by 32, 16 ranks (2, -32), 48 ranks (1, 32) and 256 ranks
    // (1, 448), so 48 is taken. An entry smaller on just one side also falls into class 2. The
    // negated depth puts deeper colour first.
    auto rank = [&](const Entry& e) {
        long long dw = e.w - wantW, dh = e.h - wantH;
        int cls = (dw == 0 && dh == 0) ? 0 : (dw >= 0 && dh >= 0) ? 1 : 2;
        long long dist = cls == 1 ? dw + dh : cls == 2 ? -(e.w + e.h) : 0;
        return std::make_tuple(cls, dist, -e.bits);
    };
    const Entry* best = &entries[0];
    for (auto& e : entries)
        if (rank(e) < rank(*best)) best = &e;

    const std::uint8_t* img = p + best->offset;
    std::shared_ptr<Icon> icon;
    // An entry holds either a complete PNG or a DIB without file header. Two bytes are enough to
    // choose, as iconFromPng tests the full signature itself.
    if (best->size >= 8 && img[0] == 0x89 && img[1] == 'P') {
        icon = iconFromPng(img, best->size);
    } else {
        DecodedImage d;
        if (!decodeDib(img, best->size, nullptr, 0, d, true)) return nullptr;
        // The DIB limits are wider than those for icons, so the icon limit is applied to the real
        // picture size, not to what the directory claims.
        if (d.width > kMaxIconDimension || d.height > kMaxIconDimension) return nullptr;
        icon = makeIconFromArgb(d.width, d.height, d.argb);
    }
    if (!icon) return nullptr;
    // The directory's hot spot replaces the centre that the decoders put in.
    if (cursor) {
        icon->isIcon = false;
        icon->xHotspot = DWORD(best->hotX);
        icon->yHotspot = DWORD(best->hotY);
    }
    if (cx > 0 && cy > 0) icon = scaledIcon(icon, cx, cy);
    return icon;
}

// Stand-in pictures for the system icons: a disc with a sign.
std::shared_ptr<Icon> systemIcon(WORD id) {
    double r = 0, g = 0, b = 0;
    const char* sign = "";
    switch (id) {
    case 32513: r = 0.8; sign = "x"; break;              // hand / error
    case 32514: b = 0.8; g = 0.3; sign = "?"; break;     // question
    case 32515: r = 0.95; g = 0.8; sign = "!"; break;    // exclamation / warning
    case 32516: b = 0.8; g = 0.3; sign = "i"; break;     // asterisk / information
    case 32512:
    case 32517: r = 0.2; g = 0.4; b = 0.8; break;        // application, logo
    default: return nullptr;
    }
    auto icon = std::make_shared<Icon>();
    icon->image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    cairo_t* cr = cairo_create(icon->image);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_arc(cr, 16, 16, 15, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    if (*sign) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 22);
        cairo_text_extents_t te;
        cairo_text_extents(cr, sign, &te);
        // cairo places text by its origin, not by its ink, so the bearings are taken off. With
        // width 10 and x bearing 1 the origin is 16 - 5 - 1 = 10 and the ink spans 11 to 21,
        // centred on 16.
        cairo_move_to(cr, 16 - te.width / 2 - te.x_bearing, 16 - te.height / 2 - te.y_bearing);
        cairo_show_text(cr, sign);
    }
    cairo_destroy(cr);
    icon->width = icon->height = 32;
    icon->xHotspot = icon->yHotspot = 16;
    icon->shared = true;
    return icon;
}

// Reads a whole file of up to kMaxFileBytes. A missing, empty, oversized or partly read file gives
// an empty vector alike, which loadImage reports as ERROR_FILE_NOT_FOUND. Integer resource names
// are turned away because they are not pointers to text.
std::vector<std::uint8_t> readFileBounded(LPCWSTR name) {
    if (!name || IS_INTRESOURCE(name)) return {};
    std::string path = toUtf8(name);
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    f.seekg(0, std::ios::end);
    auto len = f.tellg();
    // tellg gives -1 on failure, so the sign must be tested before the cast to an unsigned size.
    if (len <= 0 || std::size_t(len) > kMaxFileBytes) return {};
    f.seekg(0);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(len));
    f.read(reinterpret_cast<char*>(out.data()), len);
    if (!f) return {};
    return out;
}

// Hands back a view, not a copy. An empty span means not found, and loadImage treats an empty
// resource the same way.
std::span<const std::byte> resourceData(HINSTANCE inst, LPCWSTR name, LPCWSTR type) {
    auto found = kvo::res::findResource(inst, kvo::res::ResId(name), kvo::res::ResId(type));
    if (!found) return {};
    return kvo::res::resourceBytes(found->resource);
}

// Shared images: one object per (module, name, type, size).
using SharedKey = std::tuple<HINSTANCE, std::wstring, UINT, int, int>;
std::map<SharedKey, HANDLE>& sharedImages() {
    // Allocated once and not deleted, so the map remains usable while other static objects are
    // being destroyed at exit.
    static auto* m = new std::map<SharedKey, HANDLE>;
    return *m;
}

// Gives integer names a text form, 101 becoming "#101", so that both kinds fit one key type.
// Testing for an integer comes first, since such a name must not be read as a string.
std::wstring nameKey(LPCWSTR name) {
    if (IS_INTRESOURCE(name)) return L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name));
    return name;
}

// A target side of zero or less means keep the size, and the source object itself comes back.
// Nearest-neighbour sampling introduces no blended colours, so a 1-bit bitmap stays black and
// white.
std::shared_ptr<Bitmap> scaledBitmap(const std::shared_ptr<Bitmap>& src, int w, int h) {
    if (!src || w <= 0 || h <= 0 || (src->width == w && src->height == h)) return src;
    auto b = makeBitmap(w, h, src->bitsPixel);
    if (!b) return nullptr;
    cairo_t* cr = cairo_create(b->surface);
    cairo_scale(cr, double(w) / src->width, double(h) / src->height);
    cairo_set_source_surface(cr, src->surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return b;
}

// Common path behind the Load functions: look in the shared map, find the bytes in a file or
// resource, decode, register the handle. Callers hold the GDI lock, which also covers the shared
// map. Failures set the last error and return null.
HANDLE loadImage(HINSTANCE inst, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Done before the key is built, so a default-size request and an explicit 32 by 32 one meet in
    // the same shared entry.
    if ((flags & LR_DEFAULTSIZE) && type != IMAGE_BITMAP) {
        if (cx == 0) cx = 32;
        if (cy == 0) cy = 32;
    }
    // Images loaded from a file are not cached, even if LR_SHARED is given.
    bool shared = (flags & LR_SHARED) && !(flags & LR_LOADFROMFILE);
    SharedKey key{inst, nameKey(name), type, cx, cy};
    if (shared) {
        auto it = sharedImages().find(key);
        // The map may still hold a handle whose object is gone. Such an entry does not count as a
        // hit; the load goes on and overwrites it.
        if (it != sharedImages().end() && find(it->second)) return it->second;
    }
    std::vector<std::uint8_t> fileBytes;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (flags & LR_LOADFROMFILE) {
        fileBytes = readFileBounded(name);
        if (fileBytes.empty()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        data = fileBytes.data();
        size = fileBytes.size();
    } else if (!inst && type != IMAGE_BITMAP && IS_INTRESOURCE(name)) {
        auto icon = systemIcon(WORD(reinterpret_cast<std::uintptr_t>(name)));
        if (!icon) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        if (cx > 0 && cy > 0) icon = scaledIcon(icon, cx, cy);
        // systemIcon marks its icon as shared, and a scaled copy lacks the mark. Setting it here
        // makes it follow the caller's flags in both cases, which decides whether DestroyIcon
        // removes the object.
        icon->shared = shared;
        HANDLE h = insert(icon);
        if (shared) sharedImages()[key] = h;
        return h;
    } else {
        auto bytes = resourceData(inst, name, type == IMAGE_BITMAP ? RT_BITMAP : type == IMAGE_ICON ? RT_GROUP_ICON
                                                                                                   : RT_GROUP_CURSOR);
        if (bytes.empty()) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        size = bytes.size();
    }
    HANDLE h = nullptr;
    if (type == IMAGE_BITMAP) {
        auto b = scaledBitmap(decodeBmpBytes(data, size), cx, cy);
        if (b) {
            b->stock = false;
            h = insert(b);
        }
    } else if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
        auto icon = decodeIcoBytes(data, size, cx, cy);
        if (icon) {
            icon->shared = shared;
            h = insert(icon);
        }
    }
    // Reached for bytes that do not decode, and also for a type that is neither bitmap, icon nor
    // cursor.
    if (!h) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    if (shared) sharedImages()[key] = h;
    return h;
}

std::shared_ptr<Icon> getIcon(HICON h) { return get<Icon>(h, Kind::Icon); }

}  // namespace
}  // namespace kvo::gdi::detail

using namespace kvo::gdi::detail;

namespace kvo::gdi {

// Returns a new handle, or null without setting the last error.
HBITMAP decodeBmp(const void* data, std::size_t size) {
    KVO_GDI_LOCK();
    auto b = detail::decodeBmpBytes(static_cast<const std::uint8_t*>(data), size);
    return b ? static_cast<HBITMAP>(detail::insert(b)) : nullptr;
}

// The result stays outside the shared map, so each successful call makes a separate handle.
HICON decodeIco(const void* data, std::size_t size, int cx, int cy) {
    KVO_GDI_LOCK();
    auto i = detail::decodeIcoBytes(static_cast<const std::uint8_t*>(data), size, cx, cy);
    return i ? static_cast<HICON>(detail::insert(i)) : nullptr;
}

}  // namespace kvo::gdi

extern "C" {

HBITMAP LoadBitmapW(HINSTANCE inst, LPCWSTR name) {
    KVO_GDI_LOCK();
    if (!inst) return nullptr;  // the predefined system bitmaps are not offered
    // Zero sizes keep the bitmap's own dimensions, and without LR_SHARED each call yields a new
    // object.
    return static_cast<HBITMAP>(loadImage(inst, name, IMAGE_BITMAP, 0, 0, 0));
}

HANDLE LoadImageW(HINSTANCE inst, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    KVO_GDI_LOCK();
    return loadImage(inst, name, type, cx, cy, flags);
}

HICON LoadIconW(HINSTANCE inst, LPCWSTR name) {
    KVO_GDI_LOCK();
    // Being shared, repeated loads of the same name return the same handle while it is alive, and
    // DestroyIcon leaves it in place.
    return static_cast<HICON>(loadImage(inst, name, IMAGE_ICON, 32, 32, LR_SHARED));
}

BOOL DestroyIcon(HICON h) {
    KVO_GDI_LOCK();
    auto icon = getIcon(h);
    if (!icon) return FALSE;
    // A shared icon may be in use by others who loaded it, so the call succeeds without removing
    // it.
    if (!icon->shared) erase(h);
    return TRUE;
}

// Copies the pixels into a surface of its own, so the copy outlives the original. The `shared`
// flag is not carried over.
HICON CopyIcon(HICON h) {
    KVO_GDI_LOCK();
    auto icon = getIcon(h);
    if (!icon) return nullptr;
    auto copy = std::make_shared<Icon>();
    copy->image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, icon->width, icon->height);
    cairo_t* cr = cairo_create(copy->image);
    cairo_set_source_surface(cr, icon->image, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    copy->width = icon->width;
    copy->height = icon->height;
    copy->xHotspot = icon->xHotspot;
    copy->yHotspot = icon->yHotspot;
    copy->isIcon = icon->isIcon;
    return static_cast<HICON>(insert(copy));
}

// Splits the icon into a colour bitmap and a mask, both new objects that the caller has to delete.
BOOL GetIconInfo(HICON h, PICONINFO info) {
    KVO_GDI_LOCK();
    auto icon = getIcon(h);
    if (!icon || !info) return FALSE;
    auto color = makeBitmap(icon->width, icon->height, 32);
    auto mask = makeBitmap(icon->width, icon->height, 1);
    // Both bitmaps must exist before either is registered, so a failure leaves no stray handle
    // behind.
    if (!color || !mask) return FALSE;
    cairo_surface_flush(icon->image);
    auto* src = cairo_image_surface_get_data(icon->image);
    int sstride = cairo_image_surface_get_stride(icon->image);
    auto* cd = cairo_image_surface_get_data(color->surface);
    auto* md = cairo_image_surface_get_data(mask->surface);
    int cstride = cairo_image_surface_get_stride(color->surface), mstride = cairo_image_surface_get_stride(mask->surface);
    for (int y = 0; y < icon->height; ++y)
        for (int x = 0; x < icon->width; ++x) {
            std::uint32_t p = reinterpret_cast<const std::uint32_t*>(src + std::size_t(y) * std::size_t(sstride))[x];
            std::uint32_t a = p >> 24;
            // Undoes the premultiplying. Colour 100 at alpha 128 gives (25500 + 64) / 128 = 199,
            // where 200 went in, so a round trip may lose a step. Alpha 0 would divide by zero and
            // gives black.
            auto un = [a](std::uint32_t c) { return a ? std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
            std::uint32_t rgb = (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
            reinterpret_cast<std::uint32_t*>(cd + std::size_t(y) * std::size_t(cstride))[x] = 0xFF000000u | rgb;
            // Mask: white where the icon is transparent.
            reinterpret_cast<std::uint32_t*>(md + std::size_t(y) * std::size_t(mstride))[x] =
                a == 0 ? 0xFFFFFFFFu : 0xFF000000u;
        }
    cairo_surface_mark_dirty(color->surface);
    cairo_surface_mark_dirty(mask->surface);
    info->fIcon = icon->isIcon;
    info->xHotspot = icon->xHotspot;
    info->yHotspot = icon->yHotspot;
    info->hbmColor = static_cast<HBITMAP>(insert(color));
    info->hbmMask = static_cast<HBITMAP>(insert(mask));
    return TRUE;
}

// Builds an icon from a required mask and an optional colour bitmap. Mask pixels that are not
// black become fully transparent and the rest opaque, so partial alpha does not arise here.
HICON CreateIconIndirect(PICONINFO info) {
    KVO_GDI_LOCK();
    if (!info) return nullptr;
    auto mask = get<Bitmap>(info->hbmMask, Kind::Bitmap);
    if (!mask) return nullptr;
    auto color = get<Bitmap>(info->hbmColor, Kind::Bitmap);
    // Called before the pixels are read, as it is for the colour bitmap below.
    mask->pullFromDib();
    // Without a colour bitmap the mask is two pictures high: 32 by 64 gives h = 32, with the mask
    // in rows 0 to 31 and the image in 32 to 63.
    int w = mask->width, h = color ? color->height : mask->height / 2;
    if (color) {
        color->pullFromDib();
        w = color->width;
        // The loop reads the mask at each colour pixel, so a smaller mask would be read out of
        // bounds. A larger one is fine, and its surplus is ignored.
        if (mask->width < w || mask->height < h) return nullptr;
    }
    if (w <= 0 || h <= 0) return nullptr;
    auto px = [](const Bitmap& b, int x, int y) {
        auto* d = cairo_image_surface_get_data(b.surface);
        int s = cairo_image_surface_get_stride(b.surface);
        return reinterpret_cast<const std::uint32_t*>(d + std::size_t(y) * std::size_t(s))[x] & 0xFFFFFF;
    };
    cairo_surface_flush(mask->surface);
    if (color) cairo_surface_flush(color->surface);
    std::vector<std::uint32_t> argb(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool transparent = px(*mask, x, y) != 0;
            // Monochrome icons keep the XOR image in the mask's lower half.
            std::uint32_t c = color ? px(*color, x, y) : px(*mask, x, y + h);
            argb[std::size_t(y) * std::size_t(w) + std::size_t(x)] = transparent ? 0 : (0xFF000000u | c);
        }
    auto icon = makeIconFromArgb(w, h, argb);
    if (!icon) return nullptr;
    icon->isIcon = info->fIcon;
    // Only cursors take the caller's hot spot; an icon keeps the centre set by makeIconFromArgb.
    if (!info->fIcon) {
        icon->xHotspot = info->xHotspot;
        icon->yHotspot = info->yHotspot;
    }
    return static_cast<HICON>(insert(icon));
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON hIcon, int cx, int cy, UINT, HBRUSH flicker, UINT flags) {
    KVO_GDI_LOCK();
    auto dc = getDC(hdc);
    auto icon = getIcon(hIcon);
    if (!dc || !icon) return FALSE;
    // A zero size means the icon's own size, or 32 with DI_DEFAULTSIZE. It is settled before the
    // rectangles below are formed from it.
    if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? 32 : icon->width;
    if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? 32 : icon->height;
    if (flicker) {
        RECT r{x, y, x + cx, y + cy};
        FillRect(hdc, &r, flicker);
    }
    // With neither DI_MASK nor DI_IMAGE given, both are assumed, so such a call still draws a
    // normal icon.
    if (!(flags & DI_NORMAL)) flags |= DI_NORMAL;
    RECT d = dc->toDevice(RECT{x, y, x + cx, y + cy});
    // An empty or mirrored target counts as success with nothing drawn, and keeps zero out of the
    // scale factors below.
    if (d.right <= d.left || d.bottom <= d.top) return TRUE;
    if (dc->emf) {
        // Recorded over white: the bitmap records written here carry no alpha.
        cairo_surface_flush(icon->image);
        const auto* data = cairo_image_surface_get_data(icon->image);
        int stride = cairo_image_surface_get_stride(icon->image);
        std::vector<std::uint32_t> rgb;
        rgb.reserve(std::size_t(icon->width) * std::size_t(icon->height));
        for (int yy = 0; yy < icon->height; ++yy) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(yy) * std::size_t(stride));
            for (int xx = 0; xx < icon->width; ++xx) {
                // Since the stored colour is premultiplied, laying it over white just adds 255 -
                // alpha to each channel: 100 at alpha 128 gives 100 + 127 = 227.
                std::uint32_t p = row[xx], white = 255 - (p >> 24), out = 0;
                for (int sh = 0; sh < 24; sh += 8) out |= std::min<std::uint32_t>(((p >> sh) & 0xFF) + white, 255) << sh;
                rgb.push_back(out);
            }
        }
        dc->emf->stretchBits(*dc, d, icon->width, icon->height, rgb, SRCCOPY);
        return TRUE;
    }
    Canvas c(*dc);
    if (!c.valid()) return FALSE;
    cairo_t* cr = c.cr();
    // The clip is needed because the padded pattern has no edge: painting without it would spread
    // the border pixels over the whole surface. It is set before the transform, while the units
    // are still device pixels.
    cairo_rectangle(cr, d.left, d.top, d.right - d.left, d.bottom - d.top);
    cairo_clip(cr);
    cairo_translate(cr, d.left, d.top);
    cairo_scale(cr, double(d.right - d.left) / icon->width, double(d.bottom - d.top) / icon->height);
    bool scaled = (d.right - d.left) != icon->width || (d.bottom - d.top) != icon->height;
    if ((flags & DI_NORMAL) == DI_MASK) {
        // The AND mask alone: opaque parts go black, the rest stays.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_mask_surface(cr, icon->image, 0, 0);
        return TRUE;
    }
    cairo_set_source_surface(cr, icon->image, 0, 0);
    // At the original size nearest sampling copies pixels exactly; smoothing is worth its cost
    // only when scaling.
    cairo_pattern_set_filter(cairo_get_source(cr), scaled ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    // The image alone replaces what is there, instead of being blended through its alpha.
    if ((flags & DI_NORMAL) == DI_IMAGE) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    // Zero sizes together with DI_DEFAULTSIZE draw at 32 by 32, whatever size the icon has.
    return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_COMPAT | DI_DEFAULTSIZE);
}

namespace {
// Size of the info header plus colour table of a DIB the caller hands in.
std::size_t infoSize(const BITMAPINFO* bmi) {
    const auto& h = bmi->bmiHeader;
    std::size_t size = h.biSize;
    if (h.biBitCount <= 8) size += 4 * (h.biClrUsed ? std::min<DWORD>(h.biClrUsed, 256) : (1u << h.biBitCount));
    if (h.biCompression == BI_BITFIELDS && h.biSize == 40) size += 12;
    return size;
}
// Uses the same row padding as decodeDib, so the length matches what it will require: 10 pixels at
// 24 bits are 32 bytes a line. Unsupported sizes give 0, which makes decodeDib refuse the data.
std::size_t bitsSizeFor(const BITMAPINFOHEADER& h, UINT lines) {
    long long w = h.biWidth;
    if (w <= 0 || w > 16384 || h.biBitCount > 32) return 0;
    return std::size_t(((w * h.biBitCount + 31) / 32) * 4) * lines;
}
}  // namespace

// Replaces a band of rows in a bitmap and returns the number of lines given, or 0 on failure. Rows
// and columns outside the bitmap are skipped but still counted in that result.
int SetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage) {
    KVO_GDI_LOCK();
    auto b = get<Bitmap>(hbm, Kind::Bitmap);
    if (!b || !bits || !bmi || usage != DIB_RGB_COLORS || bmi->bmiHeader.biSize < 40 || lines == 0) return 0;
    long long fullH = bmi->bmiHeader.biHeight;
    bool topDown = fullH < 0;
    if (topDown) fullH = -fullH;
    // Testing start first keeps fullH - start positive, so the band lies wholly inside the DIB's
    // stated height.
    if (start >= fullH || lines > fullH - start) return 0;
    // Decode just the lines given, as a DIB of that height.
    std::vector<std::uint8_t> info(infoSize(bmi));
    std::memcpy(info.data(), bmi, info.size());
    auto* hdr = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    hdr->biHeight = topDown ? -LONG(lines) : LONG(lines);
    DecodedImage img;
    if (!decodeDib(info.data(), info.size(), static_cast<const std::uint8_t*>(bits), bitsSizeFor(*hdr, lines), img))
        return 0;
    // The surface is refreshed before the partial write and handed back by pushToDib after it; the
    // rows outside the band have to survive that exchange.
    b->pullFromDib();
    cairo_surface_flush(b->surface);
    auto* data = cairo_image_surface_get_data(b->surface);
    int stride = cairo_image_surface_get_stride(b->surface);
    // Bottom-up DIB lines count from the bottom of the image.
    long long firstRow = topDown ? start : fullH - start - lines;
    for (int y = 0; y < img.height; ++y) {
        long long ty = firstRow + y;
        if (ty < 0 || ty >= b->height) continue;
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(ty) * std::size_t(stride));
        for (int x = 0; x < img.width && x < b->width; ++x)
            row[x] = 0xFF000000u | img.argb[std::size_t(y) * std::size_t(img.width) + std::size_t(x)];
    }
    cairo_surface_mark_dirty(b->surface);
    b->pushToDib();
    return int(lines);
}

// Decodes the whole DIB into a temporary bitmap and lets StretchBlt do the scaling, clipping and
// raster operation. Returns hs on success and 0 otherwise.
int StretchDIBits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                  const BITMAPINFO* bmi, UINT usage, DWORD rop) {
    KVO_GDI_LOCK();
    if (!bits || !bmi || usage != DIB_RGB_COLORS || bmi->bmiHeader.biSize < 40 || !getDC(hdc)) return 0;
    // Widened before negating, as the lowest 32-bit height has no positive counterpart. The cap of
    // 32768 further down keeps the cast to UINT in range and still exceeds the height decodeDib
    // accepts.
    long long fullH = bmi->bmiHeader.biHeight < 0 ? -(long long)bmi->bmiHeader.biHeight : bmi->bmiHeader.biHeight;
    DecodedImage img;
    if (!decodeDib(reinterpret_cast<const std::uint8_t*>(bmi), infoSize(bmi), static_cast<const std::uint8_t*>(bits),
                   bitsSizeFor(bmi->bmiHeader, UINT(std::min<long long>(fullH, 1 << 15))), img))
        return 0;
    auto b = bitmapFromImage(img);
    if (!b) return 0;
    HBITMAP hb = static_cast<HBITMAP>(insert(b));
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(mem, hb);
    // Source y counts from the bottom of a bottom-up DIB.
    int sy = bmi->bmiHeader.biHeight > 0 ? int(fullH) - ys - hs : ys;
    BOOL ok = StretchBlt(hdc, xd, yd, wd, hd, mem, xs, sy, ws, hs, rop);
    // The old object goes back first, so that the temporary bitmap is no longer selected when it
    // is deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(hb);
    return ok ? hs : 0;
}

}  // extern "C"
