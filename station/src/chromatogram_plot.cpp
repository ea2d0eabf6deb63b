// The chromatogram as a picture: every channel as a line against time, on
// the platform's drawing surface, written as PNG.
#include <algorithm>
#include <cmath>
#include <limits>

#include <wingdi.h>

#include "kvo/gdi/surface.h"
#include "kvo/station/run_output.h"
#include "kvo/station/text.h"

namespace kvo::station {

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 600;
constexpr RECT kPlot{80, 30, kWidth - 220, kHeight - 60};  // the frame of the curves; legend to its right

constexpr COLORREF kColors[] = {RGB(31, 119, 180), RGB(214, 39, 40),  RGB(44, 160, 44),  RGB(148, 103, 189),
                                RGB(255, 127, 14), RGB(140, 86, 75),  RGB(227, 119, 194), RGB(127, 127, 127),
                                RGB(188, 189, 34), RGB(23, 190, 207), RGB(0, 0, 0)};

// Owns one GDI object and puts the DC's previous one back.
class Selected {
public:
    Selected(HDC dc, HGDIOBJ object) : m_dc(dc), m_object(object), m_old(SelectObject(dc, object)) {}
    ~Selected() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_object);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_object;
    HGDIOBJ m_old;
};

void text(HDC dc, int x, int y, const std::string& s) {
    const std::wstring w = widen(s);
    TextOutW(dc, x, y, w.c_str(), static_cast<int>(w.size()));
}

}  // namespace

bool writeChromatogramPng(const std::filesystem::path& path, const Chromatogram& chromatogram) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    std::size_t rows = 0;
    for (const ChannelTrace& channel : chromatogram.channels) {
        rows = std::max(rows, channel.values.size());
        for (double v : channel.values) {
            if (!std::isfinite(v)) continue;
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    if (!(low <= high)) low = 0.0, high = 1.0;
    if (high - low < 1e-12) high = low + 1.0;
    const double margin = (high - low) * 0.05;
    low -= margin;
    high += margin;
    const double minutes = rows > 1 ? static_cast<double>(rows - 1) * chromatogram.samplePeriodSeconds / 60.0 : 1.0;
    const double span = minutes > 0.0 ? minutes : 1.0;

    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) {
        DeleteDC(dc);
        return false;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    {
        const RECT all{0, 0, kWidth, kHeight};
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc, &all, white);
        DeleteObject(white);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));

        {
            Selected axisPen(dc, CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
            const POINT frame[] = {{kPlot.left, kPlot.top},
                                   {kPlot.left, kPlot.bottom},
                                   {kPlot.right, kPlot.bottom},
                                   {kPlot.right, kPlot.top},
                                   {kPlot.left, kPlot.top}};
            Polyline(dc, frame, 5);
        }
        text(dc, kPlot.left, kPlot.bottom + 8, "0");
        text(dc, kPlot.right - 40, kPlot.bottom + 8, formatNumber(std::round(span * 1000.0) / 1000.0));
        text(dc, (kPlot.left + kPlot.right) / 2 - 30, kPlot.bottom + 28, "time [min]");
        text(dc, 4, kPlot.top, formatNumber(std::round(high * 1000.0) / 1000.0));
        text(dc, 4, kPlot.bottom - 16, formatNumber(std::round(low * 1000.0) / 1000.0));

        const int plotWidth = kPlot.right - kPlot.left;
        const int plotHeight = kPlot.bottom - kPlot.top;
        for (std::size_t c = 0; c < chromatogram.channels.size(); ++c) {
            const ChannelTrace& channel = chromatogram.channels[c];
            const COLORREF color = kColors[c % std::size(kColors)];
            Selected pen(dc, CreatePen(PS_SOLID, 1, color));
            std::vector<POINT> points;
            points.reserve(channel.values.size());
            for (std::size_t i = 0; i < channel.values.size(); ++i) {
                const double v = channel.values[i];
                if (!std::isfinite(v)) continue;
                const double t = static_cast<double>(i) * chromatogram.samplePeriodSeconds / 60.0;
                points.push_back({kPlot.left + static_cast<LONG>(std::lround(t / span * plotWidth)),
                                  kPlot.bottom - static_cast<LONG>(std::lround((v - low) / (high - low) * plotHeight))});
            }
            if (points.size() > 1) Polyline(dc, points.data(), static_cast<int>(points.size()));
            SetTextColor(dc, color);
            std::string label = channel.name;
            if (!channel.unit.empty()) label += " [" + channel.unit + "]";
            text(dc, kPlot.right + 10, kPlot.top + static_cast<int>(c) * 18, label);
        }
    }
    SelectObject(dc, oldBitmap);
    const bool written = kvo::gdi::writePng(bitmap, path);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return written;
}

}  // namespace kvo::station
