/*
 * Shows the three inputs as lamps with their names, and the collector's status, and in demo mode
 * lets clicks on the lamps stand in for the box. Bind supplies the window and objects the other
 * methods work on. DoDataExchange copies the device's state to the controls; a click runs the
 * other way, through OnCommand and OnInputClicked into the device's debounced bits.
 */
#include "NerioMonitorPanel.h"

#include "CtrlApp.h"
#include "NerioDevice.h"
#include "Nerio_FRC.h"
#include "kvobase.h"
#include "nerio_shell_ids.h"

void CNerioMonitorPanel::Bind(HWND window, CDevice* device, CSubDevice* subDevice) {
    m_hWnd = window;
    m_pDevice = device;
    m_pSubDevice = subDevice;
}

// A bound device is preferred; without one, the subdevice's device serves. Null if neither leads
// to a CNerioDevice.
CNerioDevice* CNerioMonitorPanel::GetNerioDevice() const {
    CDevice* device = m_pDevice ? m_pDevice : (m_pSubDevice ? m_pSubDevice->GetDevice() : nullptr);
    return dynamic_cast<CNerioDevice*>(device);
}

void CNerioMonitorPanel::InitControls() {
    const bool demo = IsDemoMode();
    for (CDigInOutButton& input : m_Inputs) input.SetClickable(demo);
    if (HWND hidden = ::GetDlgItem(m_hWnd, IDC_NERIO_MON_HIDDEN)) ::ShowWindow(hidden, SW_HIDE);
}

void CNerioMonitorPanel::DoDataExchange(CDataExchange* pDX) {
    if (!pDX) return;
    if (!m_hWnd && pDX->m_pDlgWnd) m_hWnd = pDX->m_pDlgWnd->GetSafeHwnd();
    // The controls are attached before the device is looked up, so they are attached even without
    // one. The input identifiers must be consecutive.
    for (int i = 0; i < kInputs; ++i) DDX_Control(pDX, IDC_NERIO_MON_INPUT1 + i, m_Inputs[i]);
    CNerioDevice* device = GetNerioDevice();
    if (!device) return;
    // Taken once, so that all three lamps show the same moment.
    const long filtered = device->GetFilteredSignals();
    for (int i = 0; i < kInputs; ++i) {
        // A low input is an active one; a lamp is redrawn only when that changed.
        m_Inputs[i].ShowState((filtered & (1L << i)) == 0);
        CString name;
        // On failure the name stays empty and the item is blanked.
        device->GetInputName(i, name);
        SetMonitorItemText(m_hWnd, IDC_NERIO_MON_INPUT_NAME1 + i, name);
    }
    CString status;
    if (auto* collector = dynamic_cast<CNerio_FRC*>(m_pSubDevice)) collector->GetStatusText(status);
    SetMonitorItemText(m_hWnd, IDC_NERIO_MON_STATUS, status.IsEmpty() ? CString(L"---") : status);
}

bool CNerioMonitorPanel::OnCommand(UINT id, UINT code) {
    // The range test comes first because the subtraction below is unsigned. An identifier two
    // above the first gives index 2; three above is not handled here.
    if (code != BN_CLICKED || id < IDC_NERIO_MON_INPUT1 || id >= IDC_NERIO_MON_INPUT1 + kInputs) return false;
    OnInputClicked(static_cast<int>(id - IDC_NERIO_MON_INPUT1));
    return true;
}

void CNerioMonitorPanel::OnInputClicked(int index) {
    if (index < 0 || index >= kInputs || !IsDemoMode()) return;
    CNerioDevice* device = GetNerioDevice();
    if (!device) return KvoAssertFailed(kSource, __LINE__, L"pD!=0");
    // Inputs 2 and 3 drive the collector.
    if (index > 0 && !dynamic_cast<CNerio_FRC*>(m_pSubDevice)) return KvoAssertFailed(kSource, __LINE__, L"pSD!=0");
    const long bit = 1L << index;
    // For index 2 the bit is 4: if the input was off, the toggle sets it, the voltage goes high,
    // and during a run the dispatch ends the fraction.
    const long filtered = device->ToggleFilteredSignals(bit);
    if (index == 2) device->SetInput3Voltage((filtered & bit) ? kDemoHighVoltage : kDemoLowVoltage);
    // The same reactions as a box's edge: the station's notification, and
    // during a run the recycle interval or the fraction.
    device->DispatchInputEdges(bit, filtered);
}
