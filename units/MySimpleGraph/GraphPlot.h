// One curve of the graph: its points, per-point flags (a non-zero flag
// draws a marker), the bounds derived from the data, and its colour.
#pragma once

#include <afxwin.h>

#include <vector>

#include "GraphScale.h"

class GraphPlot {
public:
    CString m_strName = L"New plot";
    std::vector<double> m_X;
    std::vector<double> m_Y;
    std::vector<int> m_Flags;
    double m_dXMin = 0.0, m_dXMax = 0.0, m_dYMin = 0.0, m_dYMax = 0.0;
    COLORREF m_crColor = 0;

    // Setters answer false, and change nothing, for a missing array with a
    // non-zero count or for sequences of different lengths.
    bool SetXY(unsigned n, const double* x, const double* y);
    bool SetXY(const std::vector<double>& x, const std::vector<double>& y);
    bool SetData(unsigned n, double xStart, double xStep, const double* y);
    bool SetPointAttributes(unsigned n, const int* flags);
    bool SetPointAttributes(const std::vector<int>& flags);

    void Draw(CDC* pDC, const GraphMapping& map) const;

private:
    void DeriveBounds();
};
