/*
 * Turns one copy of the device's input state into the texts and indicator levels of the monitor
 * dialog. Bind must supply the device before DoDataExchange, which builds a plain view first and
 * then writes it to the controls.
 */
#include "RiloHIDMonitorPanel.h"

#include "RiloHIDDevice.h"
#include "rilohid_window_ids.h"

namespace {
constexpr UINT kIndicatorIds[3] = {IDC_RILOHID_MON_IN1, IDC_RILOHID_MON_IN2, IDC_RILOHID_MON_IN3};
constexpr UINT kNameIds[3] = {IDC_RILOHID_MON_NAME1, IDC_RILOHID_MON_NAME2, IDC_RILOHID_MON_NAME3};
}  // namespace

RiloHIDMonitorView MakeRiloHIDMonitorView(const HIDInputState& state, const CString (&names)[3]) {
    RiloHIDMonitorView view;
    for (int i = 0; i < 3; ++i) {
        view.Names[i] = names[i];
        // The shift binds tighter than the mask, so bit i belongs to input i + 1: filteredSignals
        // 5 (binary 101) shows inputs 1 and 3 on and input 2 off.
        view.Levels[i] = (state.filteredSignals >> i & 1) != 0;
    }
    view.Voltage.Format(L"%.0f mV", state.input3Voltage);
    return view;
}

void CRiloHIDMonitorPanel::Bind(HWND window, CDevice* device, CSubDevice* subDevice) {
    m_hWnd = window;
    m_pDevice = device;
    m_pSubDevice = subDevice;
}

void CRiloHIDMonitorPanel::InitControls() {
    for (CDigInOutButton& indicator : m_Inputs) indicator.SetAltIcons(false);
}

void CRiloHIDMonitorPanel::DoDataExchange(CDataExchange* pDX) {
    if (!pDX) return;
    // Binding comes before the device check, so the indicators are attached even when there is no
    // RiloHID device.
    for (int i = 0; i < 3; ++i) DDX_Control(pDX, kIndicatorIds[i], m_Inputs[i]);
    auto* device = dynamic_cast<CRiloHIDDevice*>(m_pDevice);
    if (!device) return;
    CString names[3];
    for (int i = 0; i < 3; ++i) device->GetInputName(i, names[i]);
    const RiloHIDMonitorView view = MakeRiloHIDMonitorView(device->GetInputState(), names);
    CWnd* dialog = pDX->m_pDlgWnd;
    for (int i = 0; i < 3; ++i) {
        m_Inputs[i].ShowState(view.Levels[i]);
        if (dialog) dialog->SetDlgItemText(kNameIds[i], view.Names[i]);
    }
    if (dialog) dialog->SetDlgItemText(IDC_RILOHID_MON_VOLTAGE, view.Voltage);
}
