// COMPemra_FRCMonitor: the collector's monitor control (dialog 1101). The
// panel's content and its nine buttons, three input lamps and output lamp
// are CPemraMonitorPanel's (a member of the control, so the control owns
// them in the panel's order); the control hands the panel the window and the
// connected collector and routes the buttons' clicks to it before the
// monitor base sees them. Window thread.
#pragma once

#include "COMBaseMonitor.h"
#include "KvoVakuPemra_h.h"
#include "PemraModuleName.h"
#include "PemraMonitorPanel.h"
#include "pemra_monitor_ids.h"

class ATL_NO_VTABLE COMPemra_FRCMonitor
    : public COMBaseMonitor<COMPemra_FRCMonitor, &LIBID_LibVakuPemra, &CLSID_CclsPemra_FRCMonitor,
                            &CLSID_CclsPemra_FRC, kszInternalName, 123> {
public:
    enum { IDD = IDD_PEMRA_FRC_MONITOR };
    DECLARE_NO_REGISTRY()

    // The panel's window goes before the wrappers of its child windows.
    ~COMPemra_FRCMonitor() override { DestroyPanel(); }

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

    CPemraMonitorPanel m_Panel;

private:
    void Bind() { m_Panel.Bind(m_hWnd, LiveDevice(), m_pSubDevice); }
};
