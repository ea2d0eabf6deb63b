// Window-free arithmetic of the graph's axes: rounded tick steps, the
// decimals a step needs, the ticks of one axis, and the box a rotated text
// takes. Kept apart from the window so that tables of cases can drive it.
#pragma once

#include <windows.h>

#include <vector>

#include "kvo/win/cstring.h"

// The first of 1, 2, 2.5, 5, 10 (times a power of ten) that is at least
// `rawStep`. 0 for a step that is not a positive finite number: such a
// range has no ticks.
double NiceStep(double rawStep);

// How many decimals label a multiple of `step` exactly enough (0.5 -> 1,
// 0.25 -> 2, 0.025 -> 3, 2.5 -> 1, 20 -> 0).
int DecimalsNeeded(double step);

// One label of an axis before it is measured.
struct GraphTickValue {
    double value;   // what the label says, read back from it
    CString text;
};

// The ticks of one axis over [minimum, maximum] aiming at `intervals`
// intervals. None unless the range is finite with minimum < maximum; the
// count is bounded, so a range far wider than its step cannot run away.
std::vector<GraphTickValue> ComputeTicks(double minimum, double maximum, double intervals);

// The box a text of width w and height h takes when turned by `escapement`
// (tenths of a degree, counter-clockwise), and where inside it the text
// must start so that the turned text fills the box.
struct RotatedExtent {
    int cx, cy, dx, dy;
};
RotatedExtent RotateExtent(int w, int h, int escapement);

// Values to pixels inside a plot area (right and bottom exclusive). Every
// conversion adds 0.5 and truncates toward zero.
struct GraphMapping {
    RECT area;
    double xMin, xMax, yMin, yMax;

    double XScale() const { return (area.right - area.left - 1) / (xMax - xMin); }
    double YScale() const { return (area.bottom - area.top - 1) / (yMax - yMin); }
    int Column(double x) const { return area.left + ToPixel((x - xMin) * XScale() + 0.5); }
    // The row of lines and ticks; point markers sit one row lower.
    int Row(double y) const { return MarkerRow(y) - 1; }
    int MarkerRow(double y) const { return area.bottom - ToPixel((y - yMin) * YScale() + 0.5); }

    // Truncation toward zero, held within a span far outside any window so
    // that huge or undefined values (NaN data points) never overflow an int.
    static int ToPixel(double v) {
        constexpr double limit = 1.0e6;
        if (!(v > -limit)) return v != v ? 0 : -static_cast<int>(limit);
        if (v > limit) return static_cast<int>(limit);
        return static_cast<int>(v);
    }
};
