// COMPanelMonitor: a module's monitor control that hosts its module's panel
// on the monitor template. The panel's read-outs and buttons are the
// panel's, a member of the control, so the control owns them in the panel's
// order; the control hands the panel the window and the connected channel
// before each exchange and routes the buttons' clicks to it before the
// monitor base sees them. Window thread.
//
// TPanel offers Bind(HWND, CDevice*, CSubDevice*), InitControls(),
// DoDataExchange(CDataExchange*) and OnCommand(UINT id, UINT code).
#pragma once

#include "COMBaseMonitor.h"

template <class T, class TPanel, const GUID* plibid, const CLSID* pclsid, const CLSID* pclsidSubDevice,
          const TCHAR* pszInternalName, long nValue, UINT nDialogId>
class ATL_NO_VTABLE COMPanelMonitor
    : public COMBaseMonitor<T, plibid, pclsid, pclsidSubDevice, pszInternalName, nValue> {
public:
    enum { IDD = nDialogId };

    // The panel's window goes before the wrappers of its child windows.
    ~COMPanelMonitor() override { this->DestroyPanel(); }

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

    TPanel m_Panel;

private:
    void Bind() { m_Panel.Bind(this->m_hWnd, this->LiveDevice(), this->m_pSubDevice); }
};
