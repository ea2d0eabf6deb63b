// The chromatogram (or a pump's or thermostat's readings) as a picture:
// every channel as a line against time, on round axis ticks with grid
// lines, one panel per value axis, on the platform's drawing surface,
// written as PNG.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

#include <wingdi.h>

#include "GraphScale.h"
#include "kvo/gdi/surface.h"
#include "kvo/station/run_output.h"
#include "kvo/station/text.h"

namespace kvo::station {

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 600;
constexpr RECT kPlot{90, 44, kWidth - 230, kHeight - 70};  // the frame of the curves; legend to its right
constexpr int kTickLength = 5;
constexpr int kPanelGap = 16;  // between the stacked panels of a plot with more than one value axis
constexpr COLORREF kGridColor = RGB(225, 225, 225);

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

HFONT plotFont(int height, int weight, int escapement = 0) {
    return CreateFontW(height, 0, escapement, escapement, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Arial");
}

void text(HDC dc, int x, int y, const std::string& s) {
    const std::wstring w = widen(s);
    TextOutW(dc, x, y, w.c_str(), static_cast<int>(w.size()));
}

void textIn(HDC dc, RECT r, const std::string& s, UINT format) {
    const std::wstring w = widen(s);
    DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &r, format | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
}

int textWidth(HDC dc, const std::string& s) {
    const std::wstring w = widen(s);
    SIZE size{};
    GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &size);
    return size.cx;
}

void line(HDC dc, int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

// The tick label: fixed decimals, '.' whatever the locale, no "-0".
std::string tickLabel(double value, int decimals) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string label = ec == std::errc() ? std::string(buffer, end) : formatNumber(value);
    if (label.find_first_not_of("-0.") == std::string::npos && label[0] == '-') label.erase(0, 1);
    return label;
}

// The value axes of a plot: channels that share an axis title share a
// panel, so that a flow of 1 ml/min is not drawn on the 0-100 scale of a
// composition; the panels are stacked in the order their first channel
// comes. A channel without a title of its own goes with the channels of
// its unit, under "Signal [unit]".
struct Panel {
    std::string title;
    std::vector<std::size_t> channels;
};

std::vector<Panel> plotPanels(const Chromatogram& chromatogram) {
    std::vector<Panel> panels;
    for (std::size_t c = 0; c < chromatogram.channels.size(); ++c) {
        const ChannelTrace& channel = chromatogram.channels[c];
        const std::string title =
            !channel.axis.empty() ? channel.axis : channel.unit.empty() ? "Signal" : "Signal [" + channel.unit + "]";
        auto panel = std::find_if(panels.begin(), panels.end(), [&](const Panel& p) { return p.title == title; });
        if (panel == panels.end()) panel = panels.insert(panels.end(), Panel{title, {}});
        panel->channels.push_back(c);
    }
    if (panels.empty()) panels.push_back(Panel{"Signal", {}});
    return panels;
}

}  // namespace

PlotAxis plotAxis(double low, double high, double intervals) {
    PlotAxis axis;
    if (!std::isfinite(low)) low = 0.0;
    if (!std::isfinite(high) || !(high > low)) high = low + 1.0;
    axis.step = NiceStep((high - low) / std::max(intervals, 1.0));
    if (!(axis.step > 0.0)) {
        axis.low = low;
        axis.high = high;
        return axis;
    }
    axis.low = std::floor(low / axis.step) * axis.step;
    axis.high = std::ceil(high / axis.step) * axis.step;
    if (axis.high <= axis.low) axis.high = axis.low + axis.step;
    // The graph unit picks its own step from the interval count: one a hair
    // over the whole steps keeps it on this one, and a margin of a millionth
    // of a step keeps the end ticks that rounding would put outside.
    const double whole = std::round((axis.high - axis.low) / axis.step);
    const double margin = axis.step * 1e-6;
    const int decimals = DecimalsNeeded(axis.step);
    for (const GraphTickValue& tick : ComputeTicks(axis.low - margin, axis.high + margin, whole * (1.0 + 1e-6))) {
        const double value = std::round(tick.value / axis.step) * axis.step;
        axis.ticks.push_back(value);
        axis.labels.push_back(tickLabel(value, decimals));
    }
    return axis;
}

namespace {

// The picture drawn on a bitmap, which `write` writes out.
bool drawChromatogram(const Chromatogram& chromatogram, const std::function<bool(HBITMAP)>& write) {
    std::size_t rows = 0;
    for (const ChannelTrace& channel : chromatogram.channels) rows = std::max(rows, channel.values.size());
    const double minutes = rows > 1 ? static_cast<double>(rows - 1) * chromatogram.samplePeriodSeconds / 60.0 : 1.0;
    const int plotWidth = kPlot.right - kPlot.left;
    const PlotAxis xAxis = plotAxis(0.0, minutes > 0.0 ? minutes : 1.0, plotWidth / 65.0);
    auto column = [&](double t) {
        return kPlot.left + static_cast<LONG>(std::lround((t - xAxis.low) / (xAxis.high - xAxis.low) * plotWidth));
    };
    const std::vector<Panel> panels = plotPanels(chromatogram);
    const int count = static_cast<int>(panels.size());
    const int panelHeight = (kPlot.bottom - kPlot.top - kPanelGap * (count - 1)) / count;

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

        if (!chromatogram.title.empty()) {
            Selected font(dc, plotFont(-16, FW_BOLD));
            textIn(dc, RECT{0, 10, kWidth, 34}, chromatogram.title, DT_CENTER | DT_VCENTER);
        }
        for (int p = 0; p < count; ++p) {
            const Panel& panel = panels[static_cast<std::size_t>(p)];
            const RECT frame{kPlot.left, kPlot.top + p * (panelHeight + kPanelGap), kPlot.right,
                             kPlot.top + p * (panelHeight + kPanelGap) + panelHeight};
            const bool lowest = p == count - 1;
            double low = std::numeric_limits<double>::infinity();
            double high = -low;
            for (std::size_t c : panel.channels)
                for (double v : chromatogram.channels[c].values) {
                    if (!std::isfinite(v)) continue;
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
            if (!(low <= high)) low = 0.0, high = 1.0;
            const PlotAxis yAxis = plotAxis(low, high, std::max(panelHeight / 45.0, 4.0));
            auto row = [&](double v) {
                return frame.bottom -
                       static_cast<LONG>(std::lround((v - yAxis.low) / (yAxis.high - yAxis.low) * panelHeight));
            };
            {
                // Grid lines first, so that the curves and the frame lie over them.
                Selected gridPen(dc, CreatePen(PS_SOLID, 1, kGridColor));
                for (double t : xAxis.ticks) line(dc, column(t), frame.top, column(t), frame.bottom);
                for (double v : yAxis.ticks) line(dc, frame.left, row(v), frame.right, row(v));
            }
            Selected labelFont(dc, plotFont(-13, FW_NORMAL));
            SetTextColor(dc, RGB(0, 0, 0));
            {
                Selected axisPen(dc, CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
                const POINT corners[] = {{frame.left, frame.top},
                                         {frame.left, frame.bottom},
                                         {frame.right, frame.bottom},
                                         {frame.right, frame.top},
                                         {frame.left, frame.top}};
                Polyline(dc, corners, 5);
                // The time labels under the lowest panel only: the panels share the time axis.
                for (std::size_t i = 0; i < xAxis.ticks.size(); ++i) {
                    const int x = column(xAxis.ticks[i]);
                    line(dc, x, frame.bottom, x, frame.bottom + kTickLength);
                    if (lowest)
                        textIn(dc, RECT{x - 50, frame.bottom + 8, x + 50, frame.bottom + 24}, xAxis.labels[i],
                               DT_CENTER | DT_TOP);
                }
                for (std::size_t i = 0; i < yAxis.ticks.size(); ++i) {
                    const int y = row(yAxis.ticks[i]);
                    line(dc, frame.left - kTickLength, y, frame.left, y);
                    textIn(dc, RECT{0, y - 9, frame.left - 8, y + 9}, yAxis.labels[i], DT_RIGHT | DT_VCENTER);
                }
            }
            {
                // Turned a quarter to the left, read from the bottom up, centred on the panel.
                Selected turned(dc, plotFont(-13, FW_NORMAL, 900));
                text(dc, 8, (frame.top + frame.bottom) / 2 + textWidth(dc, panel.title) / 2, panel.title);
            }
            for (std::size_t k = 0; k < panel.channels.size(); ++k) {
                const std::size_t c = panel.channels[k];
                const ChannelTrace& channel = chromatogram.channels[c];
                const COLORREF color = kColors[c % std::size(kColors)];
                Selected pen(dc, CreatePen(PS_SOLID, 1, color));
                std::vector<POINT> points;
                points.reserve(channel.values.size());
                for (std::size_t i = 0; i < channel.values.size(); ++i) {
                    const double v = channel.values[i];
                    if (!std::isfinite(v)) continue;
                    points.push_back(
                        {column(static_cast<double>(i) * chromatogram.samplePeriodSeconds / 60.0), row(v)});
                }
                if (points.size() > 1) Polyline(dc, points.data(), static_cast<int>(points.size()));
                SetTextColor(dc, color);
                text(dc, kPlot.right + 12, frame.top + static_cast<int>(k) * 18, columnName(channel.name, channel.unit));
            }
        }
        SetTextColor(dc, RGB(0, 0, 0));
        Selected labelFont(dc, plotFont(-13, FW_NORMAL));
        textIn(dc, RECT{kPlot.left, kPlot.bottom + 30, kPlot.right, kPlot.bottom + 50}, "Time [min]",
               DT_CENTER | DT_TOP);
        if (!chromatogram.note.empty()) {
            Selected noteFont(dc, plotFont(-16, FW_NORMAL));
            SetTextColor(dc, RGB(96, 96, 96));
            const LONG middle = (kPlot.top + kPlot.bottom) / 2;
            textIn(dc, RECT{kPlot.left, middle - 12, kPlot.right, middle + 12}, chromatogram.note,
                   DT_CENTER | DT_VCENTER);
        }
    }
    SelectObject(dc, oldBitmap);
    const bool written = write(bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return written;
}

}  // namespace

bool writeChromatogramPng(const std::filesystem::path& path, const Chromatogram& chromatogram) {
    return drawChromatogram(chromatogram, [&](HBITMAP bitmap) { return kvo::gdi::writePng(bitmap, path); });
}

bool writeChromatogramPng(int fd, const Chromatogram& chromatogram) {
    return drawChromatogram(chromatogram, [&](HBITMAP bitmap) { return kvo::gdi::writePng(bitmap, fd); });
}

}  // namespace kvo::station
