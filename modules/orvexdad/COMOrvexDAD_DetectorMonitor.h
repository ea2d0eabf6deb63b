// COMOrvexDAD_DetectorMonitor: the channel detector's monitor control
// (dialog 1102). What the dialog shows and what its buttons do is
// COrvexDAD_DetectorMonitorPanel's; the control hands the panel its window,
// the bound device and channel, draws the five command buttons in the
// monitors' rounded look and routes their clicks to the panel before the
// monitor base sees them. Created by the station; window thread.
#pragma once

#include "COMBaseMonitor.h"
#include "KvoVakuOrvexDAD_h.h"
#include "MonitorButton.h"
#include "OrvexDADModuleName.h"
#include "OrvexDAD_DetectorMonitorPanel.h"
#include "orvexdad_monitor_ids.h"

class ATL_NO_VTABLE COMOrvexDAD_DetectorMonitor
    : public COMBaseMonitor<COMOrvexDAD_DetectorMonitor, &LIBID_LibVakuOrvexDAD, &CLSID_CclsOrvexDAD_DetectorMonitor,
                            &CLSID_CclsOrvexDAD_Detector, kszInternalName, 123> {
public:
    enum { IDD = IDD_ORVEXDAD_MONITOR };
    enum { BUTTON_COUNT = 5 };
    // Lamp, autozero, intensity scan, device report, error decoding.
    static constexpr UINT kButtonIds[BUTTON_COUNT] = {IDC_ORVEXDAD_MON_LAMP, IDC_ORVEXDAD_MON_AUTOZERO,
                                                      IDC_ORVEXDAD_MON_SCAN, IDC_ORVEXDAD_MON_REPORT,
                                                      IDC_ORVEXDAD_MON_DECODE};
    DECLARE_NO_REGISTRY()

    ~COMOrvexDAD_DetectorMonitor() override { DestroyPanel(); }

    UINT GetDialogID() override { return IDD; }

    void InitControls() override { Bind(); }
    void DoDataExchange(CDataExchange* pDX) override {
        Bind();
        if (pDX)
            for (int i = 0; i < BUTTON_COUNT; ++i) DDX_Control(pDX, kButtonIds[i], m_Buttons[i]);
        m_Panel.DoDataExchange(pDX);
    }

    // The panel's commands first; everything else is the base's.
    bool OnPanelClick(UINT id) override {
        Bind();
        return m_Panel.OnCommand(id);
    }

    COrvexDAD_DetectorMonitorPanel m_Panel;
    CMonitorButton m_Buttons[BUTTON_COUNT];

private:
    void Bind() { m_Panel.Bind(m_hWnd, LiveDevice(), m_pSubDevice); }
};
