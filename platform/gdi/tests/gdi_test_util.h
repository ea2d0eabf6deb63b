// A memory DC with a white colour bitmap of its own, and pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "kvo/gdi/surface.h"
#include "wingdi.h"

namespace kvo::gdi::test {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

struct MemDC {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    int w, h;
    MemDC(int width = 40, int height = 30, COLORREF fill = kWhite) : w(width), h(height) {
        // This DC serves only as the reference for creating the real DC and its bitmap, and is
        // gone before any drawing starts.
        HDC ref = CreateCompatibleDC(nullptr);
        dc = CreateCompatibleDC(ref);
        bmp = CreateCompatibleBitmap(ref, w, h);
        DeleteDC(ref);
        old = SelectObject(dc, bmp);
        HBRUSH b = CreateSolidBrush(fill);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    ~MemDC() {
        // Order matters: with the old bitmap back in place, bmp is no longer selected when it is
        // deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bmp);
    }
    // Reads the bitmap itself, whatever the DC's clip and mapping.
    std::vector<COLORREF> snapshot() const {
        cairo_surface_t* s = kvo::gdi::bitmapSurface(bmp);
        std::vector<COLORREF> out;
        auto* data = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The stride counts bytes, so it is added to the byte pointer before the cast. A
                // pixel is 0xAARRGGBB while COLORREF keeps red lowest, so the channels are
                // regrouped and the top byte dropped: 0xFF0C2238 gives RGB(12, 34, 56).
                std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
                out.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
            }
        // Releases the reference obtained from bitmapSurface; the returned vector is a copy, so
        // later drawing does not change it.
        cairo_surface_destroy(s);
        return out;
    }
    COLORREF at(int x, int y) const {
        // CLR_INVALID equals no RGB value, so a misplaced coordinate cannot match an expected
        // colour. Each valid call copies the whole bitmap, so loops over many pixels should take
        // one snapshot.
        if (x < 0 || y < 0 || x >= w || y >= h) return CLR_INVALID;
        return snapshot()[std::size_t(y * w + x)];
    }
    // Pixels of colour c, as "x,y" in row order, for compact expectations.
    std::vector<std::string> pixelsOf(COLORREF c) const {
        std::vector<std::string> out;
        auto px = snapshot();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (px[std::size_t(y * w + x)] == c) out.push_back(std::to_string(x) + "," + std::to_string(y));
        return out;
    }
    int count(COLORREF c) const { return int(pixelsOf(c).size()); }
    // Bounding box of pixels that differ from `bg`; empty rect when none.
    RECT inkBox(COLORREF bg = kWhite) const {
        // Starts inverted, so the first differing pixel sets all four sides. Right and bottom are
        // exclusive: a lone pixel at (3, 4) gives 3,4,4,5.
        RECT r{w, h, 0, 0};
        auto px = snapshot();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (px[std::size_t(y * w + x)] != bg) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        // Any differing pixel makes right at least 1, so 0 can only mean that none was found.
        if (r.right == 0) return RECT{0, 0, 0, 0};
        return r;
    }
};

// A fresh folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on side by side apart; remove_all then clears what
        // an earlier run with the same id may have left.
        dir_ = std::filesystem::temp_directory_path() /
               ("kvo_gdi_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

// Comparing rectangles as text makes a failed expectation print all four sides.
inline std::string str(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

}  // namespace kvo::gdi::test
