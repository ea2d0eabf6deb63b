// CKvoComSheetControl: a composite control that is a property sheet. A tab
// control on the control's dialog (item m_nTabCtrlID, set by the control
// class) and one page per tab (CHelpComPage: in the modules the method
// pages); the current page is shown over the tab control's display area.
// The sheet keeps pages, tabs and the current page in step, lets the
// current page refuse to be left, exchanges data with all pages at once,
// and passes the default command (IDOK, Enter on a page) on to the
// container window.
//
// The sheet does not own its pages: removing a page or destroying the
// sheet frees only the list; the owner control deletes the pages.
#pragma once

#include <afxtempl.h>
#include <afxwin.h>
#include <commctrl.h>

#include "HelpComPage.h"
#include "KvoComCompositeControl.h"

template <class T>
class CKvoComSheetControl : public CKvoComCompositeControl<T> {
public:
    using compositeClass = CKvoComCompositeControl<T>;

    CKvoComSheetControl() = default;
    ~CKvoComSheetControl() override = default;

    void SetTabCtrlID(UINT nID) { m_nTabCtrlID = nID; }
    int GetPageCount() const { return static_cast<int>(m_Pages.GetSize()); }
    CHelpComPage* GetPage(int index) const {
        return index >= 0 && index < GetPageCount() ? m_Pages[index] : nullptr;
    }

    // The framework's (temporary) object for the tab control; callers use it
    // at once. Null, with a report, without a window or without the item.
    CWnd* GetTabCtrl() {
        if (!this->m_hWnd) {
            KvoAssertFailed(L"AtlToKvo", 569, L"m_hWnd");
            return nullptr;
        }
        HWND hTab = ::GetDlgItem(this->m_hWnd, static_cast<int>(m_nTabCtrlID));
        if (!hTab) {
            KvoAssertFailed(L"AtlToKvo", 570, L"::GetDlgItem(m_hWnd,m_nTabCtrlID)");
            return nullptr;
        }
        return CWnd::FromHandle(hTab);
    }

    // Inserts a page at index (0 to the page count). With a window its tab
    // comes too, and the current page is shown if it was never shown. An
    // index outside that range raises the framework's invalid-argument
    // exception before anything changes (the list would otherwise grow gaps
    // without pages, or the current page move for a page never inserted).
    void InsertPage(int index, CHelpComPage* pPropPage) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        if (!pPropPage) {
            KvoAssertFailed(L"AtlToKvo", 642, L"pPropPage");
            return;
        }
        if (index < 0 || index > GetPageCount()) AfxThrowInvalidArgException();
        if (this->m_hWnd) {
            // The tab control moves its selection along when a tab goes in at
            // or before it; the current page follows, so it stays the page of
            // the selected tab.
            int sel = CurSel();
            if (sel >= 0 && sel >= index) ++m_nCurPage;
        }
        m_Pages.InsertAt(index, pPropPage);
        if (!this->m_hWnd) return;
        InsertTab(index, pPropPage);
        CHelpComPage* current = GetPage(m_nCurPage);
        if (current && !current->GetSafeHwnd()) {
            ActivatePage(current);
            PositionPage(current);
        }
        this->InvalidateRect(nullptr, FALSE);
    }

    // Removes the page at index, unless it is the current page and refuses to
    // be left. The next page shown is the first one (the second when the
    // first goes).
    void RemovePage(int index) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        if (!this->m_hWnd) {
            m_Pages.RemoveAt(index);
            return;
        }
        CWnd* pTab = GetTabCtrl();
        CHelpComPage* page = GetPage(index);
        if (!page) return;
        if (!pTab) {
            KvoAssertFailed(L"AtlToKvo", 723, L"pTab");
            return;
        }
        int sel = CurSel();
        bool wasCurrent = sel == index;
        if (!wasCurrent) {
            if (sel > index) --m_nCurPage;
        } else {
            if (!DeactivatePage(page)) return;
            m_nCurPage = -1;
            int next = index == 0 ? 1 : 0;
            ::SendMessageW(pTab->m_hWnd, TCM_SETCURSEL, static_cast<WPARAM>(next), 0);
            if (CHelpComPage* shown = GetPage(next)) {
                m_nCurPage = next;
                ActivatePage(shown);
                PositionPage(shown);
            }
        }
        // A page out of the sheet is not left over the display area.
        if (page->GetSafeHwnd()) page->ShowWindow(SW_HIDE);
        m_Pages.RemoveAt(index);
        DeleteTab(index);
        this->InvalidateRect(nullptr, FALSE);
        if (wasCurrent && index == 0 && m_nCurPage != -1) m_nCurPage = 0;
    }

    // Empties the sheet: the current page is left (a refusal does not count
    // here), every tab goes, no page stays shown.
    void RemoveAllPages() {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        if (this->m_hWnd) {
            if (CWnd* pTab = GetTabCtrl()) {
                int nTabs = static_cast<int>(::SendMessageW(pTab->m_hWnd, TCM_GETITEMCOUNT, 0, 0));
                if (GetPageCount() != nTabs) KvoAssertFailed(L"AtlToKvo", 762, L"nPages==nTabs");
                if (CHelpComPage* current = GetPage(CurSel())) DeactivatePage(current);
                ::SendMessageW(pTab->m_hWnd, TCM_DELETEALLITEMS, 0, 0);
            }
            for (int i = 0; i < GetPageCount(); ++i)
                if (m_Pages[i]->GetSafeHwnd()) m_Pages[i]->ShowWindow(SW_HIDE);
            this->InvalidateRect(nullptr, FALSE);
        }
        m_Pages.RemoveAll();
        m_nCurPage = 0;
    }

    void AddTab(CHelpComPage* pPropPage) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        CWnd* pTab = TabForCaption(pPropPage, 579, 581, 583);
        if (!pTab) return;
        InsertCaption(pTab, static_cast<int>(::SendMessageW(pTab->m_hWnd, TCM_GETITEMCOUNT, 0, 0)), pPropPage);
    }
    void InsertTab(int index, CHelpComPage* pPropPage) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        CWnd* pTab = TabForCaption(pPropPage, 593, 595, 597);
        if (!pTab) return;
        InsertCaption(pTab, index, pPropPage);
    }
    void DeleteTab(int index) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        if (!this->m_hWnd) {
            KvoAssertFailed(L"AtlToKvo", 607, L"m_hWnd");
            return;
        }
        CWnd* pTab = GetTabCtrl();
        if (!pTab) {
            KvoAssertFailed(L"AtlToKvo", 609, L"pTab");
            return;
        }
        ::SendMessageW(pTab->m_hWnd, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
    }

    // Places the page over the tab control's display area, one pixel larger
    // on each side so the page covers the area's frame.
    void PositionPage(CHelpComPage* pPage) {
        if (!pPage || !pPage->GetSafeHwnd() || !this->m_hWnd) return;
        HWND hTab = ::GetDlgItem(this->m_hWnd, static_cast<int>(m_nTabCtrlID));
        if (!hTab) return;
        RECT rc{};
        ::GetClientRect(hTab, &rc);
        ::SendMessageW(hTab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rc));
        ::InflateRect(&rc, 1, 1);
        POINT corners[2] = {{rc.left, rc.top}, {rc.right, rc.bottom}};
        if (::ClientToScreen(hTab, &corners[0]) && ::ScreenToClient(this->m_hWnd, &corners[0])) {
            ::ClientToScreen(hTab, &corners[1]);
            ::ScreenToClient(this->m_hWnd, &corners[1]);
        }
        ::MoveWindow(pPage->m_hWnd, corners[0].x, corners[0].y, corners[1].x - corners[0].x,
                     corners[1].y - corners[0].y, TRUE);
        pPage->Invalidate();
    }

    // The control's own exchange, then every page that has a window, in
    // order; the first that fails ends the exchange with false.
    bool UpdateData(BOOL bSaveAndValidate = TRUE) override {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        if (!compositeClass::UpdateData(bSaveAndValidate)) return false;
        for (int i = 0; i < GetPageCount(); ++i) {
            CHelpComPage* page = m_Pages[i];
            if (page && page->GetSafeHwnd() && !page->UpdateData(bSaveAndValidate)) return false;
        }
        return true;
    }

    // The composite window, then a tab per page and the current page shown.
    HWND CreateControlWindow(HWND hWndParent, RECT& rcPos) override {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        HWND hWnd = compositeClass::CreateControlWindow(hWndParent, rcPos);
        for (int i = 0; i < GetPageCount(); ++i) AddTab(m_Pages[i]);
        if (GetPageCount() > 0) {
            if (CHelpComPage* current = GetPage(m_nCurPage)) {
                ActivatePage(current);
                PositionPage(current);
            }
        }
        return hWnd;
    }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        if (dwMsgMapID != 0) return FALSE;
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        if (uMsg == WM_NOTIFY && lParam) {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->idFrom == m_nTabCtrlID && OnTabNotify(header, lResult)) return TRUE;
        }
        if (uMsg == WM_COMMAND && wParam == IDOK && OnDefaultCommand()) {
            lResult = 0;
            return TRUE;
        }
        return compositeClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    }

    // The index of the current page; -1 only while it is being removed (and
    // after the last page went).
    int m_nCurPage = 0;
    UINT m_nTabCtrlID = 0;
    CArray<CHelpComPage*, CHelpComPage*> m_Pages;

protected:
    // The page becomes the shown one: its window is made when needed (a
    // child of the control, the helper window object as its parent object),
    // every other page is hidden, and the page shows itself.
    bool ActivatePage(CHelpComPage* pPage) {
        if (!pPage || !this->m_hWnd) return false;
        if (!pPage->GetSafeHwnd()) {
            typename compositeClass::HelperAttachment attached(this->m_HelperDlg, this->m_hWnd);
            if (!pPage->Create(pPage->GetTemplateID(), &this->m_HelperDlg)) return false;
        }
        for (int i = 0; i < GetPageCount(); ++i)
            if (m_Pages[i] != pPage && m_Pages[i]->GetSafeHwnd()) m_Pages[i]->ShowWindow(SW_HIDE);
        return pPage->OnSetActive() != FALSE;
    }
    // The current page is to be left: nonzero when it may be.
    BOOL DeactivatePage(CHelpComPage* pPage) { return pPage ? pPage->OnKillActive() : TRUE; }

    int CurSel() {
        HWND hTab = this->m_hWnd ? ::GetDlgItem(this->m_hWnd, static_cast<int>(m_nTabCtrlID)) : nullptr;
        return hTab ? static_cast<int>(::SendMessageW(hTab, TCM_GETCURSEL, 0, 0)) : -1;
    }

    // The tab text: the string of the page's help id (its caption string),
    // else the caption of the page's template.
    static CString PageCaption(CHelpComPage* pPage) {
        CString caption;
        if (!pPage->m_nIDHelp || !caption.LoadString(pPage->m_nIDHelp)) caption = pPage->GetCaption();
        return caption;
    }

    CWnd* TabForCaption(CHelpComPage* pPropPage, int lineWnd, int lineTab, int linePage) {
        if (!this->m_hWnd) {
            KvoAssertFailed(L"AtlToKvo", lineWnd, L"m_hWnd");
            return nullptr;
        }
        CWnd* pTab = GetTabCtrl();
        if (!pTab) {
            KvoAssertFailed(L"AtlToKvo", lineTab, L"pTab");
            return nullptr;
        }
        if (!pPropPage) {
            KvoAssertFailed(L"AtlToKvo", linePage, L"pPropPage");
            return nullptr;
        }
        return pTab;
    }

    static void InsertCaption(CWnd* pTab, int index, CHelpComPage* pPage) {
        CString caption = PageCaption(pPage);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPWSTR>(caption.GetString());
        ::SendMessageW(pTab->m_hWnd, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    }

    // The current page may refuse a change of tab; the new tab's page is shown.
    bool OnTabNotify(NMHDR* header, LRESULT& lResult) {
        if (header->code == TCN_SELCHANGING) {
            CHelpComPage* current = GetPage(m_nCurPage);
            lResult = (!current || DeactivatePage(current)) ? 0 : 1;
            return true;
        }
        if (header->code == TCN_SELCHANGE) {
            m_nCurPage = CurSel();
            if (CHelpComPage* page = GetPage(m_nCurPage)) {
                ActivatePage(page);
                PositionPage(page);
            }
            lResult = 0;
            return true;
        }
        return false;
    }

    // Enter on a page is the container's default command.
    bool OnDefaultCommand() {
        HWND hContainer = nullptr;
        if (!this->m_spInPlaceSite || FAILED(this->m_spInPlaceSite->GetWindow(&hContainer)) || !hContainer)
            return false;
        ::SendMessageW(hContainer, WM_COMMAND, IDOK, 0);
        return true;
    }
};
