// COMQor_PDADetectorMonitor: the PDA's monitor control (dialog 1102): the
// latest spectrum in a graph (CQor_PDADetectorMonitorPanel). The graph
// object is made with the control, so that its window class is registered
// before the dialog that holds it is created.
#pragma once

#include "COMBaseMonitor.h"
#include "KvoVakuQor_h.h"
#include "QorModuleName.h"
#include "Qor_PDADetectorMonitorPanel.h"
#include "qor_pda_monitor_ids.h"

class ATL_NO_VTABLE COMQor_PDADetectorMonitor
    : public COMBaseMonitor<COMQor_PDADetectorMonitor, &LIBID_LibVakuQor, &CLSID_CclsQor_PDADetectorMonitor,
                           &CLSID_CclsQor_PDADetector, kszInternalName, 124> {
public:
    enum { IDD = IDD_QOR_PDA_MONITOR };
    DECLARE_NO_REGISTRY()

    ~COMQor_PDADetectorMonitor() override { DestroyPanel(); }

    UINT GetDialogID() override { return IDD; }

    void InitControls() override {
        m_Panel.Bind(LiveDevice());
        m_Panel.InitControls();
    }
    void DoDataExchange(CDataExchange* pDX) override {
        m_Panel.Bind(LiveDevice());
        m_Panel.DoDataExchange(pDX);
    }

    CQor_PDADetectorMonitorPanel m_Panel;
};
