/*
 * Draws the device's latest stream scan in the spectral monitor in two steps.
 * ComputeOrvexDADSpectrum derives the point count, ranges and texts from a scan, and
 * DoDataExchange puts them into the range text and the graph. Bind has to come before a refresh,
 * because without a device the refresh returns at once. Plot, lines and band are addressed by
 * index, which rests on the order in which InitGraph adds them.
 */
#include "OrvexDAD_PDADetectorMonitorPanel.h"

#include <algorithm>

#include "CtrlApp.h"
#include "ModuleText.h"
#include "OrvexDADClassIds.h"
#include "OrvexDADCommonDetectorMethod.h"
#include "OrvexDADDevice.h"
#include "OrvexDADRWConfig.h"
#include "OrvexDADStream.h"
#include "OrvexDAD_Detector.h"
#include "OrvexDAD_DetectorMonitorPanel.h"
#include "OrvexDAD_PDADetectorPoolMethod.h"
#include "orvexdad_pda_monitor_ids.h"
#include "orvexdad_scan_ids.h"

namespace {

// The absorbance axis reaches at least this high, and gets this share of its
// span as a margin at both ends.
constexpr double kOrvexDADSpectrumTop = 100.0;
constexpr double kOrvexDADSpectrumMargin = 0.05;
constexpr UINT kOrvexDADAutozeroLabel = 3763;

}  // namespace

OrvexDADSpectrumView ComputeOrvexDADSpectrum(const CStreamScan& scan, bool demo) {
    OrvexDADSpectrumView view;
    const bool measuring = scan.m_nState == kOrvexDADStateMeasuring;
    // The clamp keeps the count within the scan's arrays, since the search for the extremes and
    // the graph calls run over that many values.
    view.count = measuring ? std::clamp(scan.m_nCount, 0, ORVEXDAD_SCAN_POINTS) : 0;
    view.start = scan.m_nStart;
    if (view.count > 0) {
        view.end = view.start + view.count - 1;
        const auto [low, high] = std::minmax_element(scan.m_dValue, scan.m_dValue + view.count);
        view.minimum = *low;
        view.maximum = *high;
        // Values from 0 to 50 give top 100 and margin 5, so the axis runs from -5 to 105. Values
        // from -20 to 300 give margin 16 and an axis from -36 to 316.
        const double top = std::max(view.maximum, kOrvexDADSpectrumTop);
        const double margin = kOrvexDADSpectrumMargin * (top - view.minimum);
        view.yLow = view.minimum - margin;
        view.yHigh = top + margin;
        const CString format = LoadModuleText(IDS_ORVEXDAD_WAVELENGTH, L"") + L" [nm]: %d - %d, " +
                               LoadModuleText(IDS_ORVEXDAD_ABSORBANCE, L"") + L" [mAU]: %.1lf to %.1lf";
        view.rangeText.Format(format.GetString(), view.start, view.end, view.minimum, view.maximum);
    }
    if (measuring)
        view.label.Empty();
    else if (scan.m_nState == 3)
        view.label = LoadModuleText(kOrvexDADAutozeroLabel, L"");
    else
        view.label = LoadModuleText(IDS_ORVEXDAD_PDA_NOT_READY, L"");
    // DEMO fills only an empty label, so the autozero and not-ready texts win over it.
    if (view.label.IsEmpty() && demo) {
        view.label = L"DEMO";
        view.labelShowsData = true;
    }
    return view;
}

// Stores the pointers without taking ownership; device and subdevice must outlive the refreshes
// that use them.
void COrvexDAD_PDADetectorMonitorPanel::Bind(HWND window, CDevice* device, CSubDevice* subDevice) {
    m_hWnd = window;
    m_pDevice = device;
    m_pSubDevice = subDevice;
}

void COrvexDAD_PDADetectorMonitorPanel::InitGraph() {
    m_Graph.Clear();
    m_Graph.AddPlot(L"Spectrum", kPlotColor);
    m_Graph.ShowTitle(false);
    // Line i stands for channel i, the pairing DoDataExchange relies on when it moves the lines.
    for (int i = 0; i < COrvexDADCommonDetectorMethod::CHANNELS; ++i) {
        const wchar_t name[2] = {static_cast<wchar_t>(L'A' + i), 0};
        m_Graph.AddVLine(false, name, COrvexDADCommonDetectorMethod::kDefaultWavelength, kLineColor);
    }
    // Added only when index 0 has no band, so a repeated call does not stack a second one.
    if (!m_Graph.GetBand(0))
        m_Graph.AddBand(COrvexDAD_PDADetectorSpecificMethod::kDefaultStart,
                        COrvexDAD_PDADetectorSpecificMethod::kDefaultEnd, kBandColor);
}

void COrvexDAD_PDADetectorMonitorPanel::DoDataExchange(CDataExchange* pDX) {
    auto* device = dynamic_cast<COrvexDADDevice*>(m_pDevice);
    if (!device) return;
    // A copy: the receive thread may be writing the next line.
    CStreamScan scan;
    device->GetOrvexDADStream().Snapshot(scan);
    const OrvexDADSpectrumView view = ComputeOrvexDADSpectrum(scan, IsDemoMode());
    if (m_hWnd) ::SetDlgItemTextW(m_hWnd, IDC_ORVEXDAD_PDA_RANGE, view.rangeText);
    m_Graph.SetMessage(view.label, view.labelShowsData);
    // An empty graph is set up on its first refresh, because the calls below address plot 0.
    if (m_Graph.GetPlotCount() == 0) InitGraph();
    m_Graph.SetPlotData(0, static_cast<unsigned>(view.count), view.start, 1.0, scan.m_dValue);
    m_Graph.SetPointAttributes(0, static_cast<unsigned>(view.count), scan.m_nFlag);
    // Without points both y bounds are 0, so the graph's range is left alone.
    if (view.count > 0) m_Graph.ExtendRange(view.start, view.end, view.yLow, view.yHigh);
    const auto* rw = dynamic_cast<const COrvexDADRWConfig*>(device->GetRWConfig());
    const long channels = rw ? rw->m_nChannels : 0;
    for (int i = 0; i < COrvexDADCommonDetectorMethod::CHANNELS; ++i) {
        // Channels past the configured count are not looked up and their lines are switched off;
        // without a settings record the count is 0, which switches off every line.
        auto* detector = i < channels
                             ? dynamic_cast<COrvexDAD_Detector*>(device->GetSubDevice(i, ORVEXDAD_CLSID_DETECTOR))
                             : nullptr;
        if (detector)
            m_Graph.SetVLine(static_cast<unsigned>(i), view.count > 0, detector->GetWavelength());
        else
            m_Graph.SetVLine(static_cast<unsigned>(i), false, 0.0);
    }
    if (m_pSubDevice) {
        if (CBasePoolMethod* pool = m_pSubDevice->GetMethod()) {
            // The band follows the subdevice's current method, not the bounds the channel holds.
            // Without a method or a spectral part it stays where it was.
            if (auto* s = dynamic_cast<COrvexDAD_PDADetectorSpecificMethod*>(pool->GetSpecific()))
                m_Graph.SetBand(0, s->m_nWLStart, s->m_nWLEnd);
        }
    }
    m_Graph.Redraw();
    // DDX_Control attaches the graph to its dialog control the first time and leaves an attached
    // one alone. A null pDX skips only this step; the data above is set all the same.
    if (pDX && m_hWnd) DDX_Control(pDX, IDC_ORVEXDAD_PDA_GRAPH, m_Graph);
}

COrvexDAD_PDADetectorMonitorPanel* CreateOrvexDAD_PDADetectorMonitorPanel() {
    // Ownership passes to the caller, as no pointer is kept here.
    return new COrvexDAD_PDADetectorMonitorPanel;
}
