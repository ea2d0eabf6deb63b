// A vertical marker line at an x value, drawn dotted across the plot area.
#pragma once

#include <afxwin.h>

#include "GraphScale.h"

class GraphVLine {
public:
    bool m_bVisible = true;
    COLORREF m_crColor = 0;
    CString m_strName = L"VLine";  // kept for the owner; not drawn
    double m_dPosition = 0.0;

    void Draw(CDC* pDC, const GraphMapping& map) const {
        if (!m_bVisible || !(map.xMin <= m_dPosition && m_dPosition <= map.xMax)) return;
        CPen pen(PS_DOT, 0, m_crColor);
        CPen* old = pDC->SelectObject(&pen);
        const int c = map.Column(m_dPosition);
        pDC->MoveTo(c, map.area.top);
        pDC->LineTo(c, map.area.bottom);
        pDC->SelectObject(old);
    }
};
