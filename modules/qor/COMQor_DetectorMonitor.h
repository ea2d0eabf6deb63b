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
    using Base = COMBaseMonitor<COMQor_DetectorMonitor, &LIBID_LibVakuQor, &CLSID_CclsQor_DetectorMonitor,
                                &CLSID_CclsQor_Detector, kszInternalName, 123>;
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

    // The panel's buttons first (clicks only); everything else is the base's.
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        if (dwMsgMapID != 0) return FALSE;
        if (uMsg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            bool handled = false;
            InFrame(0, [&] {
                Bind();
                handled = m_Panel.OnCommand(LOWORD(wParam), HIWORD(wParam));
                return 0;
            });
            if (handled) {
                lResult = 0;
                return TRUE;
            }
        }
        return Base::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
    }

    CQor_DetectorMonitorPanel m_Panel;

private:
    void Bind() { m_Panel.Bind(m_hWnd, LiveDevice(), m_pSubDevice); }
};
