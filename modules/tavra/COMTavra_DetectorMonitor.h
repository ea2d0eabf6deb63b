// COMTavra_DetectorMonitor: the Detector's monitor control (dialog 1101).
// The panel's content and its buttons are CTavra_DetectorMonitorPanel's; the
// control hands it the window and the connected channel and routes the
// buttons' clicks to it before the monitor base sees them.
#pragma once

#include "COMBaseMonitor.h"
#include "KvoVakuTavra_h.h"
#include "TavraModuleName.h"
#include "TavraMonitorCaption.h"
#include "Tavra_DetectorMonitorPanel.h"
#include "monitor_ids.h"

class ATL_NO_VTABLE COMTavra_DetectorMonitor
    : public COMBaseMonitor<COMTavra_DetectorMonitor, &LIBID_LibVakuTavra, &CLSID_CclsTavra_DetectorMonitor,
                           &CLSID_CclsTavra_Detector, kszInternalName, 121> {
public:
    enum { IDD = IDD_TAVRA_DETECTOR_MONITOR };
    DECLARE_NO_REGISTRY()

    ~COMTavra_DetectorMonitor() override { DestroyPanel(); }

    UINT GetDialogID() override { return IDD; }
    void GetControlText(long nRole, CString& text) override { TavraMonitorButtonText(nRole, IDS_SDK_SUBJECT_DETECTOR, text); }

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

    CTavra_DetectorMonitorPanel m_Panel;

private:
    void Bind() {
        CDevice* device = LiveDevice();
        m_Panel.Bind(m_hWnd, device, m_pSubDevice);
    }
};
