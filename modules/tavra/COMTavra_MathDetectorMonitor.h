// COMTavra_MathDetectorMonitor: the MathDetector offers no monitor of its
// own. Its control shows a placeholder and the status button (dialog 1103)
// and answers E_FAIL to Implemented, so the station leaves it out.
#pragma once

#include "COMBaseMonitor.h"
#include "KvoVakuTavra_h.h"
#include "TavraModuleName.h"
#include "TavraMonitorCaption.h"
#include "monitor_ids.h"

class ATL_NO_VTABLE COMTavra_MathDetectorMonitor
    : public COMBaseMonitor<COMTavra_MathDetectorMonitor, &LIBID_LibVakuTavra, &CLSID_CclsTavra_MathDetectorMonitor,
                           &CLSID_CclsTavra_MathDetector, kszInternalName, 121> {
public:
    enum { IDD = IDD_TAVRA_MATH_MONITOR };
    DECLARE_NO_REGISTRY()

    UINT GetDialogID() override { return IDD; }
    void GetControlText(long nRole, CString& text) override {
        TavraMonitorButtonText(nRole, IDS_SDK_SUBJECT_DETECTOR, text);
    }
    HRESULT get_Implemented() override { return E_FAIL; }
};
