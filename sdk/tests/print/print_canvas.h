// A white memory bitmap that the print table tests draw tables on, and
// what ended up where. Test helper; one thread.
#pragma once

#include <afxwin.h>

#include <algorithm>
#include <utility>

#include <cairo.h>

#include "kvo/gdi/surface.h"

// A white memory bitmap to draw a table on, and what ended up where.
class Canvas {
public:
    Canvas(int width, int height) : m_Width(width), m_Height(height) {
        HDC ref = ::CreateCompatibleDC(nullptr);
        m_Dc.Attach(::CreateCompatibleDC(ref));
        m_hBitmap = ::CreateCompatibleBitmap(ref, width, height);
        ::DeleteDC(ref);
        m_hOld = ::SelectObject(m_Dc.m_hDC, m_hBitmap);
        m_Dc.FillSolidRect(0, 0, width, height, RGB(255, 255, 255));
    }
    ~Canvas() {
        ::SelectObject(m_Dc.m_hDC, m_hOld);
        ::DeleteDC(m_Dc.Detach());
        ::DeleteObject(m_hBitmap);
    }
    CDC* dc() { return &m_Dc; }
    // Pixels clearly darker than white inside the rectangle (read from the
    // bitmap itself, whatever the DC's state).
    int dark(const CRect& r) const {
        cairo_surface_t* s = kvo::gdi::bitmapSurface(m_hBitmap);
        const unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        int count = 0;
        for (int y = std::max(0, int(r.top)); y < std::min(m_Height, int(r.bottom)); ++y)
            for (int x = std::max(0, int(r.left)); x < std::min(m_Width, int(r.right)); ++x) {
                const unsigned char* p = data + y * stride + 4 * x;
                if (p[0] + p[1] + p[2] < 3 * 160) ++count;
            }
        cairo_surface_destroy(s);
        return count;
    }
    bool darkAt(int x, int y) const { return dark(CRect(x, y, x + 1, y + 1)) == 1; }
    // The leftmost and rightmost columns with dark pixels between y0 and y1.
    std::pair<int, int> inkColumns(int y0, int y1) const {
        int first = -1, last = -1;
        for (int x = 0; x < m_Width; ++x)
            if (dark(CRect(x, y0, x + 1, y1)) > 0) {
                if (first < 0) first = x;
                last = x;
            }
        return {first, last};
    }

private:
    int m_Width;
    int m_Height;
    CDC m_Dc;
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hOld = nullptr;
};
