// COMATLHelperDialog: the framework window object that stands for an ATL
// composite control wherever framework code needs a CWnd: the parent of the
// method pages, and the dialog window of data exchange. The control
// attaches it to its own window only while it needs it (data exchange,
// creating a page) and detaches it again, so the ATL window procedure keeps
// the control's messages.
//
// The object belongs to the module: it answers framework lookups made
// through it (resources, handle maps) in the module's own state, whatever
// state the caller was in.
#pragma once

#include <afxwin.h>

template <class T>
class CKvoComCompositeControl;

template <class T>
class COMATLHelperDialog : public CWnd {
public:
    explicit COMATLHelperDialog(CKvoComCompositeControl<T>* pOwner) : m_pOwner(pOwner) {
        m_pModuleState = AfxGetStaticModuleState();
    }
    // Never attached when it goes: the owner detaches it after every use.
    ~COMATLHelperDialog() override = default;

    // The framework's exchange reaches the owner once: an exchange the owner
    // starts again from inside its own exchange does nothing.
    void DoDataExchange(CDataExchange* pDX) override {
        if (m_bInDDX || !m_pOwner) return;
        m_bInDDX = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{m_bInDDX};
        m_pOwner->DoDataExchange(pDX);
    }

    bool m_bInDDX = false;
    CKvoComCompositeControl<T>* m_pOwner;
};
