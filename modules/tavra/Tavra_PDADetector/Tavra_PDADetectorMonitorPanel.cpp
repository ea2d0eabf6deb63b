/*
 * Draws the device's latest spectrum record into the monitor graph. InitControls has to come
 * first: it lays out plot 0, band 0 and the channel lines, which each DoDataExchange then updates
 * by index from a copy of the record. m_nLines links the two, as it counts the lines really made
 * and bounds those that are moved. A point count of 0 stands for no spectrum throughout the
 * refresh.
 */
#include "Tavra_PDADetectorMonitorPanel.h"

#include <algorithm>
#include <vector>

#include "CtrlApp.h"
#include "TavraAllData.h"
#include "TavraClassIds.h"
#include "TavraDevice.h"
#include "TavraROConfig.h"
#include "TavraTexts.h"
#include "kvobase.h"
#include "monitor_ids.h"

namespace {

constexpr COLORREF kSpectrumColour = RGB(0, 0, 192);
constexpr COLORREF kLineColour = RGB(192, 192, 192);
constexpr COLORREF kBandColour = RGB(255, 255, 192);

}  // namespace

// Either output may be null. The search starts from the first value and not from 0, so that 5, 7,
// 6 gives 5 and 7 instead of 0 and 7.
void GetValueRange(long n, const double* values, double* min, double* max) {
    double low = 0.0;
    double high = 0.0;
    if (n > 0 && values) {
        low = high = values[0];
        for (long i = 1; i < n; ++i) {
            low = std::min(low, values[i]);
            high = std::max(high, values[i]);
        }
    }
    if (min) *min = low;
    if (max) *max = high;
}

CTavraDevice* CTavra_PDADetectorMonitorPanel::GetTypedDevice() const {
    return dynamic_cast<CTavraDevice*>(m_pDevice);
}

CTavraROConfig* CTavra_PDADetectorMonitorPanel::GetROConfig() const {
    CTavraDevice* device = GetTypedDevice();
    return device ? device->GetROConfig() : nullptr;
}

void CTavra_PDADetectorMonitorPanel::InitControls() {
    // A monitor connected again starts from an empty graph, so that plot 0
    // stays the spectrum and line i stays channel i.
    m_Graph.RemovePlots(0, m_Graph.GetPlotCount());
    // m_nLines still holds the count of the earlier build here, so it may be reset only after this
    // removal.
    m_Graph.RemoveVLines(0, m_nLines);
    m_Graph.RemoveBands(0, 1);
    m_nLines = 0;

    m_Graph.AddPlot(L"Abs scan", kSpectrumColour);
    m_Graph.SetXAxisTitleText(LoadModuleString(IDS_TAVRA_MON_WAVELENGTH_AXIS));
    m_Graph.SetYAxisTitleText(LoadModuleString(IDS_TAVRA_MON_ABSORBANCE_AXIS));
    m_Graph.SetCursorFormat(L"%.0lf nm; %.1lf mAU");
    m_Graph.ShowTitle(false);

    CTavraDevice* device = GetTypedDevice();
    if (!device) return;
    const long channels = std::min<long>(device->ChannelCount(TAVRA_CLSID_DETECTOR), TAVRA_DETECTOR_CHANNELS);
    // Only lines that AddVLine reports as made are counted, so that the refresh does not address
    // one that is absent.
    for (long i = 0; i < channels; ++i)
        if (m_Graph.AddVLine(false, L"wl-line", 0.0, kLineColour)) ++m_nLines;
    DWORD low = 0;
    DWORD high = 0;
    {
        // The lock covers just the reading of the range and is released before the graph is
        // changed. Without a configuration the graph is left with its plot and lines but no band.
        CSingleLock lock(device->GetLock(), TRUE);
        CTavraROConfig* ro = device->GetROConfig();
        if (!ro) return;
        ro->GetSampleWLRange(low, high);
    }
    m_Graph.ExtendRange(low, high, -0.1, 0.1);
    m_Graph.AddBand(low, high, kBandColour);
}

void CTavra_PDADetectorMonitorPanel::DoDataExchange(CDataExchange* pDX) {
    if (!pDX) return;
    CTavraDevice* device = GetTypedDevice();
    if (!device) {
        KvoAssertFailed(L"Tavra_PDADetector\\COMTavra_PDADetectorMonitor", __LINE__, L"pD");
        return;
    }
    // A copy: the receive thread writes the next spectrum meanwhile.
    const TAVRA_ALL_DATA all = device->GetAllData();
    // With no status, n becomes 0: the plot gets no points, the status text stays empty, and the
    // range and band are left as they were.
    const bool shown = all.SpectrumStatus > 0;
    // The instrument's point count is outside input: never past the arrays.
    const long n = shown ? std::clamp<long>(all.PointCount, 0, TAVRA_MAX_SPECTRUM_POINTS) : 0;
    const BYTE deviceState = all.StatusHeader[TAVRA_SH_STATE];

    double x0 = 0.0;
    double x1 = 0.0;
    double ymin = 0.0;
    double ymax = 0.0;
    if (n > 0) {
        x0 = all.Wavelength[0];
        x1 = all.Wavelength[n - 1];
        GetValueRange(n, all.SpectrumValue, &ymin, &ymax);
    }

    CString status;
    if (n > 0) status.Format(LoadModuleString(IDS_TAVRA_MON_SPECTRUM_STATUS), x0, x1, ymin, ymax);
    DDX_Text(pDX, IDC_TAVRA_MON_SPECTRUM_STATUS, status);

    CString label;
    // The first case that applies gives the legend: autozero, then not ready, worded by whether a
    // spectrum is present. DEMO appears only when neither has set a text.
    if (IsStateAutozero(deviceState))
        label = LoadModuleString(IDS_TAVRA_MON_AUTOZERO);
    else if (!IsStateReady(deviceState))
        label = LoadModuleString(shown ? IDS_TAVRA_MON_LAMP_NOT_READY : IDS_TAVRA_MON_LAMP_OFF);
    if (label.IsEmpty() && IsDemoMode())
        m_Graph.SetLegendText(L"DEMO", 1);
    else
        m_Graph.SetLegendText(label, 0);

    // The points at their own wavelengths (the instrument sends 1 nm steps;
    // this holds for any other step too), each with its error code.
    m_Graph.SetPlotXY(0, static_cast<unsigned>(n), all.Wavelength, all.SpectrumValue);
    // Copies exactly n codes, so that attribute i belongs to plotted point i; n was held to the
    // array size above.
    std::vector<int> attributes(all.SpectrumPointError, all.SpectrumPointError + n);
    m_Graph.SetPointAttributes(0, attributes);

    if (n > 0) {
        // The top is at least 100, so that a weak spectrum does not get a scale of its own small
        // height. With ymin 0 and ymax 20, top is 100, the margin 5 and the range passed on -5 to
        // 105.
        const double top = std::max(ymax, 100.0);
        const double margin = (top - ymin) * 0.05;
        m_Graph.ExtendRange(x0, x1, ymin - margin, top + margin);
        m_Graph.SetBand(0, x0, x1);
    }
    // InitControls already limits m_nLines to the channel count; the second bound keeps the index
    // into DetectorWL in range by itself.
    for (unsigned i = 0; i < m_nLines && i < static_cast<unsigned>(TAVRA_DETECTOR_CHANNELS); ++i)
        m_Graph.SetVLine(i, n > 0, static_cast<double>(all.DetectorWL[i]));

    DDX_Control(pDX, IDC_TAVRA_MON_SPECTRUM_GRAPH, m_Graph);
    m_Graph.Redraw();
}
