// The OrvexDAD graphs and the intensity scan dialog.
//
// COrvexDADGraph is the framework graph with this module's plot drawing:
// the curve as the framework draws it, and a small white circle on each
// flagged point whose outline tells the flag (1 black, 2 green, 3 red), so
// that over- and under-range points stand out. The pixel mapping and the
// markers are pure functions, so they can be checked without a device
// context. Both monitors and the scan dialog draw with it.
//
// CScanDialog (template 610, no parent) shows one scan the channel monitor
// read, modally; the scan is the monitor's and is copied into the graph.
// Window thread.
#pragma once

#include <afxwin.h>

#include <vector>

#include "SimpleGraph.h"

struct CScanData;

// Where a plot point lands in the plot area: its column, and the row of the
// curve (one above the area's bottom for y at the range's minimum).
POINT OrvexDADPlotPixel(const GraphMapping& map, double x, double y);

// One flagged point's marker: the circle's bounding box (the point +-2 in
// both directions), its outline colour, and whether the drawing makes a new
// pen for it (the previous marker had another flag).
struct OrvexDADMarker {
    RECT box;
    COLORREF color;
    bool newPen;
};
// The outline of a flag's marker by its two low bits (0 gives the plot
// colour of the framework's markers but is never drawn).
COLORREF OrvexDADMarkerColor(int flag);
// The markers of a plot's first min(points, flags) points whose flag is set.
std::vector<OrvexDADMarker> PlanOrvexDADMarkers(const GraphMapping& map, const GraphPlot& plot);

class COrvexDADGraph : public CSimpleGraph {
protected:
    void DrawPlot(CDC* pDC, const GraphPlot& plot, const GraphMapping& map) override;
};

class CScanDialog : public CDialog {
public:
    static constexpr COLORREF kScanColor = 0xC00000;

    CScanDialog();
    ~CScanDialog() override;

    // Makes the graph show `scan`: one plot "Scan", the axis titles, the
    // cursor format, and a range of at least 200..800 nm and -0.1..0.1 %
    // that grows to hold the data and 0..120 %. A scan whose three arrays
    // differ in length shows no points (they would not belong together).
    void SetScan(const CScanData* scan);
    COrvexDADGraph& GetGraph() { return m_Graph; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    COrvexDADGraph m_Graph;
};
