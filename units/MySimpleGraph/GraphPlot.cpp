#include "GraphPlot.h"

#include <algorithm>

namespace {

void boundsOf(const std::vector<double>& v, double& lo, double& hi) {
    lo = hi = 0.0;
    if (!v.empty()) {
        const auto [mn, mx] = std::minmax_element(v.begin(), v.end());
        lo = *mn;
        hi = *mx;
    }
}

// A single value still spans something, so that scales never divide by zero.
void widenEqual(double& lo, double& hi) {
    if (lo == hi) {
        lo -= 0.1;
        hi += 0.1;
    }
}

}  // namespace

void GraphPlot::DeriveBounds() {
    boundsOf(m_X, m_dXMin, m_dXMax);
    widenEqual(m_dXMin, m_dXMax);
    boundsOf(m_Y, m_dYMin, m_dYMax);
    widenEqual(m_dYMin, m_dYMax);
}

bool GraphPlot::SetXY(unsigned n, const double* x, const double* y) {
    if (n == 0) {
        m_X.clear();
        m_Y.clear();
    } else {
        if (!x || !y) return false;
        m_X.assign(x, x + n);
        m_Y.assign(y, y + n);
    }
    DeriveBounds();
    return true;
}

bool GraphPlot::SetXY(const std::vector<double>& x, const std::vector<double>& y) {
    if (x.size() != y.size()) return false;
    m_X = x;
    m_Y = y;
    DeriveBounds();
    return true;
}

bool GraphPlot::SetData(unsigned n, double xStart, double xStep, const double* y) {
    if (n == 0) {
        m_X.clear();
        m_Y.clear();
    } else {
        if (!y) return false;
        m_X.resize(n);
        for (unsigned i = 0; i < n; ++i) m_X[i] = i * xStep + xStart;
        m_Y.assign(y, y + n);
    }
    // The x bounds are the ends of the run as given: a negative step leaves
    // the minimum above the maximum, which the graph's range guards against.
    m_dXMin = xStart;
    m_dXMax = n ? m_X.back() : xStart;
    widenEqual(m_dXMin, m_dXMax);
    boundsOf(m_Y, m_dYMin, m_dYMax);
    widenEqual(m_dYMin, m_dYMax);
    return true;
}

bool GraphPlot::SetPointAttributes(unsigned n, const int* flags) {
    if (n == 0) {
        m_Flags.clear();
        return true;
    }
    if (!flags) return false;
    m_Flags.assign(m_X.size(), 0);
    std::copy_n(flags, std::min<std::size_t>(n, m_X.size()), m_Flags.begin());
    return true;
}

bool GraphPlot::SetPointAttributes(const std::vector<int>& flags) {
    return SetPointAttributes(static_cast<unsigned>(flags.size()), flags.data());
}

void GraphPlot::Draw(CDC* pDC, const GraphMapping& map) const {
    const std::size_t n = std::min(m_X.size(), m_Y.size());
    if (n == 0) return;
    CPen pen(PS_SOLID, 0, m_crColor);
    CPen* oldPen = pDC->SelectObject(&pen);
    pDC->MoveTo(map.Column(m_X[0]), map.Row(m_Y[0]));
    for (std::size_t i = 1; i < n; ++i) pDC->LineTo(map.Column(m_X[i]), map.Row(m_Y[i]));
    // LineTo leaves out its end point.
    pDC->SetPixel(map.Column(m_X[n - 1]), map.Row(m_Y[n - 1]), m_crColor);

    const std::size_t flagged = std::min(n, m_Flags.size());
    if (flagged) {
        constexpr COLORREF markerColor = RGB(192, 0, 0);
        CPen markerPen(PS_SOLID, 0, markerColor);
        CBrush markerBrush(markerColor);
        pDC->SelectObject(&markerPen);
        CBrush* oldBrush = pDC->SelectObject(&markerBrush);
        for (std::size_t i = 0; i < flagged; ++i) {
            if (!m_Flags[i]) continue;
            const int c = map.Column(m_X[i]), r = map.MarkerRow(m_Y[i]);
            pDC->Ellipse(c - 2, r - 3, c + 2, r + 1);
        }
        pDC->SelectObject(oldBrush);
        // The marker pen goes at the end of this block: it must not be
        // selected then (a selected object is not deleted, and the next
        // selection would hand back a handle that no longer exists).
        pDC->SelectObject(&pen);
    }
    pDC->SelectObject(oldPen);
}
