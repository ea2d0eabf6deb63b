// The base runtime's own resources and its place at the end of the resource
// chain (module -> SDK runtime -> base runtime).
//
// The pictures are drawn here rather than shipped as files: the frames of the
// monitor buttons (bitmaps 1 normal and 2 pressed, 12 x 18: columns 0-3 left
// edge, 4-7 middle, 8-11 right edge; rows 0-8 / 0-6 top, row 9 / 7 the
// stretchable middle, the rest bottom) and the input/output state icons
// (107 on, 108 off, 109 alternative on, 110 alternative off; 48 x 16).
#include <cstdint>
#include <vector>

#include "kvo/win/module.h"
#include "kvo/win/resource.h"

namespace {

struct Rgba {
    std::uint8_t r, g, b, a;
};

void put16(std::vector<std::byte>& out, std::uint16_t v) {
    out.push_back(std::byte(v & 0xFF));
    out.push_back(std::byte(v >> 8));
}

void put32(std::vector<std::byte>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::byte((v >> (8 * i)) & 0xFF));
}

void putInfoHeader(std::vector<std::byte>& out, int width, int height, int bits, std::uint32_t imageSize) {
    put32(out, 40);  // BITMAPINFOHEADER
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));
    put16(out, 1);
    put16(out, static_cast<std::uint16_t>(bits));
    put32(out, 0);  // BI_RGB
    put32(out, imageSize);
    put32(out, 3780);  // 96 dpi
    put32(out, 3780);
    put32(out, 0);
    put32(out, 0);
}

// A 24-bit device-independent bitmap, bottom-up, as RT_BITMAP holds it.
std::vector<std::byte> makeDib(int width, int height, const std::vector<Rgba>& pixels) {
    const int stride = (width * 3 + 3) & ~3;
    std::vector<std::byte> out;
    putInfoHeader(out, width, height, 24, static_cast<std::uint32_t>(stride * height));
    for (int y = height - 1; y >= 0; --y) {
        int written = 0;
        for (int x = 0; x < width; ++x) {
            const Rgba& p = pixels[static_cast<std::size_t>(y * width + x)];
            out.push_back(std::byte(p.b));
            out.push_back(std::byte(p.g));
            out.push_back(std::byte(p.r));
            written += 3;
        }
        for (; written < stride; ++written) out.push_back(std::byte(0));
    }
    return out;
}

// An icon file with one 32-bit image, as RT_GROUP_ICON holds it.
std::vector<std::byte> makeIcon(int width, int height, const std::vector<Rgba>& pixels) {
    const int maskStride = ((width + 31) / 32) * 4;
    const auto imageSize = static_cast<std::uint32_t>(40 + width * height * 4 + maskStride * height);
    std::vector<std::byte> out;
    put16(out, 0);  // ICONDIR
    put16(out, 1);
    put16(out, 1);
    out.push_back(std::byte(width & 0xFF));  // ICONDIRENTRY
    out.push_back(std::byte(height & 0xFF));
    out.push_back(std::byte(0));
    out.push_back(std::byte(0));
    put16(out, 1);
    put16(out, 32);
    put32(out, imageSize);
    put32(out, 22);
    putInfoHeader(out, width, height * 2, 32, static_cast<std::uint32_t>(width * height * 4));
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const Rgba& p = pixels[static_cast<std::size_t>(y * width + x)];
            out.push_back(std::byte(p.b));
            out.push_back(std::byte(p.g));
            out.push_back(std::byte(p.r));
            out.push_back(std::byte(p.a));
        }
    }
    // AND mask: the alpha channel decides, so every bit is 0 (opaque).
    out.insert(out.end(), static_cast<std::size_t>(maskStride * height), std::byte(0));
    return out;
}

// A rounded frame: dark outline, light face, a shade toward the bottom.
// Pressed frames are darker and shaded the other way.
std::vector<Rgba> drawFrame(bool pressed) {
    constexpr int w = 12, h = 18;
    std::vector<Rgba> px(w * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool corner = (x == 0 || x == w - 1) && (y == 0 || y == h - 1);
            bool edge = x == 0 || x == w - 1 || y == 0 || y == h - 1;
            int shade = pressed ? 160 + y * 3 : 236 - y * 3;
            Rgba c{std::uint8_t(shade), std::uint8_t(shade), std::uint8_t(shade + 6), 255};
            if (edge) c = Rgba{64, 64, 72, 255};
            if (corner) c = Rgba{240, 240, 240, 255};  // the dialog face shows through
            px[static_cast<std::size_t>(y * w + x)] = c;
        }
    }
    return px;
}

// A lamp in a dark socket, centred in a 48 x 16 transparent icon.
std::vector<Rgba> drawLamp(Rgba lamp) {
    constexpr int w = 48, h = 16;
    std::vector<Rgba> px(w * h, Rgba{0, 0, 0, 0});
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
            if (d2 <= 7.0 * 7.0) px[static_cast<std::size_t>(y * w + x)] = Rgba{48, 48, 48, 255};
            if (d2 <= 5.5 * 5.5) px[static_cast<std::size_t>(y * w + x)] = lamp;
        }
    }
    return px;
}

kvo::res::ResourceImage buildImage() {
    using kvo::res::ResId;
    const WORD neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
    kvo::res::ResourceImageBuilder b;
    b.add(ResId(RT_BITMAP), ResId(WORD(1)), neutral, makeDib(12, 18, drawFrame(false)));
    b.add(ResId(RT_BITMAP), ResId(WORD(2)), neutral, makeDib(12, 18, drawFrame(true)));
    const Rgba green{40, 200, 60, 255}, red{220, 50, 40, 255}, off{150, 150, 150, 255};
    b.add(ResId(RT_GROUP_ICON), ResId(WORD(107)), neutral, makeIcon(48, 16, drawLamp(green)));
    b.add(ResId(RT_GROUP_ICON), ResId(WORD(108)), neutral, makeIcon(48, 16, drawLamp(off)));
    b.add(ResId(RT_GROUP_ICON), ResId(WORD(109)), neutral, makeIcon(48, 16, drawLamp(red)));
    b.add(ResId(RT_GROUP_ICON), ResId(WORD(110)), neutral, makeIcon(48, 16, drawLamp(off)));
    return kvo::res::ResourceImage::parse(b.build());
}

HMODULE selfModule() {
    static const int anchor = 0;
    return kvo::win::moduleOfAddress(&anchor);
}

// Registered while the library is loaded.
struct RuntimeResources {
    RuntimeResources() {
        HMODULE self = selfModule();
        kvo::res::registerImage(self, buildImage());
        kvo::res::setRuntimeModule(kvo::res::Runtime::Base, self);
    }
    ~RuntimeResources() {
        HMODULE self = selfModule();
        if (kvo::res::runtimeChain().base == self) kvo::res::setRuntimeModule(kvo::res::Runtime::Base, nullptr);
        kvo::res::unregisterImages(self);
    }
} runtimeResources;

}  // namespace
