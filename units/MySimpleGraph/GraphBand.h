// A shaded x interval, given in either order, clipped to the x range.
#pragma once

#include <afxwin.h>

#include <algorithm>

#include "GraphScale.h"

// Fills the plot area's full height between two x values, then hands the device context its old
// pen and brush back.
class GraphBand {
public:
    COLORREF m_crColor = RGB(192, 192, 192);
    double m_dFrom = 0.0;
    double m_dTo = 1.0;

    void Draw(CDC* pDC, const GraphMapping& map) const {
        const double low = std::max(std::min(m_dFrom, m_dTo), map.xMin);
        const double high = std::min(std::max(m_dFrom, m_dTo), map.xMax);
        // A band outside the range ends up reversed: 5 to 7 on a range of 0 to 1 gives 5 and 1.
        if (!(low <= high)) return;
        CPen pen(PS_SOLID, 0, m_crColor);
        CBrush brush(m_crColor);
        CPen* oldPen = pDC->SelectObject(&pen);
        CBrush* oldBrush = pDC->SelectObject(&brush);
        pDC->Rectangle(map.Column(low), map.area.top, map.Column(high), map.area.bottom);
        pDC->SelectObject(oldBrush);
        pDC->SelectObject(oldPen);
    }
};
