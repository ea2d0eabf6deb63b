#include "Qor_PDADetectorMonitorPanel.h"

#include <algorithm>

#include "CtrlApp.h"
#include "ModuleText.h"
#include "QorDevice.h"
#include "QorROConfig.h"
#include "QorTexts.h"
#include "kvo/base/assert.h"
#include "qor_pda_monitor_ids.h"
#include "qor_subdevices.h"
#include "qor_texts.h"

namespace {

constexpr COLORREF kQorSpectrumColour = 0xC00000;  // blue 0xC0
constexpr COLORREF kQorLineColour = 0xC0C0C0;
constexpr COLORREF kQorBandColour = 0xC0FFFF;      // light yellow
// The y range reaches at least this far (mAU), with this share of the span
// as a margin on both sides.
constexpr double kQorSpectrumTop = 100.0;
constexpr double kQorSpectrumMargin = 0.05;

// Why no spectrum is drawn; empty while the instrument measures.
CString QorPdaStatusText(int state) {
    if (IsMeasuringState(state)) return CString();
    if (state == QOR_STATE_AUTOZERO) return LoadModuleText(IDS_QOR_PDA_AUTOZERO, L"");
    // Every state at or below idle counts as lamp off, not idle alone; the measuring states and
    // autozero have been answered before this comparison.
    if (state <= QOR_STATE_IDLE) return LoadModuleText(IDS_QOR_LAMP_IS_OFF, L"");
    if (state == QOR_STATE_FACTORY_CAL) return LoadModuleText(IDS_QOR_LAMP_SERVICE, L"");
    return LoadModuleText(IDS_QOR_PDA_LAMP_NOT_READY, L"");
}

}  // namespace

CQorDevice* CQor_PDADetectorMonitorPanel::GetTypedDevice() const { return dynamic_cast<CQorDevice*>(m_pDevice); }

void CQor_PDADetectorMonitorPanel::InitControls() {
    m_Graph.Clear();
    while (m_Graph.GetBand(0)) m_Graph.RemoveBands(0, 1);

    m_Graph.AddPlot(L"Abs scan", kQorSpectrumColour);
    for (unsigned i = 0; i < kLines; ++i) m_Graph.AddVLine(false, L"wl-line", 0.0, kQorLineColour);
    m_Graph.SetXAxisTitleText(LoadModuleText(IDS_QOR_PDA_WAVELENGTH_AXIS, L""));
    m_Graph.SetYAxisTitleText(LoadModuleText(IDS_QOR_PDA_ABSORBANCE_AXIS, L""));
    m_Graph.SetCursorFormat(L"%.0lf nm; %.1lf mAU");
    m_Graph.ShowLegend(false);

    CQorDevice* device = GetTypedDevice();
    if (!device) return;
    long low = 0;
    long high = 0;
    {
        // The lock covers only the copying of the two limits; the graph is changed after it is
        // released.
        CSingleLock lock(device->GetLock(), TRUE);
        const CQorROConfig* ro = device->GetROConfig();
        if (!ro) return;
        low = ro->m_nWLMin;
        high = ro->m_nWLMax;
    }
    m_Graph.SetRange(low, high, -0.1, 0.1);
    // The band spans the whole instrument range until a refresh with a spectrum sets it to the
    // PDA's scan range.
    m_Graph.AddBand(low, high, kQorBandColour);
}

void CQor_PDADetectorMonitorPanel::DoDataExchange(CDataExchange* pDX) {
    if (!pDX) return;
    CQorDevice* device = GetTypedDevice();
    if (!device) {
        KvoAssertFailed(L"COMQor_PDADetectorMonitor", __LINE__, L"pD");
        return;
    }
    CQorDeviceRecord& record = device->GetQorRecord();
    const int state = record.m_nState.load();
    // A copy: the receive thread may be writing the next spectrum.
    const QorStreamSnapshot snapshot = record.m_Stream.GetSnapshot();
    // The stream holds one value per nm from its first wavelength.
    const double step = 1.0;
    // Outside the streaming states n is 0 even if the snapshot still holds an earlier spectrum:
    // the plot and the summary become empty and the lines are hidden, while the axis range and the
    // band stay as they were.
    const unsigned n = IsStreamingState(state) ? static_cast<unsigned>(snapshot.Smoothed.size()) : 0;

    double x0 = 0.0, x1 = 0.0, ymin = 0.0, ymax = 0.0;
    CString summary;
    if (n > 0) {
        x0 = snapshot.FirstWavelength;
        // n points span n - 1 steps: 201 values from 190 nm end at 390 nm.
        x1 = x0 + step * (n - 1);
        const auto [low, high] = std::minmax_element(snapshot.Smoothed.begin(), snapshot.Smoothed.end());
        ymin = *low;
        ymax = *high;
        summary.Format(LoadModuleText(IDS_QOR_PDA_SUMMARY, L"").GetString(), x0, x1, ymin, ymax);
    }
    DDX_Text(pDX, IDC_QOR_PDA_SUMMARY, summary);

    const CString status = QorPdaStatusText(state);
    // A status text takes precedence, so the demo mark shows only while the simulated instrument
    // measures.
    if (status.IsEmpty() && IsDemoMode())
        m_Graph.SetLegendText(L"DEMO", 1);
    else
        m_Graph.SetLegendText(status, 0);

    m_Graph.SetPlotData(0, n, x0, step, n > 0 ? snapshot.Smoothed.data() : nullptr);
    if (n > 0) m_Graph.SetPointAttributes(0, snapshot.PointStatus);
    if (n > 0) {
        const double top = std::max(ymax, kQorSpectrumTop);
        // A spectrum from -10 to 40 mAU has its top raised to 100, which gives a margin of 0.05 *
        // 110 = 5.5 and an axis from -15.5 to 105.5.
        const double margin = kQorSpectrumMargin * (top - ymin);
        m_Graph.SetRange(x0, x1, ymin - margin, top + margin);
        m_Graph.SetBand(0, snapshot.Settings.PdaFirst, snapshot.Settings.PdaLast);
    }
    for (unsigned i = 0; i < kLines; ++i) m_Graph.SetVLine(i, n > 0, snapshot.Settings.Wavelength[i]);

    DDX_Control(pDX, IDC_QOR_PDA_GRAPH, m_Graph);
    m_Graph.Redraw();
}
