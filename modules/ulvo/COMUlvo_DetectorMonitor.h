// COMUlvo_DetectorMonitor: the Detector's monitor control (dialog 1101). The
// panel's content and its buttons are CUlvo_DetectorMonitorPanel's; the
// control hands it the window and the connected channel and routes the
// buttons' clicks to it before the monitor base sees them. Window thread.
#pragma once

#include "COMBaseMonitor.h"
#include "KvoVakuUlvo_h.h"
#include "UlvoModuleName.h"
#include "Ulvo_DetectorMonitorPanel.h"
#include "ulvo_monitor_ids.h"

class ATL_NO_VTABLE COMUlvo_DetectorMonitor
    : public COMBaseMonitor<COMUlvo_DetectorMonitor, &LIBID_LibVakuUlvo, &CLSID_CclsUlvo_DetectorMonitor,
                            &CLSID_CclsUlvo_Detector, kszInternalName, 123> {
public:
    enum { IDD = IDD_ULVO_DETECTOR_MONITOR };
    DECLARE_NO_REGISTRY()

    ~COMUlvo_DetectorMonitor() override { DestroyPanel(); }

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

    CUlvo_DetectorMonitorPanel m_Panel;

private:
    void Bind() { m_Panel.Bind(m_hWnd, LiveDevice(), m_pSubDevice); }
};
