// Bitmap and icon decoding from generated files, resources, icon drawing,
// object lifetimes and PNG snapshots.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "gdi_test_util.h"
#include "kvo/win/resource.h"

using namespace kvo::gdi::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// BMP and ICO fields are little-endian, so bytes are pushed low first whatever the host's order.
// Bits above the low 16 are dropped.
void put16(Bytes& b, unsigned v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}

// A DIB: info header, palette, rows bottom-up. `pixel` answers a palette
// index (bpp <= 8) or 0xAARRGGBB. With `iconMask`, the height field is
// doubled and an AND mask follows (bit set where `iconMask` says so).
Bytes makeDib(int w, int h, int bpp, const std::vector<std::uint32_t>& palette,
              const std::function<std::uint32_t(int, int)>& pixel,
              const std::function<bool(int, int)>& iconMask = nullptr) {
    Bytes b;
    // The 40-byte info header is written field by field. The malformed-input tests patch it by
    // offset, so the order must hold: width at 4, height at 8, planes at 12, depth at 14,
    // compression at 16, palette count at 32.
    put32(b, 40);
    put32(b, std::uint32_t(w));
    put32(b, std::uint32_t(iconMask ? 2 * h : h));
    put16(b, 1);
    put16(b, unsigned(bpp));
    put32(b, BI_RGB);
    put32(b, 0);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, std::uint32_t(palette.size()));
    put32(b, 0);
    // Written low byte first, 0x00RRGGBB becomes blue, green, red, zero, which is the order of a
    // DIB palette entry.
    for (auto c : palette) put32(b, c);
    // Rows are padded to whole 32-bit words. Five pixels at 4 bpp are 20 bits and take 4 bytes; at
    // 24 bpp they are 120 bits and take 16.
    int stride = ((w * bpp + 31) / 32) * 4;
    for (int y = h - 1; y >= 0; --y) {
        Bytes row(std::size_t(stride), 0);
        for (int x = 0; x < w; ++x) {
            std::uint32_t v = pixel(x, y);
            if (bpp <= 8) {
                int bit = x * bpp;
                // The leftmost pixel takes the highest bits of its byte. At 4 bpp, x = 0 shifts by
                // 4 and x = 1 by 0. The index must fit in bpp bits, or it would spill into its
                // neighbour.
                row[std::size_t(bit / 8)] |= std::uint8_t(v << (8 - bpp - bit % 8));
            } else {
                // Low byte first stores blue, green, red and, at 32 bpp, alpha. At 24 bpp the top
                // byte of the value is ignored.
                for (int i = 0; i < bpp / 8; ++i) row[std::size_t(x * (bpp / 8) + i)] = std::uint8_t(v >> (8 * i));
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    if (iconMask) {
        // The mask is 1 bpp whatever the image's depth, so it has a stride of its own: 16 pixels
        // take 4 bytes. Its rows also run bottom-up.
        int mstride = ((w + 31) / 32) * 4;
        for (int y = h - 1; y >= 0; --y) {
            Bytes row(std::size_t(mstride), 0);
            for (int x = 0; x < w; ++x)
                if (iconMask(x, y)) row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
            b.insert(b.end(), row.begin(), row.end());
        }
    }
    return b;
}

// Prepends the 14-byte BMP file header. paletteBytes must match the palette in the DIB, because
// the last field tells the decoder where the pixel rows begin: with 16 palette bytes, at 14 + 40 +
// 16 = 70.
Bytes withFileHeader(const Bytes& dib, std::uint32_t paletteBytes) {
    Bytes b{'B', 'M'};
    put32(b, std::uint32_t(14 + dib.size()));
    put32(b, 0);
    put32(b, 14 + 40 + paletteBytes);
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

Bytes makePng(int w, int h, std::uint32_t argb) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    Bytes out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* c, const unsigned char* d, unsigned n) {
            // Cairo takes a plain function pointer, so the lambda captures nothing and reaches the
            // output through the closure pointer. It may be called several times with pieces of
            // the file, so it appends.
            static_cast<Bytes*>(c)->insert(static_cast<Bytes*>(c)->end(), d, d + n);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

// The data is either a DIB with its AND mask and no file header, or a complete PNG file. The other
// fields only fill the directory and may disagree with the data, which lets tests build bad icons.
struct IcoEntry {
    int w, h, bits;
    Bytes data;
};

Bytes makeIco(const std::vector<IcoEntry>& entries) {
    Bytes b;
    put16(b, 0);
    put16(b, 1);
    put16(b, unsigned(entries.size()));
    // Image data follows the 6-byte header and one 16-byte record per entry. With three entries
    // the first image starts at 54, and each next offset grows by the size of the data before it.
    std::uint32_t offset = std::uint32_t(6 + 16 * entries.size());
    for (auto& e : entries) {
        // The directory has one byte per dimension, and the format writes 256 as 0.
        b.push_back(std::uint8_t(e.w == 256 ? 0 : e.w));
        b.push_back(std::uint8_t(e.h == 256 ? 0 : e.h));
        b.push_back(0);
        b.push_back(0);
        put16(b, 1);
        put16(b, unsigned(e.bits));
        put32(b, std::uint32_t(e.data.size()));
        put32(b, offset);
        offset += std::uint32_t(e.data.size());
    }
    for (auto& e : entries) b.insert(b.end(), e.data.begin(), e.data.end());
    return b;
}

// An icon of size n in one colour, with its top-left quarter transparent.
IcoEntry bmpIconEntry(int n, std::uint32_t rgb) {
    auto corner = [n](int x, int y) { return x < n / 2 && y < n / 2; };
    // At 24 bpp there is no alpha, so the transparent quarter comes from the mask alone. For n =
    // 16 it covers x and y from 0 to 7.
    return {n, n, 24, makeDib(n, n, 24, {}, [rgb](int, int) { return rgb; }, corner)};
}

// Selects the bitmap into a temporary DC to read through GetPixel, and deselects it before
// returning so that the caller can delete it at once.
COLORREF pixelOf(HBITMAP bmp, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

// The struct is zeroed first, so if GetObjectW writes nothing the expectations see zero sizes
// instead of stray memory.
BITMAP infoOf(HGDIOBJ h) {
    BITMAP bm{};
    GetObjectW(h, sizeof bm, &bm);
    return bm;
}

TEST(BmpDecoder, EveryUncompressedDepth) {
    // A 5 x 3 image: top row red, the rest blue, pixel (4, 2) white.
    auto colour = [](int x, int y) -> std::uint32_t {
        if (x == 4 && y == 2) return 0xFFFFFF;
        return y == 0 ? 0xFF0000 : 0x0000FF;
    };
    // Maps the same picture to positions in pal, so the palette and direct-colour cases share one
    // set of expected pixels. Index 0 is never used: black in the result would point to a wrong
    // lookup.
    auto index = [&](int x, int y) -> std::uint32_t {
        std::uint32_t c = colour(x, y);
        return c == 0xFF0000 ? 1 : c == 0x0000FF ? 2 : 3;
    };
    std::vector<std::uint32_t> pal = {0x000000, 0xFF0000, 0x0000FF, 0xFFFFFF};
    struct Case {
        int bpp;
        Bytes dib;
    } cases[] = {
        {4, makeDib(5, 3, 4, pal, index)},
        {8, makeDib(5, 3, 8, pal, index)},
        {24, makeDib(5, 3, 24, {}, colour)},
        {32, makeDib(5, 3, 32, {}, colour)},
    };
    for (auto& c : cases) {
        // The decoder must take a bare DIB, as stored in resources, as well as a whole file with
        // its header.
        for (bool file : {false, true}) {
            // The four palette entries take 4 bytes each, hence 16; the 24 and 32 bpp images have
            // no palette.
            Bytes bytes = file ? withFileHeader(c.dib, std::uint32_t(c.bpp <= 8 ? 16 : 0)) : c.dib;
            HBITMAP bmp = kvo::gdi::decodeBmp(bytes.data(), bytes.size());
            ASSERT_TRUE(bmp) << c.bpp << " file " << file;
            BITMAP bm = infoOf(bmp);
            EXPECT_EQ(bm.bmWidth, 5);
            EXPECT_EQ(bm.bmHeight, 3);
            // The top row is stored last, so this fails if the rows are not flipped: the bottom
            // row has blue at x = 0.
            EXPECT_EQ(pixelOf(bmp, 0, 0), kRed) << c.bpp;
            EXPECT_EQ(pixelOf(bmp, 3, 1), kBlue) << c.bpp;
            EXPECT_EQ(pixelOf(bmp, 4, 2), kWhite) << c.bpp;
            DeleteObject(bmp);
        }
    }
    // 1 bpp: a monochrome bitmap.
    Bytes mono = makeDib(9, 2, 1, {0x000000, 0xFFFFFF}, [](int x, int y) { return std::uint32_t((x + y) % 2); });
    HBITMAP m = kvo::gdi::decodeBmp(mono.data(), mono.size());
    ASSERT_TRUE(m);
    EXPECT_EQ(infoOf(m).bmBitsPixel, 1);
    EXPECT_EQ(pixelOf(m, 0, 0), kBlack);
    // Colours follow (x + y) % 2, so (8, 1) is 9 % 2 = 1, white. Column 8 is the ninth pixel and
    // lies in the second byte of its row, which checks the step across bytes.
    EXPECT_EQ(pixelOf(m, 8, 1), kWhite);
    EXPECT_EQ(pixelOf(m, 8, 0), kBlack);
    DeleteObject(m);
}

TEST(BmpDecoder, MalformedInputIsRejected) {
    Bytes good = makeDib(4, 4, 8, {0, 0xFFFFFF}, [](int, int) { return 1u; });
    auto patched = [&](std::size_t at, std::uint32_t v, int width = 4) {
        Bytes b = good;
        // Overwrites a field in a copy, low byte first. The base image is 40 header bytes, 8 of
        // palette and 16 of pixels, 64 in all; at() throws if a patch would fall outside it.
        for (int i = 0; i < width; ++i) b.at(at + std::size_t(i)) = std::uint8_t(v >> (8 * i));
        return b;
    };
    // Most cases spoil one thing in an image that otherwise decodes. The huge sizes aim at
    // overflow: a 4-byte stride times a height of 0x40000000 is 2^32, which wraps to 0 in 32 bits
    // and would pass a naive length check. 0xFFFFFFFC is -4 as a signed width.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"short header", Bytes(good.begin(), good.begin() + 20)},
        {"truncated rows", Bytes(good.begin(), good.end() - 1)},
        {"header size beyond data", patched(0, 4000)},
        {"zero width", patched(4, 0)},
        {"huge width", patched(4, 0x7FFFFFFF)},
        {"huge height", patched(8, 0x40000000)},
        {"negative width", patched(4, 0xFFFFFFFC)},
        {"planes", patched(12, 2, 2)},
        {"bit depth", patched(14, 7, 2)},
        {"compressed", patched(16, BI_RLE8)},
        {"palette larger than depth", patched(32, 300)},
        {"palette beyond data", patched(32, 256)},
        {"file header offset past end", withFileHeader(good, 0xFFFFFF)},
    };
    for (auto& c : cases) {
        HBITMAP b = kvo::gdi::decodeBmp(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(b, nullptr) << c.what;
        if (b) DeleteObject(b);
    }
    // The untouched image must decode, which shows that the rejections above come from the patches
    // and not from the base.
    HBITMAP ok = kvo::gdi::decodeBmp(good.data(), good.size());
    EXPECT_TRUE(ok);
    DeleteObject(ok);
}

TEST(IcoDecoder, PicksTheBestEntryAndHonoursTheMask) {
    // Each size has its own colour, so the drawn colour tells which entry was picked even after
    // scaling.
    Bytes ico = makeIco({bmpIconEntry(16, 0xFF0000), bmpIconEntry(32, 0x00FF00), bmpIconEntry(48, 0x0000FF)});
    struct Case {
        int cx, cy;
        int expectW;
        COLORREF colour;
    } cases[] = {
        {16, 16, 16, kRed},
        {32, 32, 32, RGB(0, 255, 0)},
        {0, 0, 32, RGB(0, 255, 0)},   // the standard icon size
        {20, 20, 20, RGB(0, 255, 0)},  // next larger entry, scaled down
        {64, 64, 64, kBlue},           // largest, scaled up
    };
    for (auto& c : cases) {
        HICON icon = kvo::gdi::decodeIco(ico.data(), ico.size(), c.cx, c.cy);
        ASSERT_TRUE(icon) << c.cx;
        MemDC m(80, 80);
        // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size, so the ink
        // box below measures what decodeIco produced.
        ASSERT_TRUE(DrawIconEx(m.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
        // The box still starts at 0,0 although that corner is transparent, because the opaque
        // top-right and bottom-left quarters touch the top and left edges.
        EXPECT_EQ(str(m.inkBox()), str(RECT{0, 0, c.expectW, c.expectW})) << c.cx;
        EXPECT_EQ(m.at(c.expectW - 1, c.expectW - 1), c.colour) << c.cx;
        EXPECT_EQ(m.at(1, 1), kWhite) << c.cx;  // transparent corner
        DestroyIcon(icon);
    }
}

TEST(IcoDecoder, PngEntriesAndThirtyTwoBitAlpha) {
    Bytes png = makePng(24, 24, 0xFF00FF00);
    Bytes ico = makeIco({{24, 24, 32, png}});
    HICON icon = kvo::gdi::decodeIco(ico.data(), ico.size(), 0, 0);
    ASSERT_TRUE(icon);
    MemDC m(30, 30);
    DrawIconEx(m.dc, 2, 2, icon, 0, 0, 0, nullptr, DI_NORMAL);
    // A requested size of 0 picks an entry but does not scale it: the 24-pixel image stays 24
    // wide, from 2 to 26.
    EXPECT_EQ(str(m.inkBox()), "2,2,26,26");
    EXPECT_EQ(m.at(10, 10), RGB(0, 255, 0));
    DestroyIcon(icon);

    // A 32-bit entry carries alpha: zero alpha is transparent whatever the mask.
    Bytes dib = makeDib(8, 8, 32, {}, [](int x, int) { return x < 4 ? 0x00FF0000u : 0xFF0000FFu; },
                        [](int, int) { return false; });
    Bytes alphaIco = makeIco({{8, 8, 32, dib}});
    HICON a = kvo::gdi::decodeIco(alphaIco.data(), alphaIco.size(), 0, 0);
    ASSERT_TRUE(a);
    MemDC n(8, 8);
    DrawIconEx(n.dc, 0, 0, a, 0, 0, 0, nullptr, DI_NORMAL);
    // The left half is red with alpha 0 while its mask bits say opaque. Red here would mean that
    // the mask had overruled the alpha.
    EXPECT_EQ(n.at(1, 1), kWhite);
    EXPECT_EQ(n.at(6, 1), kBlue);
    DestroyIcon(a);
}

TEST(IcoDecoder, MalformedInputIsRejected) {
    Bytes good = makeIco({bmpIconEntry(16, 0xFF0000)});
    // The offsets used below follow from the single-entry layout: the entry record starts at 6,
    // with its data size at 6 + 8 and data offset at 6 + 12, and the DIB starts at 22, with its
    // height at 22 + 8. A doubled height of 33 cannot be split into equal image and mask halves.
    auto patched = [&](std::size_t at, std::uint32_t v, int width) {
        Bytes b = good;
        for (int i = 0; i < width; ++i) b.at(at + std::size_t(i)) = std::uint8_t(v >> (8 * i));
        return b;
    };
    Bytes hugePng = makePng(4, 4, 0xFFFFFFFF);
    // Byte 16 follows the 8-byte signature and the chunk's length and type, 4 bytes each. PNG is
    // big-endian, so this is the highest byte of the width, which goes from 4 to 0x7F000004.
    hugePng[16] = 0x7F;  // IHDR width
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"not an icon", patched(2, 5, 2)},
        {"no entries", patched(4, 0, 2)},
        {"more entries than bytes", patched(4, 400, 2)},
        {"entry size past end", patched(6 + 8, 0xFFFFFF, 4)},
        {"entry offset past end", patched(6 + 12, 0xFFFFFF, 4)},
        {"entry truncated", Bytes(good.begin(), good.end() - 4)},
        {"odd doubled height", patched(22 + 8, 33, 4)},
        {"png with huge size", makeIco({{16, 16, 32, hugePng}})},
        {"png truncated", makeIco({{16, 16, 32, Bytes(hugePng.begin(), hugePng.begin() + 40)}})},
    };
    for (auto& c : cases) {
        HICON i = kvo::gdi::decodeIco(c.bytes.data(), c.bytes.size(), 16, 16);
        EXPECT_EQ(i, nullptr) << c.what;
        if (i) DestroyIcon(i);
    }
}

TEST(Icons, InfoRoundTripAndSystemIcons) {
    Bytes ico = makeIco({bmpIconEntry(16, 0xFF0000)});
    HICON icon = kvo::gdi::decodeIco(ico.data(), ico.size(), 16, 16);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    EXPECT_TRUE(info.fIcon);
    EXPECT_EQ(infoOf(info.hbmColor).bmWidth, 16);
    EXPECT_EQ(infoOf(info.hbmMask).bmBitsPixel, 1);
    // A set AND bit keeps the background, so white in the mask means transparent; (12, 12) lies
    // outside the 8 x 8 corner.
    EXPECT_EQ(pixelOf(info.hbmMask, 1, 1), kWhite);  // transparent
    EXPECT_EQ(pixelOf(info.hbmMask, 12, 12), kBlack);
    EXPECT_EQ(pixelOf(info.hbmColor, 12, 12), kRed);

    HICON copy = CreateIconIndirect(&info);
    ASSERT_TRUE(copy);
    MemDC m(40, 40);
    DrawIcon(m.dc, 0, 0, copy);  // at the standard icon size, 32 x 32
    EXPECT_EQ(str(m.inkBox()), "0,0,32,32");
    EXPECT_EQ(m.at(31, 31), kRed);
    // Drawn at twice its size, the transparent corner grows from 8 to 16 pixels, so (1, 1) stays
    // white and (31, 31) is opaque.
    EXPECT_EQ(m.at(1, 1), kWhite);
    // GetIconInfo gives the caller bitmaps of its own, so they are deleted here apart from both
    // icons.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_TRUE(DestroyIcon(copy));
    EXPECT_TRUE(DestroyIcon(icon));
    // The first call freed the icon, so the stale handle must be refused, not freed twice.
    EXPECT_FALSE(DestroyIcon(icon));

    // System icons are shared: the same handle each time, never destroyed.
    HICON warn = LoadIconW(nullptr, IDI_WARNING);
    ASSERT_TRUE(warn);
    // IDI_EXCLAMATION is another name for IDI_WARNING, so equal handles show that the second load
    // made no new icon.
    EXPECT_EQ(LoadIconW(nullptr, IDI_EXCLAMATION), warn);
    // Reports success yet leaves the shared icon alive, which the drawing below relies on.
    EXPECT_TRUE(DestroyIcon(warn));
    MemDC w(32, 32);
    EXPECT_TRUE(DrawIcon(w.dc, 0, 0, warn));
    // Together the two checks ask for some ink and some background, without tying the test to the
    // icon's exact artwork.
    EXPECT_GT(w.count(kWhite), 0);
    EXPECT_LT(w.count(kWhite), 32 * 32);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCE(1)), nullptr);
}

class ModuleResources : public testing::Test {
protected:
    // Serves as the key that ties the registered resources to the load calls; registerImage,
    // unregisterImages and the loaders must all be given the same value.
    HMODULE module = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x5A5A0000));
    void SetUp() override {
        kvo::res::ResourceImageBuilder b;
        auto bytes = [](const Bytes& v) {
            std::vector<std::byte> out(v.size());
            std::memcpy(out.data(), v.data(), v.size());
            return out;
        };
        Bytes bmp = makeDib(12, 18, 24, {}, [](int x, int) { return x < 6 ? 0xFF0000u : 0x00FF00u; });
        b.add(kvo::res::ResId(RT_BITMAP), kvo::res::ResId(WORD(1)), 0, bytes(bmp));
        // Thirty bytes are fewer than the 40-byte info header, so resource 2 exists but cannot be
        // decoded, unlike resource 3, which was never added.
        b.add(kvo::res::ResId(RT_BITMAP), kvo::res::ResId(WORD(2)), 0, bytes(Bytes(bmp.begin(), bmp.begin() + 30)));
        // The group resource holds a whole icon file, image data included, so no separate RT_ICON
        // resources are added.
        b.add(kvo::res::ResId(RT_GROUP_ICON), kvo::res::ResId(WORD(651)), 0,
              bytes(makeIco({bmpIconEntry(16, 0x0000FF), bmpIconEntry(32, 0xFF0000)})));
        // The resources are built into bytes and parsed back, so these tests go through the
        // resource parser too.
        kvo::res::registerImage(module, kvo::res::ResourceImage::parse(b.build()));
    }
    // Both the handle and the ids are the same for every test of the fixture, so the registration
    // is dropped before the next SetUp.
    void TearDown() override { kvo::res::unregisterImages(module); }
};

TEST_F(ModuleResources, LoadBitmapAndLoadImage) {
    HBITMAP bmp = LoadBitmapW(module, MAKEINTRESOURCE(1));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(infoOf(bmp).bmWidth, 12);
    EXPECT_EQ(infoOf(bmp).bmHeight, 18);
    EXPECT_EQ(pixelOf(bmp, 0, 0), kRed);
    EXPECT_EQ(pixelOf(bmp, 11, 17), RGB(0, 255, 0));
    DeleteObject(bmp);
    EXPECT_EQ(LoadBitmapW(module, MAKEINTRESOURCE(2)), nullptr);  // malformed
    EXPECT_EQ(LoadBitmapW(module, MAKEINTRESOURCE(3)), nullptr);  // absent

    HBITMAP scaled = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCE(1), IMAGE_BITMAP, 24, 36, 0));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(infoOf(scaled).bmWidth, 24);
    DeleteObject(scaled);

    // Icons at their own size, at a given size, and shared.
    HICON own = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCE(651), IMAGE_ICON, 16, 16, 0));
    ASSERT_TRUE(own);
    MemDC m(40, 40);
    DrawIconEx(m.dc, 0, 0, own, 16, 16, 0, nullptr, DI_NORMAL);
    // Blue marks the 16-pixel entry; the last pixel is read because the top-left quarter is
    // transparent.
    EXPECT_EQ(m.at(15, 15), kBlue);
    DestroyIcon(own);
    HICON big = LoadIconW(module, MAKEINTRESOURCE(651));
    ASSERT_TRUE(big);
    // LoadIconW shares its icons, so a repeated load returns the same handle, and the test does
    // not destroy it as it does the LoadImageW one.
    EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCE(651)), big);
    MemDC n(40, 40);
    DrawIconEx(n.dc, 0, 0, big, 0, 0, 0, nullptr, DI_NORMAL);
    EXPECT_EQ(str(n.inkBox()), "0,0,32,32");
    EXPECT_EQ(n.at(31, 31), kRed);
}

TEST(Objects, StockObjectsSurviveDeleteAndGetObjectRoundTrips) {
    for (int i : {WHITE_BRUSH, BLACK_BRUSH, GRAY_BRUSH, NULL_BRUSH, BLACK_PEN, WHITE_PEN, NULL_PEN, SYSTEM_FONT,
                  DEFAULT_GUI_FONT, ANSI_VAR_FONT}) {
        HGDIOBJ h = GetStockObject(i);
        ASSERT_TRUE(h) << i;
        // Deleting a stock object reports success but does nothing: the handle stays valid and
        // GetStockObject keeps returning it.
        EXPECT_TRUE(DeleteObject(h)) << i;
        EXPECT_EQ(GetStockObject(i), h) << i;
        EXPECT_NE(GetObjectType(h), 0u) << i;
    }
    EXPECT_EQ(GetStockObject(HOLLOW_BRUSH), GetStockObject(NULL_BRUSH));
    // A system brush follows the same rule as stock objects: DeleteObject returns true and the
    // brush lives on.
    HBRUSH sys = kvo::gdi::createSystemBrush(RGB(1, 2, 3));
    EXPECT_TRUE(DeleteObject(sys));
    EXPECT_EQ(GetObjectType(sys), DWORD(OBJ_BRUSH));
    LOGBRUSH lb{};
    GetObjectW(GetStockObject(GRAY_BRUSH), sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, RGB(128, 128, 128));
    LOGFONTW lf{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    EXPECT_STREQ(lf.lfFaceName, L"MS Shell Dlg");
    // A negative height asks for a character height; a positive one would mean the cell height.
    EXPECT_LT(lf.lfHeight, 0);

    HPEN pen = CreatePen(PS_DASH, 1, kRed);
    LOGPEN lp{};
    // On success GetObjectW returns the number of bytes written; 0 means failure, as with the
    // short buffer and the deleted pen below.
    ASSERT_EQ(GetObjectW(pen, sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, UINT(PS_DASH));
    EXPECT_EQ(lp.lopnWidth.x, 1);
    EXPECT_EQ(lp.lopnColor, kRed);
    EXPECT_EQ(GetObjectType(pen), DWORD(OBJ_PEN));
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, kBlue);
    ASSERT_EQ(GetObjectW(hatch, sizeof lb, &lb), int(sizeof lb));
    EXPECT_EQ(lb.lbStyle, UINT(BS_HATCHED));
    EXPECT_EQ(lb.lbHatch, ULONG_PTR(HS_CROSS));
    EXPECT_EQ(GetObjectW(hatch, 2, &lb), 0);  // too small
    DeleteObject(pen);
    DeleteObject(hatch);
    EXPECT_EQ(GetObjectType(pen), 0u);
    EXPECT_EQ(GetObjectW(pen, sizeof lp, &lp), 0);
}

TEST(Objects, SelectedObjectsStayUsableUntilDeselected) {
    // Taken before the MemDC exists, so its DC and bitmap are the two extra objects in the final
    // count.
    std::size_t before = kvo::gdi::liveObjectCount();
    MemDC m(10, 10);
    HPEN red = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ oldPen = SelectObject(m.dc, red);
    EXPECT_EQ(oldPen, GetStockObject(BLACK_PEN));
    // The call succeeds but the pen is only marked for deletion while the DC holds it.
    EXPECT_TRUE(DeleteObject(red));
    // Still selected: still valid and still drawing red.
    EXPECT_EQ(GetObjectType(red), DWORD(OBJ_PEN));
    MoveToEx(m.dc, 0, 0, nullptr);
    LineTo(m.dc, 5, 0);
    EXPECT_EQ(m.at(0, 0), kRed);
    // The old handle is still returned, and this deselection drops the last use, so the pen is
    // freed here.
    EXPECT_EQ(SelectObject(m.dc, oldPen), red);
    EXPECT_EQ(GetObjectType(red), 0u);  // gone once deselected

    // A saved DC state keeps its objects alive too.
    HBRUSH br = CreateSolidBrush(kBlue);
    // Level 1 saves the original brush and level 2 saves br. After WHITE_BRUSH is selected, only
    // level 2 still holds br, so DeleteObject must wait.
    SaveDC(m.dc);
    SelectObject(m.dc, br);
    SaveDC(m.dc);
    SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(br);
    EXPECT_EQ(GetObjectType(br), DWORD(OBJ_BRUSH));
    // Restoring level 1 also discards level 2 above it, which releases the last hold on br and
    // completes its deletion.
    RestoreDC(m.dc, 1);
    EXPECT_EQ(GetObjectType(br), 0u);
    EXPECT_EQ(kvo::gdi::liveObjectCount(), before + 2);  // the fixture's DC and bitmap
}

TEST(Png, WrittenAndReadBack) {
    MemDC m(23, 17);
    SetPixel(m.dc, 5, 7, RGB(12, 34, 56));
    auto path = std::filesystem::temp_directory_path() / ("kvo_gdi_" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(kvo::gdi::writePng(m.bmp, path));
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    // Cairo returns a surface object even when loading fails, so the status must be checked before
    // its size or data are read.
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), 23);
    EXPECT_EQ(cairo_image_surface_get_height(s), 17);
    auto* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    // The stride is in bytes, so row 7 is found on the byte pointer before the cast and column 5
    // is then indexed in whole pixels. RGB(12, 34, 56) is 0x0C2238 in this order.
    std::uint32_t px = reinterpret_cast<const std::uint32_t*>(data + 7 * stride)[5];
    EXPECT_EQ(px & 0xFFFFFF, 0x0C2238u);
    cairo_surface_destroy(s);
    // Through the DC as well; unknown handles and unwritable paths fail.
    ASSERT_TRUE(kvo::gdi::writePng(m.dc, path));
    // The cast picks the overload that takes a DC, since a bare nullptr would fit the bitmap one
    // as well.
    EXPECT_FALSE(kvo::gdi::writePng(static_cast<HDC>(nullptr), path));
    EXPECT_FALSE(kvo::gdi::writePng(m.bmp, "/nonexistent-dir/x.png"));
    std::filesystem::remove(path);
}

}  // namespace
