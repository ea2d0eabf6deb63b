// COMHeliq_ThermostatMonitor: the thermostat's monitor control, the family-B
// monitor template on dialog 1101. The panel's read-outs and buttons (the
// control state, temperatures, inputs and output, decoding and the reports)
// are CHeliqMonitorPanel's, a member of the control, so the control owns
// them in the panel's order; the control hands the panel the window and the
// connected thermostat and routes the buttons' clicks to it before the
// monitor base sees them. Window thread.
#pragma once

#include "COMBaseMonitor.h"
#include "HeliqModuleName.h"
#include "HeliqMonitorPanel.h"
#include "KvoVakuHeliq_h.h"
#include "heliq_monitor_ids.h"

class ATL_NO_VTABLE COMHeliq_ThermostatMonitor
    : public COMBaseMonitor<COMHeliq_ThermostatMonitor, &LIBID_LibVakuHeliq, &CLSID_CclsHeliq_ThermostatMonitor,
                            &CLSID_CclsHeliq_Thermostat, kszInternalName, 122> {
public:
    enum { IDD = IDD_HELIQ_THERMOSTAT_MONITOR };
    DECLARE_NO_REGISTRY()

    // The panel's window goes before the wrappers of its child windows.
    ~COMHeliq_ThermostatMonitor() override { DestroyPanel(); }

    UINT GetDialogID() override { return IDD; }

    void InitControls() override {
        Bind();
        m_Panel.InitControls();
    }
    void DoDataExchange(CDataExchange* pDX) override {
        Bind();
        m_Panel.DoDataExchange(pDX);
    }

    // The panel's buttons first; everything else is the base's.
    bool OnPanelClick(UINT id) override {
        Bind();
        return m_Panel.OnCommand(id, BN_CLICKED);
    }

    CHeliqMonitorPanel m_Panel;

private:
    void Bind() { m_Panel.Bind(m_hWnd, LiveDevice(), m_pSubDevice); }
};
