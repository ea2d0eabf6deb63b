/*
 * Draws an x-y chart in a child window, with titles, legend, ticks, curves, bands, marker lines, a
 * message and the values under the mouse. Setters only store state, and those that move the layout
 * raise m_bLayoutDirty; the caller asks for the repaint with Redraw. Draw first runs RecalcLayout
 * if the flag is up, then paints from the stored rectangles, and it serves the window, the
 * off-screen bitmap and the metafile alike. m_rcPlot and the range together tie pixels to values,
 * both for drawing and for reading the mouse position back.
 */
#include "SimpleGraph.h"

#include <algorithm>
#include <cmath>

#include "EmfRtfPicture.h"
#include "kvobase.h"

IMPLEMENT_DYNCREATE(CSimpleGraph, CWnd)

BEGIN_MESSAGE_MAP(CSimpleGraph, CWnd)
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {

// The x axis aims at 10 intervals, the y axis at 7 (it is usually lower).
constexpr double kXIntervals = 10.0;
constexpr double kYIntervals = 7.0;
// Pixels set aside beside the plot for the tick marks; the 4 pixel strokes in Draw have to fit
// into them.
constexpr int kTickMark = 5;
constexpr int kLegendMargin = 6;
// Half of kLegendMargin: the legend box is the widest name plus kLegendMargin, so a name starting
// kLegendGap inside it keeps 3 pixels on both sides.
constexpr int kLegendGap = 3;

template <typename T>
T* itemAt(std::vector<T>& items, unsigned index) {
    // The pointer goes into the vector's own storage and may dangle once an item is added or
    // removed, so it is for use at once.
    return index < items.size() ? &items[index] : nullptr;
}

}  // namespace

CSimpleGraph::CSimpleGraph() {
    // Create names this window class, so it has to be registered first; a failure ends the
    // construction with an exception.
    if (!RegisterWindowClass()) AfxThrowResourceException();
    SetDefaults();
}

CSimpleGraph::~CSimpleGraph() {
    Clear();
    // Done here, while the members are still alive, because destroying a window sends it messages.
    if (GetSafeHwnd()) DestroyWindow();
}

void CSimpleGraph::SetDefaults() {
    m_bDoubleBuffered = true;
    m_bLayoutDirty = true;
    m_crBackground = RGB(255, 255, 255);
    m_bShowTitle = true;
    m_strTitle = L"Simple Graph";
    m_TitleFont = CGraphFont::DefaultTitleFont();
    m_bShowLegend = true;
    m_LegendFont = CGraphFont::DefaultTitleFont();
    m_strXTitle = L"x-axis";
    m_strYTitle = L"y-axis";
    m_XTitleFont = CGraphFont::DefaultTitleFont();
    m_YTitleFont = CGraphFont::DefaultTitleFont();
    // Tenths of a degree counter-clockwise: a quarter turn, so the title reads upwards.
    m_YTitleFont.m_nEscapement = 900;
    m_bShowXTicks = m_bShowYTicks = true;
    m_TickFont = CGraphFont::DefaultTickFont();
    m_strMessage.Empty();
    m_crMessage = RGB(192, 192, 192);
    // A negative height asks GDI for the character height, a positive one for the cell height.
    m_nMessageHeight = -21;
    m_bMessageShowsData = false;
    m_strCursorFormat = L"%.1lf; %.1lf";
    // This corner lies outside the plot area, so no cursor values show until the mouse has moved
    // over the plot.
    m_ptMouse = CPoint(0, 0);
    ResetRange();
    m_bRangeSet = false;
}

BOOL CSimpleGraph::RegisterWindowClass() {
    HINSTANCE instance = AfxGetInstanceHandle();
    WNDCLASS wc{};
    // A class is registered once for each instance; every later graph finds it here.
    if (::GetClassInfo(instance, SIMPLEGRAPH_CLASSNAME, &wc)) return TRUE;
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hInstance = instance;
    // The arrow cursor: the headless window system has no cursors, so none is named.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = SIMPLEGRAPH_CLASSNAME;
    return AfxRegisterClass(&wc);
}

BOOL CSimpleGraph::Create(const RECT& rect, CWnd* pParentWnd, UINT nID, DWORD dwStyle) {
    KVO_ASSERT(pParentWnd && pParentWnd->GetSafeHwnd());
    return CWnd::Create(SIMPLEGRAPH_CLASSNAME, nullptr, dwStyle, rect, pParentWnd, nID);
}

void CSimpleGraph::PreSubclassWindow() {
    CWnd::PreSubclassWindow();
    // This hook runs for a created window and for one attached to an existing control, so both get
    // the sunken edge.
    if (GetSafeHwnd()) ModifyStyleEx(0, WS_EX_CLIENTEDGE);
}

// Every command is declined without asking the base class, so command entries added to the message
// map above would not be reached.
BOOL CSimpleGraph::OnCmdMsg(UINT, int, void*, AFX_CMDHANDLERINFO*) { return FALSE; }

void CSimpleGraph::Redraw() {
    // RDW_UPDATENOW paints before the call returns, so it is cheaper to make all changes first and
    // redraw once.
    if (GetSafeHwnd()) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// ---- appearance ------------------------------------------------------------

void CSimpleGraph::ShowTitle(bool bShow) {
    m_bShowTitle = bShow;
    m_bLayoutDirty = true;
}

void CSimpleGraph::SetTitle(LPCTSTR text) {
    m_strTitle = text ? text : L"";
    m_bLayoutDirty = true;
}

namespace {

// A title part that changes moves the layout.
template <typename T>
void setLayoutValue(T& target, const T& value, bool& dirty) {
    // The old value is not compared, so setting the same one again still costs a new layout.
    target = value;
    dirty = true;
}

// Returns a CString and not a pointer because setLayoutValue deduces one type T from both target
// and value.
CString textOrEmpty(LPCTSTR text) { return text ? text : L""; }

}  // namespace

void CSimpleGraph::SetXAxisTitle(LPCTSTR text, const CGraphFont& font) {
    SetXAxisTitleText(text);
    SetXAxisTitleFont(font);
}
void CSimpleGraph::SetYAxisTitle(LPCTSTR text, const CGraphFont& font) {
    SetYAxisTitleText(text);
    SetYAxisTitleFont(font);
}
void CSimpleGraph::SetXAxisTitleText(LPCTSTR text) { setLayoutValue(m_strXTitle, textOrEmpty(text), m_bLayoutDirty); }
void CSimpleGraph::SetYAxisTitleText(LPCTSTR text) { setLayoutValue(m_strYTitle, textOrEmpty(text), m_bLayoutDirty); }
void CSimpleGraph::SetXAxisTitleFont(const CGraphFont& font) { setLayoutValue(m_XTitleFont, font, m_bLayoutDirty); }
void CSimpleGraph::SetYAxisTitleFont(const CGraphFont& font) { setLayoutValue(m_YTitleFont, font, m_bLayoutDirty); }

// The format is handed two doubles, x and then y, and must not ask for anything else.
void CSimpleGraph::SetCursorFormat(LPCTSTR format) { m_strCursorFormat = format ? format : L""; }

// The message is drawn inside the finished plot area, so it does not touch the layout. Each
// shorter overload leaves the settings of the longer ones as they were.
void CSimpleGraph::SetMessage(LPCTSTR text) { m_strMessage = text ? text : L""; }
void CSimpleGraph::SetMessage(LPCTSTR text, bool showData) {
    SetMessage(text);
    m_bMessageShowsData = showData;
}
void CSimpleGraph::SetMessage(LPCTSTR text, bool showData, int charHeight) {
    SetMessage(text, showData);
    m_nMessageHeight = charHeight;
}

// ---- range -------------------------------------------------------------------

void CSimpleGraph::ApplyEmptyRangeRule() {
    // Equal bounds would make the mapping divide by zero, so 5 to 5 becomes 4.9 to 5.1. Reversed
    // and NaN bounds pass through unchanged and are held back by RangeDrawable.
    if (m_dXMin == m_dXMax) {
        m_dXMin -= 0.1;
        m_dXMax += 0.1;
        m_bLayoutDirty = true;
    }
    if (m_dYMin == m_dYMax) {
        m_dYMin -= 0.1;
        m_dYMax += 0.1;
        m_bLayoutDirty = true;
    }
}

void CSimpleGraph::SetRange(double xMin, double xMax, double yMin, double yMax) {
    // Any difference counts, a NaN too (it never equals itself).
    auto take = [this](double& bound, double value) {
        if (!(bound == value)) {
            bound = value;
            m_bLayoutDirty = true;
        }
    };
    take(m_dXMin, xMin);
    take(m_dXMax, xMax);
    take(m_dYMin, yMin);
    take(m_dYMax, yMax);
    // From here on ExtendRange widens this range instead of replacing it.
    m_bRangeSet = true;
    ApplyEmptyRangeRule();
}

void CSimpleGraph::GetRange(double& xMin, double& xMax, double& yMin, double& yMax) const {
    xMin = m_dXMin;
    xMax = m_dXMax;
    yMin = m_dYMin;
    yMax = m_dYMax;
}

void CSimpleGraph::ZoomRange(double xFactor, double yFactor) {
    if (xFactor != 0.0 && !std::isnan(xFactor)) {
        // The factor is a share of the width added at each end: 0.5 turns 0 to 10 into -5 to 15,
        // and -0.25 turns it into 2.5 to 7.5. The width is taken before either bound moves.
        const double d = xFactor * (m_dXMax - m_dXMin);
        m_dXMin -= d;
        m_dXMax += d;
        m_bLayoutDirty = true;
    }
    if (yFactor != 0.0 && !std::isnan(yFactor)) {
        const double d = yFactor * (m_dYMax - m_dYMin);
        m_dYMin -= d;
        m_dYMax += d;
        m_bLayoutDirty = true;
    }
    // A factor of -0.5 brings both bounds together in the middle, which needs the same widening as
    // an empty range.
    ApplyEmptyRangeRule();
}

void CSimpleGraph::ResetRange() {
    // The rule below makes this -0.1 to 0.1 on both axes, a placeholder that does not count as a
    // set range.
    m_dXMin = m_dXMax = m_dYMin = m_dYMax = 0.0;
    m_bLayoutDirty = true;
    m_bRangeSet = false;
    ApplyEmptyRangeRule();
}

void CSimpleGraph::FitRangeToPlots() {
    if (m_Plots.empty()) return;
    // Starts from the first plot and not from zero, or data from 5 to 9 would be shown from 0.
    double xMin = m_Plots[0].m_dXMin, xMax = m_Plots[0].m_dXMax;
    double yMin = m_Plots[0].m_dYMin, yMax = m_Plots[0].m_dYMax;
    for (const GraphPlot& p : m_Plots) {
        xMin = std::min(xMin, p.m_dXMin);
        xMax = std::max(xMax, p.m_dXMax);
        yMin = std::min(yMin, p.m_dYMin);
        yMax = std::max(yMax, p.m_dYMax);
    }
    SetRange(xMin, xMax, yMin, yMax);
}

void CSimpleGraph::ExtendRange(double xMin, double xMax, double yMin, double yMax) {
    // The placeholder left by ResetRange must not be merged in, or -0.1 to 0.1 would stay part of
    // the range for good.
    if (!m_bRangeSet) {
        SetRange(xMin, xMax, yMin, yMax);
        return;
    }
    // fmin/fmax pass over a NaN bound, so one bad value cannot spoil the range.
    SetRange(std::fmin(m_dXMin, xMin), std::fmax(m_dXMax, xMax), std::fmin(m_dYMin, yMin), std::fmax(m_dYMax, yMax));
}

bool CSimpleGraph::RangeDrawable() const {
    // The mapping divides by the differences of these bounds, so Draw asks this before it converts
    // any value to a pixel.
    return std::isfinite(m_dXMin) && std::isfinite(m_dXMax) && std::isfinite(m_dYMin) && std::isfinite(m_dYMax) &&
           m_dXMin < m_dXMax && m_dYMin < m_dYMax;
}

GraphMapping CSimpleGraph::Mapping() const {
    // Holds copies, so it goes out of date with the next layout or range change and is built anew
    // for each drawing.
    return GraphMapping{m_rcPlot, m_dXMin, m_dXMax, m_dYMin, m_dYMax};
}

// ---- plots, lines, bands -----------------------------------------------------

template <typename T>
bool CSimpleGraph::RemoveRange(std::vector<T>& items, unsigned first, unsigned count) {
    // Removing nothing succeeds even when first lies past the end, hence the test before the index
    // check.
    if (count == 0) return true;
    if (first >= items.size()) return false;
    // A count that runs past the end is cut: with 5 items, first 3 and count 10, the last 2 go.
    const std::size_t last = std::min<std::size_t>(items.size(), std::size_t(first) + count);
    items.erase(items.begin() + first, items.begin() + static_cast<std::ptrdiff_t>(last));
    return true;
}

bool CSimpleGraph::AddPlot(LPCTSTR name, COLORREF color) {
    GraphPlot plot;
    // A null or empty name keeps the plot's default name, so the legend has something to show.
    if (name && *name) plot.m_strName = name;
    plot.m_crColor = color;
    m_Plots.push_back(std::move(plot));
    // The legend needs a line for the new plot and an extent measured for it.
    m_bLayoutDirty = true;
    return true;
}

bool CSimpleGraph::AddPlot(LPCTSTR name, unsigned n, const double* x, const double* y, COLORREF color) {
    AddPlot(name, color);
    m_Plots.back().SetXY(n, x, y);
    return true;
}

GraphPlot* CSimpleGraph::GetPlot(unsigned index) { return itemAt(m_Plots, index); }

bool CSimpleGraph::RemovePlots(unsigned first, unsigned count) {
    const std::size_t before = m_Plots.size();
    const bool ok = RemoveRange(m_Plots, first, count);
    // Compares sizes because a removal of nothing also answers true and needs no new layout.
    if (m_Plots.size() != before) m_bLayoutDirty = true;
    return ok;
}

bool CSimpleGraph::SetPlotXY(unsigned index, unsigned n, const double* x, const double* y) {
    GraphPlot* p = GetPlot(index);
    // New points leave the layout flag alone: the layout depends on the range, not on the data.
    // The range does not follow by itself either; FitRangeToPlots or ExtendRange has to move it.
    return p && p->SetXY(n, x, y);
}
bool CSimpleGraph::SetPlotXY(unsigned index, const std::vector<double>& x, const std::vector<double>& y) {
    GraphPlot* p = GetPlot(index);
    return p && p->SetXY(x, y);
}
bool CSimpleGraph::SetPlotData(unsigned index, unsigned n, double xStart, double xStep, const double* y) {
    GraphPlot* p = GetPlot(index);
    return p && p->SetData(n, xStart, xStep, y);
}
bool CSimpleGraph::SetPointAttributes(unsigned index, unsigned n, const int* flags) {
    GraphPlot* p = GetPlot(index);
    return p && p->SetPointAttributes(n, flags);
}
bool CSimpleGraph::SetPointAttributes(unsigned index, const std::vector<int>& flags) {
    GraphPlot* p = GetPlot(index);
    return p && p->SetPointAttributes(flags);
}

bool CSimpleGraph::AddVLine(bool visible, LPCTSTR name, double position, COLORREF color) {
    GraphVLine line;
    line.m_bVisible = visible;
    // Only a null name keeps the default; an empty one is stored.
    if (name) line.m_strName = name;
    line.m_dPosition = position;
    line.m_crColor = color;
    m_VLines.push_back(std::move(line));
    return true;
}

GraphVLine* CSimpleGraph::GetVLine(unsigned index) { return itemAt(m_VLines, index); }

bool CSimpleGraph::SetVLine(unsigned index, bool visible, double position) {
    GraphVLine* line = GetVLine(index);
    if (!line) return false;
    line->m_bVisible = visible;
    line->m_dPosition = position;
    return true;
}

bool CSimpleGraph::SetVLine(unsigned index, bool visible, double position, LPCTSTR name, COLORREF color) {
    // The shorter overload checks the index, which is what makes the direct indexing below valid.
    if (!SetVLine(index, visible, position)) return false;
    m_VLines[index].m_strName = name ? name : L"";
    m_VLines[index].m_crColor = color;
    return true;
}

bool CSimpleGraph::RemoveVLines(unsigned first, unsigned count) { return RemoveRange(m_VLines, first, count); }

bool CSimpleGraph::AddBand(double from, double to, COLORREF color) {
    // Filled in the order in which GraphBand declares its members, so reordering them there
    // changes what is stored here.
    m_Bands.push_back(GraphBand{color, from, to});
    return true;
}

GraphBand* CSimpleGraph::GetBand(unsigned index) { return itemAt(m_Bands, index); }

bool CSimpleGraph::SetBand(unsigned index, double from, double to) {
    GraphBand* band = GetBand(index);
    if (!band) return false;
    band->m_dFrom = from;
    band->m_dTo = to;
    return true;
}

bool CSimpleGraph::SetBand(unsigned index, double from, double to, COLORREF color) {
    if (!SetBand(index, from, to)) return false;
    m_Bands[index].m_crColor = color;
    return true;
}

bool CSimpleGraph::RemoveBands(unsigned first, unsigned count) { return RemoveRange(m_Bands, first, count); }

void CSimpleGraph::Clear() {
    m_Plots.clear();
    m_VLines.clear();
    m_strMessage.Empty();
    m_bLayoutDirty = true;
}

// ---- layout ------------------------------------------------------------------

namespace {

std::vector<GraphTick> measureTicks(CDC* pDC, const CGraphFont& font, double lo, double hi, double intervals) {
    std::vector<GraphTick> ticks;
    // The ticks stay in rising order; RecalcLayout relies on front being the lowest and back the
    // highest.
    for (GraphTickValue& t : ComputeTicks(lo, hi, intervals)) {
        const RotatedExtent e = font.GetTextExtent(pDC, t.text);
        ticks.push_back({t.value, t.text, e});
    }
    return ticks;
}

// The box centred in its strip (integer halves), plus the text's own start.
CPoint centredOrigin(const CRect& strip, const RotatedExtent& e) {
    // A 40 wide box in a 100 wide strip starts 30 in. Text 40 by 12 turned by 900 has dy 40, so it
    // starts at the bottom of its box and runs up.
    return CPoint(strip.left + (strip.Width() - e.cx) / 2 + e.dx, strip.top + (strip.Height() - e.cy) / 2 + e.dy);
}

}  // namespace

void CSimpleGraph::RecalcLayout(CDC* pDC) {
    // Strips are cut off this rectangle one after another: title, legend, axis titles, then tick
    // labels; the plot gets the rest. Each strip is placed in what the earlier ones left, so the
    // order matters.
    CRect work(0, 0, 0, 0);
    if (GetSafeHwnd()) GetClientRect(&work);
    work.DeflateRect(1, 1);

    m_rcTitle.SetRectEmpty();
    if (m_bShowTitle && !m_strTitle.IsEmpty()) {
        const RotatedExtent e = m_TitleFont.GetTextExtent(pDC, m_strTitle);
        m_rcTitle = CRect(work.left, work.top, work.right, work.top + e.cy + 2);
        work.top = m_rcTitle.bottom;
    }

    m_rcLegend.SetRectEmpty();
    m_LegendExtents.clear();
    if (m_bShowLegend && !m_Plots.empty()) {
        int widest = 0, height = 0;
        for (const GraphPlot& p : m_Plots) {
            // One extent for each plot, in the same order; Draw walks both lists with one index.
            m_LegendExtents.push_back(m_LegendFont.GetTextExtent(pDC, p.m_strName));
            widest = std::max(widest, m_LegendExtents.back().cx);
            height += m_LegendExtents.back().cy;
        }
        m_rcLegend = CRect(work.right - widest - 2 * kLegendMargin, work.top + kLegendMargin, work.right - kLegendMargin,
                           work.top + height + 2 * kLegendMargin);
        // The whole column goes to the legend, so the plot never runs underneath it.
        work.right = m_rcLegend.left;
    }

    const RotatedExtent xTitle = m_XTitleFont.GetTextExtent(pDC, m_strXTitle);
    const RotatedExtent yTitle = m_YTitleFont.GetTextExtent(pDC, m_strYTitle);
    const int yStripRight = work.left + yTitle.cx;
    // The x title strip begins right of the y title strip, and the y title ends above it, so the
    // two do not meet in the corner.
    m_rcXTitle = CRect(yStripRight, work.bottom - xTitle.cy, work.right, work.bottom);
    m_rcYTitle = CRect(work.left, work.top, yStripRight, m_rcXTitle.top);
    m_ptXTitle = centredOrigin(m_rcXTitle, xTitle);
    m_ptYTitle = centredOrigin(m_rcYTitle, yTitle);
    work.left = m_rcYTitle.right;
    work.bottom = m_rcXTitle.top;

    int overLeft = 0, overRight = 0, overTop = 0, overBottom = 0;
    m_XTicks.clear();
    m_YTicks.clear();
    // Starts without height, so hidden ticks give the plot the whole space down to the axis title.
    m_rcXLabels = CRect(m_rcXTitle.left, m_rcXTitle.top, m_rcXTitle.right, m_rcXTitle.top);
    if (m_bShowXTicks) {
        m_XTicks = measureTicks(pDC, m_TickFont, m_dXMin, m_dXMax, kXIntervals);
        int tallest = 0;
        for (const GraphTick& t : m_XTicks) tallest = std::max(tallest, t.extent.cy);
        m_rcXLabels.top = m_rcXTitle.top - tallest;
        if (!m_XTicks.empty()) {
            // Ticks exist only for a finite range with its minimum below its maximum, so this
            // never divides by zero.
            const double scale = (work.Width() - 1) / (m_dXMax - m_dXMin);
            const int distance = GraphMapping::ToPixel((m_XTicks.front().value - m_dXMin) * scale + 0.5);
            const int half = m_XTicks.front().extent.cx / 2;
            // A centred label can stick out past the plot: with the first tick 3 pixels in and a
            // label 20 wide, 7 pixels hang over.
            if (half > distance) overLeft = half - distance;
            // The last tick is taken to stand right at the edge, which is the widest its label can
            // reach out.
            overRight = m_XTicks.back().extent.cx / 2;
        }
    }
    const int labelsBottom = m_bShowXTicks ? m_rcXLabels.top : work.bottom;
    int yLabelWidth = 0;
    m_rcYLabels = CRect(m_rcYTitle.right, work.top, m_rcYTitle.right, labelsBottom);
    if (m_bShowYTicks) {
        m_YTicks = measureTicks(pDC, m_TickFont, m_dYMin, m_dYMax, kYIntervals);
        int widest = 0;
        for (const GraphTick& t : m_YTicks) widest = std::max(widest, t.extent.cx);
        yLabelWidth = widest + 2;
        m_rcYLabels.right = m_rcYTitle.right + yLabelWidth;
        if (!m_YTicks.empty()) {
            const double scale = (work.Height() - 1) / (m_dYMax - m_dYMin);
            const int distance = GraphMapping::ToPixel((m_YTicks.front().value - m_dYMin) * scale + 0.5);
            const int half = m_YTicks.front().extent.cy / 2;
            if (half > distance + 2) overBottom = half - (distance + 2);
            overTop = m_YTicks.back().extent.cy / 2;
        }
    }

    CRect area(m_rcYLabels.right, work.top, work.right, labelsBottom);
    if (m_bShowXTicks) {
        area.right -= overRight;
        // The overhang may use the space the y labels and tick marks take anyway. With 35 pixels
        // there an overhang of 7 costs nothing; without y ticks the plot gives up all 7.
        const int room = m_bShowYTicks ? yLabelWidth + kTickMark : 0;
        if (overLeft > room) area.left += overLeft - room;
        area.bottom -= kTickMark;
    }
    if (m_bShowYTicks) {
        area.top += overTop;
        const int room = m_bShowXTicks ? kTickMark : 0;
        // Likewise below: an overhang of 8 first uses the 5 pixels of the tick marks, and the plot
        // loses 3.
        if (overBottom > room) area.bottom -= overBottom - room;
        area.left += kTickMark;
    }
    // One pixel on each side for the frame that Draw puts around the plot.
    area.DeflateRect(1, 1);
    m_rcPlot = area;
    m_bLayoutDirty = false;
}

// ---- drawing -------------------------------------------------------------------

void CSimpleGraph::DrawPlot(CDC* pDC, const GraphPlot& plot, const GraphMapping& map) { plot.Draw(pDC, map); }

void CSimpleGraph::Draw(CDC* pDC) {
    CRect client(0, 0, 0, 0);
    if (GetSafeHwnd()) GetClientRect(&client);
    // Text is measured with the context that happens to draw first; later drawings reuse that
    // layout until the flag is raised again.
    if (m_bLayoutDirty) RecalcLayout(pDC);
    // Undone at the end. Without it the clip region and text settings below would stay on the
    // caller's context.
    const int saved = pDC->SaveDC();

    pDC->SetBkColor(m_crBackground);
    pDC->Rectangle(&client);
    pDC->SetBkMode(TRANSPARENT);
    // The start points stored by the layout are top left corners of the text.
    pDC->SetTextAlign(TA_LEFT | TA_TOP);

    auto textWith = [pDC](const CGraphFont& desc, int x, int y, const CString& text) {
        CFont font;
        if (!desc.CreateFont(font)) return;
        CFont* old = pDC->SelectObject(&font);
        pDC->TextOut(x, y, text);
        // The font must be out of the context before it goes out of scope, as GDI does not delete
        // a selected object.
        pDC->SelectObject(old);
    };

    if (!m_rcTitle.IsRectEmpty()) {
        CFont font;
        if (m_TitleFont.CreateFont(font)) {
            CFont* old = pDC->SelectObject(&font);
            CRect r = m_rcTitle;
            // DT_NOPREFIX prints an ampersand as it is, and DT_VCENTER works only together with
            // DT_SINGLELINE.
            pDC->DrawText(m_strTitle, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            pDC->SelectObject(old);
        }
    }

    // The size check keeps the index below valid for both lists.
    if (m_bShowLegend && !m_Plots.empty() && m_LegendExtents.size() == m_Plots.size()) {
        pDC->Rectangle(&m_rcLegend);
        int y = m_rcLegend.top + kLegendGap;
        for (std::size_t i = 0; i < m_Plots.size(); ++i) {
            pDC->SetTextColor(m_Plots[i].m_crColor);
            textWith(m_LegendFont, m_rcLegend.left + kLegendGap, y, m_Plots[i].m_strName);
            y += m_LegendExtents[i].cy;
        }
        // Back to black, or the axis titles and tick labels would take the last plot's colour.
        pDC->SetTextColor(RGB(0, 0, 0));
    }

    if (!m_strXTitle.IsEmpty()) textWith(m_XTitleFont, m_ptXTitle.x, m_ptXTitle.y, m_strXTitle);
    if (!m_strYTitle.IsEmpty()) textWith(m_YTitleFont, m_ptYTitle.x, m_ptYTitle.y, m_strYTitle);

    pDC->SetBkColor(m_crBackground);
    // Rectangle leaves out its right and bottom edge, so the frame lands exactly one pixel outside
    // m_rcPlot on all sides.
    pDC->Rectangle(m_rcPlot.left - 1, m_rcPlot.top - 1, m_rcPlot.right + 1, m_rcPlot.bottom + 1);

    const GraphMapping map = Mapping();
    // The scales use the width and height less one, so a single pixel would give a scale of zero.
    const bool drawable = RangeDrawable() && m_rcPlot.Width() > 1 && m_rcPlot.Height() > 1;
    if (drawable && (!m_XTicks.empty() || !m_YTicks.empty())) {
        CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
        CPen* oldPen = pDC->SelectObject(&pen);
        for (const GraphTick& t : m_XTicks) {
            const int c = map.Column(t.value);
            pDC->MoveTo(c, m_rcPlot.bottom);
            pDC->LineTo(c, m_rcPlot.bottom + 4);
            textWith(m_TickFont, c + t.extent.dx - t.extent.cx / 2, m_rcXLabels.top, t.text);
        }
        for (const GraphTick& t : m_YTicks) {
            const int r = map.Row(t.value);
            pDC->MoveTo(m_rcPlot.left - 4, r);
            pDC->LineTo(m_rcPlot.left, r);
            // Right aligned against the strip's edge and centred on the tick's row: a label 24
            // wide starts 24 pixels left of the edge.
            textWith(m_TickFont, m_rcYLabels.right + t.extent.dx - t.extent.cx, r + t.extent.dy - t.extent.cy / 2, t.text);
        }
        pDC->SelectObject(oldPen);
    }

    // Only now, since the tick marks and labels lie outside the plot. From here on, curves that
    // leave the range are cut at its edge.
    pDC->IntersectClipRect(&m_rcPlot);
    if (drawable && (m_strMessage.IsEmpty() || m_bMessageShowsData)) {
        // Bands go first because they are filled and would cover the curves; marker lines go on
        // top.
        for (const GraphBand& b : m_Bands) b.Draw(pDC, map);
        for (const GraphPlot& p : m_Plots) DrawPlot(pDC, p, map);
        for (const GraphVLine& l : m_VLines) l.Draw(pDC, map);
    }
    if (!m_strMessage.IsEmpty()) {
        CFont font;
        if (CreateGraphFont(font, m_nMessageHeight)) {
            CFont* old = pDC->SelectObject(&font);
            pDC->SetTextColor(m_crMessage);
            CRect r = m_rcPlot;
            pDC->DrawText(m_strMessage, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            pDC->SelectObject(old);
        }
    }
    // Last, so that neither the data nor the message covers the values.
    DrawCursorReadout(pDC);
    pDC->RestoreDC(saved);
}

bool CSimpleGraph::PixelToValue(int px, int py, double& x, double& y) const {
    const CRect& a = m_rcPlot;
    // Right and bottom are exclusive, as in GraphMapping. The outputs stay untouched when the
    // answer is false.
    if (px < a.left || px >= a.right || py < a.top || py >= a.bottom) return false;
    if (a.Width() <= 1 || a.Height() <= 1) return false;
    // The inverse of the mapping: the first column is the minimum and the last one the maximum. On
    // a plot 101 wide over 0 to 100, the pixel 25 right of the left edge reads 25.
    x = (m_dXMax - m_dXMin) / (a.right - a.left - 1) * (px - a.left) + m_dXMin;
    // Rows count downwards, so the lowest row, bottom - 1, reads as the minimum.
    y = (m_dYMax - m_dYMin) / (a.bottom - a.top - 1) * (a.bottom - py - 1) + m_dYMin;
    return true;
}

void CSimpleGraph::DrawCursorReadout(CDC* pDC) {
    double x = 0.0, y = 0.0;
    if (!PixelToValue(m_ptMouse.x, m_ptMouse.y, x, y)) return;
    CString text;
    text.Format(m_strCursorFormat, x, y);
    CFont font;
    if (!CreateGraphFont(font, 12)) return;
    CFont* old = pDC->SelectObject(&font);
    // Aligned right, so the text grows to the left from the corner, whatever its length.
    const UINT align = pDC->SetTextAlign(TA_RIGHT | TA_TOP);
    pDC->SetTextColor(RGB(0, 0, 0));
    pDC->TextOut(m_rcPlot.right - 2, m_rcPlot.top + 2, text);
    pDC->SetTextAlign(align);
    pDC->SelectObject(old);
}

void CSimpleGraph::OnPaint() {
    // Needed on every path: it is what validates the update region, and without it WM_PAINT would
    // keep coming.
    CPaintDC dc(this);
    if (!m_bDoubleBuffered) {
        Draw(&dc);
        return;
    }
    const CRect paint(dc.m_ps.rcPaint);
    CDC mem;
    CBitmap bitmap;
    // Without an off-screen bitmap the graph is still drawn, straight to the window.
    if (paint.IsRectEmpty() || !mem.CreateCompatibleDC(&dc) ||
        !bitmap.CreateCompatibleBitmap(&dc, paint.Width(), paint.Height())) {
        Draw(&dc);
        return;
    }
    CBitmap* oldBitmap = mem.SelectObject(&bitmap);
    mem.FillSolidRect(0, 0, paint.Width(), paint.Height(), dc.GetBkColor());
    // The bitmap covers only the update rectangle while Draw works in client coordinates. With
    // paint.left at 40, client column 40 lands in bitmap column 0.
    mem.SetViewportOrg(-paint.left, -paint.top);
    Draw(&mem);
    // BitBlt reads its source in logical coordinates, so the shift has to go before the copy
    // starts at 0, 0.
    mem.SetViewportOrg(0, 0);
    dc.BitBlt(paint.left, paint.top, paint.Width(), paint.Height(), &mem, 0, 0, SRCCOPY);
    // Takes the bitmap out of the context before either of them is destroyed.
    mem.SelectObject(oldBitmap);
}

void CSimpleGraph::OnMouseMove(UINT, CPoint point) {
    // In client coordinates, like m_rcPlot. The whole graph is repainted at once, as the cursor
    // values are part of Draw.
    m_ptMouse = point;
    Redraw();
}

// Painting covers every pixel through one bitmap; erasing first would flicker.
BOOL CSimpleGraph::OnEraseBkgnd(CDC*) { return TRUE; }

// ---- export ------------------------------------------------------------------------

HENHMETAFILE CSimpleGraph::CreateMetafile(LPCTSTR fileName, LPCTSTR description) {
    if (!GetSafeHwnd()) return nullptr;
    CDC* window = GetDC();
    if (!window) return nullptr;
    CRect frame;
    GetClientRect(&frame);
    const int hSize = window->GetDeviceCaps(HORZSIZE), vSize = window->GetDeviceCaps(VERTSIZE);
    const int hRes = window->GetDeviceCaps(HORZRES), vRes = window->GetDeviceCaps(VERTRES);
    if (hRes > 0 && vRes > 0) {
        // The frame is wanted in 0.01 mm: 960 pixels on a display 1920 pixels and 320 mm wide give
        // 960 * 320 * 100 / 1920 = 16000, or 160 mm.
        frame.left = frame.left * hSize * 100 / hRes;
        frame.right = frame.right * hSize * 100 / hRes;
        frame.top = frame.top * vSize * 100 / vRes;
        frame.bottom = frame.bottom * vSize * 100 / vRes;
    }
#if KVO_GRAPH_VARIANT_QOR
    // The description is a run of strings that ends with two nulls in a row; the literal's own
    // terminator is the second one. A description from the caller needs the same form.
    static const wchar_t kDefaultDescription[] = L"SimpleGraph\0";
#else
    static const wchar_t kDefaultDescription[] = L"SimpleGraph\0graph\0";
#endif
    HENHMETAFILE result = nullptr;
    if (HDC meta = ::CreateEnhMetaFile(window->GetSafeHdc(), fileName, &frame,
                                       description ? description : kDefaultDescription)) {
        CDC dc;
        dc.Attach(meta);
        // The same drawing as in the window, so the cursor values are recorded too if the mouse
        // was last over the plot.
        Draw(&dc);
        // Detached first, so that dc does not delete a handle that closing has used up. The
        // resulting metafile belongs to the caller.
        result = ::CloseEnhMetaFile(dc.Detach());
    }
    ReleaseDC(window);
    return result;
}

CString CSimpleGraph::MetafileToRtf(HENHMETAFILE hemf, bool withOldFormat) {
    RECTL frame{};
    std::vector<BYTE> bytes;
    if (!ReadEmfPicture(hemf, frame, bytes)) return CString();
    // In percent: the picture is shown at half its natural size.
    const unsigned scale = 50;
    CString rtf = RtfPictureGroup(L"\\*\\shppict", L"\\emfblip", scale, frame, bytes);

    // A second group holds the same picture as a Windows metafile, for readers that do not know
    // the shppict group.
    if (withOldFormat) {
        CDC* window = GetSafeHwnd() ? GetDC() : nullptr;
        HDC ref = window ? window->GetSafeHdc() : nullptr;
        const UINT oldSize = ::GetWinMetaFileBits(hemf, 0, nullptr, MM_ANISOTROPIC, ref);
        // If the conversion yields nothing, the text simply keeps the first group alone.
        if (oldSize) {
            std::vector<BYTE> old(oldSize);
            if (::GetWinMetaFileBits(hemf, oldSize, old.data(), MM_ANISOTROPIC, ref) == oldSize)
                rtf += RtfPictureGroup(L"\\nonshppict", L"\\wmetafile8", scale, frame, old);
        }
        if (window) ReleaseDC(window);
    }
    return rtf;
}

CString CSimpleGraph::CopyAsRtfPicture(bool withOldFormat) {
    HENHMETAFILE hemf = CreateMetafile();
    // The conversion only reads the metafile, so it is deleted here afterwards. Without a window
    // there is none, and the text comes back empty.
    CString rtf = MetafileToRtf(hemf, withOldFormat);
    DeleteEnhMetaFileChecked(hemf);
    return rtf;
}
