/*
 * Draws a scan curve with markers on its flagged points, and fills the scan dialog's graph.
 * Drawing runs in two stages: PlanOrvexDADMarkers works out boxes, colours and pen changes without
 * a device context, then DrawPlot paints the curve and the planned markers over it. Both take
 * their pixels from OrvexDADPlotPixel, so a marker sits exactly on its curve point. SetScan
 * rebuilds the graph from empty on each call, so nothing of an earlier scan stays.
 */
#include "OrvexDADScanDlg.h"

#include <algorithm>

#include "ModuleText.h"
#include "OrvexDADStreamLines.h"
#include "orvexdad_scan_ids.h"

namespace {

constexpr int kOrvexDADMarkerRadius = 2;
// Indexed by the flag's two low bits. A COLORREF is 0x00BBGGRR, so entry 0, RGB(0, 0, 0xC0), is
// the same blue as kScanColor 0xC00000.
constexpr COLORREF kOrvexDADMarkerColors[4] = {RGB(0, 0, 0xC0), RGB(0, 0, 0), RGB(0, 0xC0, 0), RGB(0xC0, 0, 0)};

CString OrvexDADAxisTitle(UINT id, LPCTSTR unit) { return LoadModuleText(id, L"") + unit; }

}  // namespace

POINT OrvexDADPlotPixel(const GraphMapping& map, double x, double y) { return POINT{map.Column(x), map.Row(y)}; }

COLORREF OrvexDADMarkerColor(int flag) { return kOrvexDADMarkerColors[flag & 3]; }

std::vector<OrvexDADMarker> PlanOrvexDADMarkers(const GraphMapping& map, const GraphPlot& plot) {
    std::vector<OrvexDADMarker> markers;
    const std::size_t points = std::min(plot.m_X.size(), plot.m_Y.size());
    const std::size_t flagged = std::min(points, plot.m_Flags.size());
    // Starting at 0, which no marker can have, makes the first marker ask for a pen. Unflagged
    // points do not touch it: flags 1, 0, 1, 2 give three markers with newPen true, false, true.
    int previous = 0;
    for (std::size_t i = 0; i < flagged; ++i) {
        const int flag = plot.m_Flags[i];
        if (flag == 0) continue;
        const POINT p = OrvexDADPlotPixel(map, plot.m_X[i], plot.m_Y[i]);
        const RECT box{p.x - kOrvexDADMarkerRadius, p.y - kOrvexDADMarkerRadius, p.x + kOrvexDADMarkerRadius,
                       p.y + kOrvexDADMarkerRadius};
        markers.push_back({box, OrvexDADMarkerColor(flag), flag != previous});
        previous = flag;
    }
    return markers;
}

void COrvexDADGraph::DrawPlot(CDC* pDC, const GraphPlot& plot, const GraphMapping& map) {
    const std::size_t n = std::min(plot.m_X.size(), plot.m_Y.size());
    // An empty plot has no index 0 or n - 1 to read below.
    if (n == 0) return;
    // Width 0 gives a line one pixel wide in every mapping mode.
    CPen pen(PS_SOLID, 0, plot.m_crColor);
    CPen* oldPen = pDC->SelectObject(&pen);
    const POINT first = OrvexDADPlotPixel(map, plot.m_X[0], plot.m_Y[0]);
    pDC->MoveTo(first.x, first.y);
    for (std::size_t i = 1; i < n; ++i) {
        const POINT p = OrvexDADPlotPixel(map, plot.m_X[i], plot.m_Y[i]);
        pDC->LineTo(p.x, p.y);
    }
    // LineTo leaves out its end point.
    const POINT last = OrvexDADPlotPixel(map, plot.m_X[n - 1], plot.m_Y[n - 1]);
    pDC->SetPixel(last.x, last.y, plot.m_crColor);

    // Markers come after the curve because their white filling has to cover the line beneath them.
    const std::vector<OrvexDADMarker> markers = PlanOrvexDADMarkers(map, plot);
    if (!markers.empty()) {
        CBrush white(RGB(255, 255, 255));
        CBrush* oldBrush = pDC->SelectObject(&white);
        // The marker pen in use lives here and is deselected before it is
        // replaced or destroyed: a selected pen would not be deleted.
        CPen markerPen;
        for (const OrvexDADMarker& m : markers) {
            if (m.newPen) {
                pDC->SelectObject(&pen);
                markerPen.DeleteObject();
                markerPen.CreatePen(PS_SOLID, 0, m.color);
                pDC->SelectObject(&markerPen);
            }
            pDC->Ellipse(m.box.left, m.box.top, m.box.right, m.box.bottom);
        }
        pDC->SelectObject(oldBrush);
        pDC->SelectObject(&pen);
    }
    // The caller's pen goes back before the local pen is destroyed, as a selected GDI object
    // cannot be deleted.
    pDC->SelectObject(oldPen);
}

CScanDialog::CScanDialog() : CDialog(IDD_ORVEXDAD_SCAN, nullptr) {}

CScanDialog::~CScanDialog() = default;

BOOL CScanDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    return TRUE;
}

void CScanDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ORVEXDAD_SCAN_GRAPH, m_Graph);
}

void CScanDialog::SetScan(const CScanData* scan) {
    m_Graph.Clear();
    // The calls below address this plot as index 0, so it is added right after Clear.
    m_Graph.AddPlot(L"Scan", kScanColor);
    m_Graph.SetXAxisTitleText(OrvexDADAxisTitle(IDS_ORVEXDAD_WAVELENGTH, L" [nm]"));
    m_Graph.SetYAxisTitleText(OrvexDADAxisTitle(IDS_ORVEXDAD_INTENSITY, L" [%]"));
    m_Graph.SetCursorFormat(L"%.0lf nm, %.1lf %%");
    m_Graph.ExtendRange(200.0, 800.0, -0.1, 0.1);
    m_Graph.ShowTitle(false);
    // Without a usable scan the graph still gets its titles and the base range, just no points.
    if (scan && scan->m_Wavelength.size() == scan->m_Value.size() && scan->m_Value.size() == scan->m_Flag.size()) {
        m_Graph.SetPlotXY(0, scan->m_Wavelength, scan->m_Value);
        m_Graph.SetPointAttributes(0, scan->m_Flag);
        m_Graph.FitRangeToPlots();
        double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
        m_Graph.GetRange(xMin, xMax, yMin, yMax);
        // Fitting may have narrowed the range, so the limits are widened again: y from 12 to 85 is
        // passed on as 0 to 120, while a maximum of 130 stays 130.
        m_Graph.ExtendRange(xMin, xMax, std::min(yMin, 0.0), std::max(yMax, 120.0));
    }
    m_Graph.Redraw();
}
