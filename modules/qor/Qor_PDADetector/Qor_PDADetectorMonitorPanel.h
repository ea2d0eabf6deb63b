// CQor_PDADetectorMonitorPanel: what the PDA's monitor shows - the latest
// spectrum of a streaming instrument in a graph over the instrument's
// wavelength range, a pale band over the PDA's scan range, a grey line at
// each of the four channel wavelengths, a summary line with the spectrum's
// range and extremes, and an overlay that says why no spectrum comes (lamp
// off, not ready, autozero, service) or that the instrument is simulated.
// The monitor control (COMQor_PDADetectorMonitor) hosts dialog 1102 and
// hands the panel its device; window thread, while the receive and poll
// threads write the device's record (read through its atomics and the
// stream's snapshot).
#pragma once

#include <afxwin.h>

#include "SimpleGraph.h"

class CDataExchange;
class CDevice;
class CQorDevice;

class CQor_PDADetectorMonitorPanel {
public:
    // The four channel wavelengths' lines.
    static constexpr unsigned kLines = 4;

    CQor_PDADetectorMonitorPanel() = default;
    CQor_PDADetectorMonitorPanel(const CQor_PDADetectorMonitorPanel&) = delete;
    CQor_PDADetectorMonitorPanel& operator=(const CQor_PDADetectorMonitorPanel&) = delete;

    void Bind(CDevice* device) { m_pDevice = device; }
    // The graph's content: the spectrum plot, the four lines, the axes, the
    // instrument's wavelength range and the band over it. What an earlier
    // connection built goes first, so that plot 0 stays the spectrum and
    // line i channel i.
    void InitControls();
    // The refresh from the device. Without a device it is reported and the
    // panel keeps what it shows.
    void DoDataExchange(CDataExchange* pDX);

    CQorDevice* GetTypedDevice() const;

    CSimpleGraph m_Graph;

private:
    CDevice* m_pDevice = nullptr;
};
