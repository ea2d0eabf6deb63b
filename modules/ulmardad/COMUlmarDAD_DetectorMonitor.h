// COMUlmarDAD_DetectorMonitor: the detector's monitor control, the family-B
// monitor template on dialog 1101 ("HW Status"). The panel's read-outs and
// buttons (lamp, autozero, the four channels, the error word, the test
// functions) are CUlmarDADMonitorPanel's, a member of the control, so the
// control owns them in the panel's order; the control hands the panel the
// window and the connected channel and routes the buttons' clicks to it
// before the monitor base sees them. Window thread.
#pragma once

#include "COMBaseMonitor.h"
#include "KvoVakuUlmarDAD_h.h"
#include "UlmarDADModuleName.h"
#include "UlmarDADMonitorPanel.h"

class ATL_NO_VTABLE COMUlmarDAD_DetectorMonitor
    : public COMBaseMonitor<COMUlmarDAD_DetectorMonitor, &LIBID_LibVakuUlmarDAD, &CLSID_CclsUlmarDAD_DetectorMonitor,
                            &CLSID_CclsUlmarDAD_Detector, kszInternalName, 122> {
public:
    // The station's fixed template of the detector's status panel.
    enum { IDD = 1101 };
    DECLARE_NO_REGISTRY()

    // The panel's window goes before the wrappers of its child windows.
    ~COMUlmarDAD_DetectorMonitor() override { DestroyPanel(); }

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

    CUlmarDADMonitorPanel m_Panel;

private:
    void Bind() { m_Panel.Bind(m_hWnd, LiveDevice(), m_pSubDevice); }
};
