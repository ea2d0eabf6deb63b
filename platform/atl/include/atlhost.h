// Dialogs that host controls: the creation functions the composite
// control and CAxDialogImpl use.
//
// The dialog template is looked up by numeric identifier in hInstance's
// resources first, then in the SDK runtime's and the base runtime's (the
// window system's resource chain), and its controls' classes are resolved
// for hInstance as a dialog's are. Templates here carry only window
// classes: an ActiveX control placed on a template by class identifier
// is not supported (its class is unknown, so the dialog fails as a dialog
// naming an unknown class fails).
#pragma once

#include "atlwin.h"

inline HWND AtlAxCreateDialogW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogProc,
                               LPARAM dwInitParam) {
    return ::CreateDialogParamW(hInstance, lpTemplateName, hWndParent, lpDialogProc, dwInitParam);
}

inline INT_PTR AtlAxDialogBoxW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogProc,
                               LPARAM dwInitParam) {
    return ::DialogBoxParamW(hInstance, lpTemplateName, hWndParent, lpDialogProc, dwInitParam);
}

#define AtlAxCreateDialog AtlAxCreateDialogW
#define AtlAxDialogBox AtlAxDialogBoxW

// Nothing to register: no control-hosting window class exists here.
inline BOOL AtlAxWinInit() { return TRUE; }

// A dialog from T::IDD whose controls may be hosted controls; created
// through AtlAxCreateDialog.
template <class T, class TBase = CWindow>
class CAxDialogImpl : public CDialogImplBaseT<TBase> {
public:
    static DLGPROC GetStartDialogProc() { return &T::StartDialogProc; }

    INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow(), LPARAM dwInitParam = 0) {
        void* self = static_cast<void*>(static_cast<CDialogImplBaseT<TBase>*>(this));
        kvo::atl::addCreateWndData(self);
        INT_PTR r = AtlAxDialogBoxW(kvo::atl::resourceInstance(), MAKEINTRESOURCE(static_cast<T*>(this)->IDD),
                                    hWndParent, &T::StartDialogProc, dwInitParam);
        if (r == -1 && !this->m_hWnd) kvo::atl::removeCreateWndData(self);
        return r;
    }
    BOOL EndDialog(int nRetCode) { return ::EndDialog(this->m_hWnd, nRetCode); }

    HWND Create(HWND hWndParent, LPARAM dwInitParam = 0) {
        void* self = static_cast<void*>(static_cast<CDialogImplBaseT<TBase>*>(this));
        kvo::atl::addCreateWndData(self);
        HWND hWnd = AtlAxCreateDialogW(kvo::atl::resourceInstance(), MAKEINTRESOURCE(static_cast<T*>(this)->IDD),
                                       hWndParent, &T::StartDialogProc, dwInitParam);
        if (!hWnd && !this->m_hWnd) kvo::atl::removeCreateWndData(self);
        return hWnd;
    }
    HWND Create(HWND hWndParent, RECT&, LPARAM dwInitParam = 0) { return Create(hWndParent, dwInitParam); }
    BOOL DestroyWindow() { return ::DestroyWindow(this->m_hWnd); }
};
