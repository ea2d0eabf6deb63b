// COMOrvexDAD_PDADetectorMonitor: the spectral detector's monitor control
// (dialog 1101): the spectrum of the last streamed line in the panel's graph
// (COrvexDAD_PDADetectorMonitorPanel). The graph object is made with the
// control, so that its window class is registered before the dialog that
// holds it is created. Its "HW Status" button is the monitor base's.
// Created by the station; window thread.
#pragma once

#include "COMBaseMonitor.h"
#include "KvoVakuOrvexDAD_h.h"
#include "OrvexDADModuleName.h"
#include "OrvexDAD_PDADetectorMonitorPanel.h"
#include "orvexdad_pda_monitor_ids.h"

class ATL_NO_VTABLE COMOrvexDAD_PDADetectorMonitor
    : public COMBaseMonitor<COMOrvexDAD_PDADetectorMonitor, &LIBID_LibVakuOrvexDAD,
                            &CLSID_CclsOrvexDAD_PDADetectorMonitor, &CLSID_CclsOrvexDAD_PDADetector, kszInternalName,
                            124> {
public:
    enum { IDD = IDD_ORVEXDAD_PDA_MONITOR };
    DECLARE_NO_REGISTRY()

    ~COMOrvexDAD_PDADetectorMonitor() override { DestroyPanel(); }

    UINT GetDialogID() override { return IDD; }

    // At every connection: the plot, the channel lines and the band afresh.
    void InitControls() override {
        Bind();
        m_Panel.InitGraph();
    }
    void DoDataExchange(CDataExchange* pDX) override {
        Bind();
        m_Panel.DoDataExchange(pDX);
    }

    COrvexDAD_PDADetectorMonitorPanel m_Panel;

private:
    void Bind() { m_Panel.Bind(m_hWnd, LiveDevice(), m_pSubDevice); }
};
