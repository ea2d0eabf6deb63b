// CHelpComPage: a help dialog used as a page of a tab sheet inside an ATL
// property control. The sheet shows and hides the page; the property
// control makes every page read-only or editable through SetReadOnly, and
// the page applies the flag to its controls itself.
#pragma once

#include "HelpDlg.h"

class KVO_API CHelpComPage : public CHelpDlg {
    DECLARE_DYNAMIC(CHelpComPage)
public:
    CHelpComPage(UINT nIDTemplate, UINT nIDHelp, CWnd* pParentWnd);
    ~CHelpComPage() override;

    void SetReadOnly(bool bReadOnly) { m_bReadOnly = bReadOnly; }
    bool IsReadOnly() const { return m_bReadOnly; }

    // The page becomes the shown tab: FALSE without a window. Later
    // activations reload the controls (the first one was loaded by
    // OnInitDialog).
    virtual BOOL OnSetActive();
    // The page is left: nonzero when it may be. A read-only page holds no
    // edits, so it is left without validation; otherwise the controls are
    // saved and a refused value keeps the page.
    virtual BOOL OnKillActive();

    // F1 inside the page asks for the focused control's help (WM_HELP to
    // the page); everything else as the dialog handles it.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The tab text: the window's text, or the caption of the page's
    // dialog template before the window exists.
    CString GetCaption() const;
    UINT GetTemplateID() const { return m_nIDPageTemplate; }

    // Set by SetReadOnly; pages read it when they apply the read-only state.
    bool m_bReadOnly = false;

private:
    UINT m_nIDPageTemplate;
    bool m_bActivated = false;
};
