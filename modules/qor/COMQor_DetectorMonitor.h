// COMQor_DetectorMonitor: the Detector's monitor control (dialog 1101). The
// panel's content and its buttons are CQor_DetectorMonitorPanel's; the
// control hands it the window and the connected channel and routes the
// buttons' clicks to it before the monitor base sees them.
#pragma once

#include "COMBaseMonitor.h"
#include "KvoVakuQor_h.h"
#include "QorModuleName.h"
#include "Qor_DetectorMonitorPanel.h"
#include "qor_monitor_ids.h"

class ATL_NO_VTABLE COMQor_DetectorMonitor
    : public COMBaseMonitor<COMQor_DetectorMonitor, &LIBID_LibVakuQor, &CLSID_CclsQor_DetectorMonitor,
                           &CLSID_CclsQor_Detector, kszInternalName, 123> {
public:
    enum { IDD = IDD_QOR_DETECTOR_MONITOR };
    DECLARE_NO_REGISTRY()

    ~COMQor_DetectorMonitor() override { DestroyPanel(); }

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

    CQor_DetectorMonitorPanel m_Panel;

private:
    void Bind() { m_Panel.Bind(m_hWnd, LiveDevice(), m_pSubDevice); }
};
