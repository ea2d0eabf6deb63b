// CGenericPage: the base of every method page. A page is a child dialog in
// the sheet of a property control; it edits one part of the method that the
// control holds in a pool method. The template ties the page to its owner
// control and that pool method, applies the control's read-only state to
// the page's controls, and guards the page's exchange against re-entry;
// the concrete page moves its values in ExchangeMethodData.
//
// Property is the owner control class (a CKvoComCompositeControl, whose
// helper window is the page's parent window object), PoolMethod the pool
// method class whose parts the page edits.
#pragma once

#include <afxwin.h>

#include "CtrlApp.h"
#include "HelpComPage.h"
#include "SubDevice.h"
#include "kvo/mfc/module_state.h"

template <class Property, class PoolMethod>
class CGenericPage : public CHelpComPage {
public:
    // nIDHelp is the page's help context; the sheet also captions the
    // page's tab with the string of that id.
    CGenericPage(UINT nIDTemplate, UINT nIDHelp, Property* pProperty, PoolMethod* pPoolMethod, bool bShown)
        : CHelpComPage(nIDTemplate, nIDHelp, pProperty ? &pProperty->m_HelperDlg : nullptr) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        // The page's window runs in the module's state, whoever builds it.
        m_pModuleState = AfxGetStaticModuleState();
        m_pPoolMethod = pPoolMethod;
        m_bReadOnly = false;
        m_pSubDevice = nullptr;
        m_bInserted = false;
        m_bInExchange = false;
        m_pProperty = pProperty;
        m_bShown = bShown;
    }
    ~CGenericPage() override { AFX_MANAGE_STATE(AfxGetStaticModuleState()); }
    CGenericPage(const CGenericPage&) = delete;
    CGenericPage& operator=(const CGenericPage&) = delete;

    // Concrete pages fill their lists first, then call UpdatePage.
    BOOL OnInitDialog() override {
        UpdatePage();
        return TRUE;
    }

    // The controls follow the read-only flag, then show the method.
    virtual void UpdatePage() {
        if (!GetSafeHwnd()) return;
        UpdateReadOnly();
        UpdateData(FALSE);
    }
    virtual void SetSubDevice(CSubDevice* pSubDevice) { m_pSubDevice = pSubDevice; }
    virtual void UpdateReadOnly() {
        if (GetSafeHwnd()) SetChildrenReadOnly(m_hWnd, m_bReadOnly, true);
    }
    // Moves values between the page's controls and m_pPoolMethod's parts.
    virtual void ExchangeMethodData(CDataExchange* pDX) = 0;

    // An exchange started from inside the page's own exchange does nothing.
    // In demo mode the read-only state is applied again after loading (the
    // exchange may have enabled controls of its own).
    void DoDataExchange(CDataExchange* pDX) override {
        if (m_bInExchange) return;
        m_bInExchange = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{m_bInExchange};
        ExchangeMethodData(pDX);
        if (IsDemoMode() && !pDX->m_bSaveAndValidate) UpdateReadOnly();
    }

    // Read-only for a tree of controls: edit fields stop taking input but
    // stay enabled (their text can still be selected and copied), static
    // texts are left alone, every other control is disabled; the children
    // of a child are reached when bRecursive is set.
    static void SetChildrenReadOnly(HWND hParent, bool bReadOnly, bool bRecursive) {
        for (HWND child = ::GetTopWindow(hParent); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            wchar_t className[256] = {};
            if (::GetClassNameW(child, className, 256) <= 0)
                ::EnableWindow(child, !bReadOnly);
            else if (::_wcsicmp(className, L"STATIC") == 0)
                ;
            else if (::_wcsicmp(className, L"EDIT") == 0)
                ::SendMessageW(child, EM_SETREADONLY, bReadOnly ? TRUE : FALSE, 0);
            else
                ::EnableWindow(child, !bReadOnly);
            if (bRecursive && ::GetWindow(child, GW_CHILD)) SetChildrenReadOnly(child, bReadOnly, bRecursive);
        }
    }

    // The subdevice's user configuration, through the owner control.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return m_pProperty ? m_pProperty->GetSubDeviceRWConfig() : nullptr; }
    Property* GetProperty() const { return m_pProperty; }
    PoolMethod* GetPoolMethod() const { return m_pPoolMethod; }

    CSubDevice* m_pSubDevice;
    Property* m_pProperty;
    // The page belongs in the sheet; the property control inserts only such pages.
    bool m_bShown;
    // The page has a tab in the sheet; kept by the property control.
    bool m_bInserted;
    bool m_bInExchange;
    PoolMethod* m_pPoolMethod;
};
