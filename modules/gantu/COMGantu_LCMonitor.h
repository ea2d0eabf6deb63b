// COMGantu_LCMonitor: the pump channel's monitor control, the family-B
// monitor template on dialog 1101 with its "HW Status" button (item 214,
// the template's status role). The panel's read-outs and buttons are
// CGantuMonitorPanel's (a member of the control, so the control owns them
// in the panel's order); the control hands the panel the window and the
// connected channel and routes the buttons' clicks to it before the
// monitor base sees them. Window thread.
#pragma once

#include "COMBaseMonitor.h"
#include "GantuModuleName.h"
#include "GantuMonitorPanel.h"
#include "KvoVakuGantu_h.h"
#include "gantu_monitor_ids.h"

class ATL_NO_VTABLE COMGantu_LCMonitor
    : public COMBaseMonitor<COMGantu_LCMonitor, &LIBID_LibVakuGantu, &CLSID_CclsGantu_LCMonitor, &CLSID_CclsGantu_LC,
                            kszInternalName, 122> {
public:
    enum { IDD = IDD_GANTU_LC_MONITOR };
    DECLARE_NO_REGISTRY()

    // The panel's window goes before the wrappers of its child windows.
    ~COMGantu_LCMonitor() override { DestroyPanel(); }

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

    CGantuMonitorPanel m_Panel;

private:
    void Bind() { m_Panel.Bind(m_hWnd, LiveDevice(), m_pSubDevice); }
};
