// COMTavra_PDADetectorMonitor: the PDADetector's monitor control (dialog
// 1102): the latest spectrum in a graph (CTavra_PDADetectorMonitorPanel).
// The graph object is made with the control, so that its window class is
// registered before the dialog that holds it is created.
#pragma once

#include "COMBaseMonitor.h"
#include "KvoVakuTavra_h.h"
#include "TavraModuleName.h"
#include "TavraMonitorCaption.h"
#include "Tavra_PDADetectorMonitorPanel.h"
#include "monitor_ids.h"

class ATL_NO_VTABLE COMTavra_PDADetectorMonitor
    : public COMBaseMonitor<COMTavra_PDADetectorMonitor, &LIBID_LibVakuTavra, &CLSID_CclsTavra_PDADetectorMonitor,
                           &CLSID_CclsTavra_PDADetector, kszInternalName, 124> {
public:
    enum { IDD = IDD_TAVRA_PDA_MONITOR };
    DECLARE_NO_REGISTRY()

    ~COMTavra_PDADetectorMonitor() override { DestroyPanel(); }

    UINT GetDialogID() override { return IDD; }
    void GetControlText(long nRole, CString& text) override { TavraMonitorButtonText(nRole, IDS_SDK_SUBJECT_PDA, text); }

    void InitControls() override {
        m_Panel.Bind(LiveDevice());
        m_Panel.InitControls();
    }
    void DoDataExchange(CDataExchange* pDX) override {
        m_Panel.Bind(LiveDevice());
        m_Panel.DoDataExchange(pDX);
    }

    CTavra_PDADetectorMonitorPanel m_Panel;
};
