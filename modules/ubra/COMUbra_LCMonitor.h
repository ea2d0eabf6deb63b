// COMUbra_LCMonitor: the pump's monitor control, the family-B monitor
// template on dialog 1200. The panel's read-outs (state, flow, pressure,
// digital input) and its Stop, Purge and Resume Idle buttons are
// CUbraMonitorPanel's, a member of the control, so the control owns them in
// the panel's order; the control hands the panel the window and the
// connected pump and routes the buttons' clicks to it before the monitor
// base sees them. Window thread.
#pragma once

#include "COMBaseMonitor.h"
#include "KvoVakuUbra_h.h"
#include "UbraModuleName.h"
#include "UbraMonitorPanel.h"

class ATL_NO_VTABLE COMUbra_LCMonitor
    : public COMBaseMonitor<COMUbra_LCMonitor, &LIBID_LibVakuUbra, &CLSID_CclsUbra_LCMonitor, &CLSID_CclsUbra_LC,
                            kszInternalName, 122> {
public:
    // The pump's monitor template.
    enum { IDD = 1200 };
    DECLARE_NO_REGISTRY()

    // The panel's window goes before the wrappers of its child windows.
    ~COMUbra_LCMonitor() override { DestroyPanel(); }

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

    CUbraMonitorPanel m_Panel;

private:
    void Bind() { m_Panel.Bind(m_hWnd, LiveDevice(), m_pSubDevice); }
};
