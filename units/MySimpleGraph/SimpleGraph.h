// A small x/y chart window: named coloured curves over a numeric range,
// ticks at rounded steps, axis titles, a legend, vertical marker lines,
// shaded x bands, a centred overlay message and a read-out of the value
// under the mouse. Painted through one off-screen bitmap, exported as an
// enhanced metafile or as an RTF picture fragment.
//
// Its window class "MFCSimpleGraph" is registered per module instance, so a
// dialog template can hold the graph as a custom control of that class.
// None of the setters repaints: the owner calls Redraw when done.
//
// The names the modules use for the same operations are all here:
// FitRange = FitRangeToPlots, SetLegendText = SetMessage,
// ExportEnhMetaFile = CreateMetafile. The Qor build (KVO_GRAPH_VARIANT_QOR)
// describes its metafiles with the application name alone.
#pragma once

#include <afxwin.h>

#include <vector>

#include "GraphBand.h"
#include "GraphFont.h"
#include "GraphPlot.h"
#include "GraphScale.h"
#include "GraphVLine.h"

#define SIMPLEGRAPH_CLASSNAME L"MFCSimpleGraph"

// One tick of an axis as the layout measured it.
struct GraphTick {
    double value;
    CString text;
    RotatedExtent extent;
};

class CSimpleGraph : public CWnd {
    DECLARE_DYNCREATE(CSimpleGraph)
public:
    CSimpleGraph();
    ~CSimpleGraph() override;

    static BOOL RegisterWindowClass();
    BOOL Create(const RECT& rect, CWnd* pParentWnd, UINT nID, DWORD dwStyle = WS_CHILD | WS_VISIBLE);
    void Redraw();

    // ---- appearance ----
    void ShowLegend(bool bShow) { m_bShowLegend = bShow; }
    bool IsLegendShown() const { return m_bShowLegend; }
    // A title above the plot, "Simple Graph" unless set; shown by default.
    void ShowTitle(bool bShow);
    bool IsTitleShown() const { return m_bShowTitle; }
    void SetTitle(LPCTSTR text);
    void SetXAxisTitle(LPCTSTR text, const CGraphFont& font);
    void SetXAxisTitleText(LPCTSTR text);
    void SetXAxisTitleFont(const CGraphFont& font);
    void SetYAxisTitle(LPCTSTR text, const CGraphFont& font);
    void SetYAxisTitleText(LPCTSTR text);
    void SetYAxisTitleFont(const CGraphFont& font);
    // printf format receiving the x and the y value as two doubles.
    void SetCursorFormat(LPCTSTR format);
    void SetDoubleBuffered(bool on) { m_bDoubleBuffered = on; }

    // The overlay message, centred in the plot area; with `showData` clear
    // it hides the bands, plots and lines. An empty text removes it.
    void SetMessage(LPCTSTR text);
    void SetMessage(LPCTSTR text, bool showData);
    void SetMessage(LPCTSTR text, bool showData, int charHeight);
    void SetLegendText(LPCTSTR text) { SetMessage(text); }
    void SetLegendText(LPCTSTR text, int showData) { SetMessage(text, showData != 0); }
    void SetLegendText(LPCTSTR text, int showData, int charHeight) { SetMessage(text, showData != 0, charHeight); }
    const CString& GetMessageText() const { return m_strMessage; }

    // ---- range ----
    void SetRange(double xMin, double xMax, double yMin, double yMax);
    void GetRange(double& xMin, double& xMax, double& yMin, double& yMax) const;
    // Widens by factor x width on both sides (a negative factor narrows).
    void ZoomRange(double xFactor, double yFactor);
    void ResetRange();
    void FitRangeToPlots();
    void FitRange() { FitRangeToPlots(); }
    // Grows the range to include the bounds and never narrows it; a graph
    // whose range was never set takes the bounds as they are.
    void ExtendRange(double xMin, double xMax, double yMin, double yMax);

    // ---- plots ----
    bool AddPlot(LPCTSTR name, COLORREF color);
    bool AddPlot(LPCTSTR name, unsigned n, const double* x, const double* y, COLORREF color);
    GraphPlot* GetPlot(unsigned index);
    unsigned GetPlotCount() const { return static_cast<unsigned>(m_Plots.size()); }
    bool RemovePlots(unsigned first, unsigned count);
    bool SetPlotXY(unsigned index, unsigned n, const double* x, const double* y);
    bool SetPlotXY(unsigned index, const std::vector<double>& x, const std::vector<double>& y);
    bool SetPlotData(unsigned index, unsigned n, double xStart, double xStep, const double* y);
    bool SetPointAttributes(unsigned index, unsigned n, const int* flags);
    bool SetPointAttributes(unsigned index, const std::vector<int>& flags);

    // ---- vertical lines and bands ----
    bool AddVLine(bool visible, LPCTSTR name, double position, COLORREF color);
    GraphVLine* GetVLine(unsigned index);
    bool SetVLine(unsigned index, bool visible, double position);
    bool SetVLine(unsigned index, bool visible, double position, LPCTSTR name, COLORREF color);
    bool RemoveVLines(unsigned first, unsigned count);
    bool AddBand(double from, double to, COLORREF color);
    GraphBand* GetBand(unsigned index);
    bool SetBand(unsigned index, double from, double to);
    bool SetBand(unsigned index, double from, double to, COLORREF color);
    bool RemoveBands(unsigned first, unsigned count);
    // Removes plots and lines and the message; bands stay.
    void Clear();

    // ---- drawing and export ----
    virtual void Draw(CDC* pDC);
    bool PixelToValue(int px, int py, double& x, double& y) const;
    // The caller owns the handle (DeleteEnhMetaFileChecked).
    HENHMETAFILE CreateMetafile(LPCTSTR fileName = nullptr, LPCTSTR description = nullptr);
    HENHMETAFILE ExportEnhMetaFile(LPCTSTR fileName = nullptr, LPCTSTR description = nullptr) {
        return CreateMetafile(fileName, description);
    }
    static bool DeleteEnhMetaFileChecked(HENHMETAFILE hemf) { return hemf && ::DeleteEnhMetaFile(hemf); }
    CString MetafileToRtf(HENHMETAFILE hemf, bool withOldFormat);
    // The graph as it looks now, as an RTF picture fragment.
    CString CopyAsRtfPicture(bool withOldFormat = false);

    // ---- layout (what the last drawing computed) ----
    void RecalcLayout(CDC* pDC);
    bool IsLayoutDirty() const { return m_bLayoutDirty; }
    const CRect& GetPlotArea() const { return m_rcPlot; }
    const std::vector<GraphTick>& GetXTicks() const { return m_XTicks; }
    const std::vector<GraphTick>& GetYTicks() const { return m_YTicks; }
    const CRect& GetLegendRect() const { return m_rcLegend; }

protected:
    // The one curve's drawing; a module may draw its points its own way.
    virtual void DrawPlot(CDC* pDC, const GraphPlot& plot, const GraphMapping& map);
    void DrawCursorReadout(CDC* pDC);

    void PreSubclassWindow() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnPaint();
    void OnMouseMove(UINT nFlags, CPoint point);
    BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    void SetDefaults();
    void ApplyEmptyRangeRule();
    bool RangeDrawable() const;
    GraphMapping Mapping() const;
    template <typename T>
    static bool RemoveRange(std::vector<T>& items, unsigned first, unsigned count);

    bool m_bDoubleBuffered = true;
    bool m_bLayoutDirty = true;
    COLORREF m_crBackground = RGB(255, 255, 255);

    bool m_bShowTitle = true;
    CString m_strTitle;
    CGraphFont m_TitleFont;
    CRect m_rcTitle;

    bool m_bShowLegend = true;
    CGraphFont m_LegendFont;
    std::vector<RotatedExtent> m_LegendExtents;
    CRect m_rcLegend;

    CString m_strXTitle, m_strYTitle;
    CGraphFont m_XTitleFont, m_YTitleFont;
    CRect m_rcXTitle, m_rcYTitle;
    CPoint m_ptXTitle, m_ptYTitle;

    bool m_bShowXTicks = true, m_bShowYTicks = true;
    CGraphFont m_TickFont;
    std::vector<GraphTick> m_XTicks, m_YTicks;
    CRect m_rcXLabels, m_rcYLabels;

    double m_dXMin = 0.0, m_dXMax = 0.0, m_dYMin = 0.0, m_dYMax = 0.0;
    bool m_bRangeSet = false;
    CRect m_rcPlot;

    CString m_strMessage;
    COLORREF m_crMessage = RGB(192, 192, 192);
    int m_nMessageHeight = -21;
    bool m_bMessageShowsData = false;

    std::vector<GraphPlot> m_Plots;
    std::vector<GraphVLine> m_VLines;
    std::vector<GraphBand> m_Bands;

    CString m_strCursorFormat;
    CPoint m_ptMouse;
};
