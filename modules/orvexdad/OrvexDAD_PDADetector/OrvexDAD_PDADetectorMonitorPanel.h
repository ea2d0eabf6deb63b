// What the OrvexDAD spectral monitor (dialog 1101) shows: the spectrum of the
// last streamed line with its wavelength and absorbance span, the channel
// wavelengths as vertical lines, the recorded slice as a band, and a label
// while the instrument does not measure. ComputeOrvexDADSpectrum derives the
// texts and ranges from a copy of the stream scan, so they can be checked
// without a window; COrvexDAD_PDADetectorMonitorPanel owns the graph and
// writes the view into it on every refresh. The monitor control (made by
// the module's COM layer) hosts the dialog. Window thread of the monitor.
#pragma once

#include <afxwin.h>

#include "OrvexDADScanDlg.h"

class CDevice;
class CSubDevice;
class CStreamScan;

struct OrvexDADSpectrumView {
    int count = 0;                        // points shown: the scan's count while measuring, else 0
    int start = 0;                        // nm of the first point
    int end = 0;                          // nm of the last point
    double minimum = 0.0, maximum = 0.0;  // of the shown values, mAU
    double yLow = 0.0, yHigh = 0.0;       // the y range the graph widens to
    CString rangeText;                    // empty without points
    CString label;                        // the graph's label
    bool labelShowsData = false;          // the demo label keeps the data visible
};

// `demo`: the module runs without an instrument (an empty label reads "DEMO").
OrvexDADSpectrumView ComputeOrvexDADSpectrum(const CStreamScan& scan, bool demo);

class COrvexDAD_PDADetectorMonitorPanel {
public:
    static constexpr COLORREF kPlotColor = 0xC00000;
    static constexpr COLORREF kLineColor = RGB(0, 128, 0);
    static constexpr COLORREF kBandColor = RGB(230, 230, 255);

    COrvexDAD_PDADetectorMonitorPanel() = default;
    COrvexDAD_PDADetectorMonitorPanel(const COrvexDAD_PDADetectorMonitorPanel&) = delete;
    COrvexDAD_PDADetectorMonitorPanel& operator=(const COrvexDAD_PDADetectorMonitorPanel&) = delete;

    void Bind(HWND window, CDevice* device, CSubDevice* subDevice);
    // Once, before the first refresh: the plot, a line per channel A-D and the band.
    void InitGraph();
    // The refresh: the view of the device's stream into the range text and
    // the graph, which is bound to its control. Without an OrvexDAD device
    // the panel stays as it was.
    void DoDataExchange(CDataExchange* pDX);
    COrvexDADGraph& GetGraph() { return m_Graph; }

private:
    HWND m_hWnd = nullptr;
    CDevice* m_pDevice = nullptr;
    CSubDevice* m_pSubDevice = nullptr;
    COrvexDADGraph m_Graph;
};

// Creates the spectral monitor's panel for the monitor control.
COrvexDAD_PDADetectorMonitorPanel* CreateOrvexDAD_PDADetectorMonitorPanel();
