// CTavra_PDADetectorMonitorPanel: what the PDADetector's monitor shows - the
// instrument's latest absorbance spectrum in a graph, with a grey line at
// each Detector channel's wavelength, a pale band over the spectrum's
// wavelengths, a status line with its range and extremes, and a legend that
// says why no spectrum comes (lamp off, not ready, autozero) or that the
// instrument is simulated. The monitor control (COMTavra_PDADetectorMonitor)
// hosts dialog 1102 and hands the panel its window and device.
#pragma once

#include <afxwin.h>

#include "SimpleGraph.h"

class CDataExchange;
class CDevice;
class CTavraDevice;
class CTavraROConfig;

// The smallest and largest of the n values; 0 and 0 for none.
void GetValueRange(long n, const double* values, double* min, double* max);

class CTavra_PDADetectorMonitorPanel {
public:
    CTavra_PDADetectorMonitorPanel() = default;
    CTavra_PDADetectorMonitorPanel(const CTavra_PDADetectorMonitorPanel&) = delete;
    CTavra_PDADetectorMonitorPanel& operator=(const CTavra_PDADetectorMonitorPanel&) = delete;

    void Bind(CDevice* device) { m_pDevice = device; }
    // Builds the graph's content for the connected device: the spectrum
    // plot, one line per Detector channel, the band over the sample range.
    // What an earlier connection built goes first.
    void InitControls();
    // The refresh from the device's record. Without a device the panel
    // keeps what it shows.
    void DoDataExchange(CDataExchange* pDX);

    CTavraDevice* GetTypedDevice() const;
    CTavraROConfig* GetROConfig() const;

    CSimpleGraph m_Graph;

private:
    CDevice* m_pDevice = nullptr;
    // Lines made by InitControls (the device's Detector channels then).
    unsigned m_nLines = 0;
};
