// The control wrappers, menus and the wait cursor.
#include <afxcmn.h>

#include "handle_map.h"
#include "item_text.h"

namespace {

// Lets optional windows be passed as null, which becomes a null handle.
HWND hwndOf(const CWnd* w) { return w ? w->m_hWnd : nullptr; }

// The map is built on first use and shared by all CMenu functions. The three functions given to it
// create a wrapper for a handle, discard a wrapper, and tell whether a handle is still a menu.
kvo::mfc::detail::HandleMap<HMENU, CMenu>& menuMap() {
    static kvo::mfc::detail::HandleMap<HMENU, CMenu> map({[](HMENU h) {
                                                              auto* m = new CMenu;
                                                              m->m_hMenu = h;
                                                              return m;
                                                          },
                                                          [](CMenu* m) {
                                                              // The handle must be cleared before the delete:
                                                              // ~CMenu calls DestroyMenu, which would otherwise
                                                              // destroy a menu that the wrapper only refers to.
                                                              m->m_hMenu = nullptr;
                                                              delete m;
                                                          },
                                                          [](HMENU h) { return ::IsMenu(h) != FALSE; }});
    return map;
}

// Creates a control of a system class through the framework.
BOOL createControl(CWnd* self, LPCTSTR cls, LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The qualified call reaches CWnd's own Create and bypasses any override in the control class.
    return self->CWnd::Create(cls, text, style, rect, parent, id);
}

// Reflected owner-draw messages reach the control's virtuals.
template <class T>
BOOL ownerDrawNotify(T* self, UINT message, LPARAM lParam, LRESULT* pResult) {
    // lParam points to a different structure for each message, so the message has to be known
    // before the cast. Any other message returns FALSE with *pResult untouched, and the caller
    // hands it to CWnd.
    if (message == WM_DRAWITEM) {
        self->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    } else if (message == WM_MEASUREITEM) {
        self->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
    } else {
        return FALSE;
    }
    // TRUE is the answer Windows expects for a processed owner-draw message.
    if (pResult) *pResult = TRUE;
    return TRUE;
}

}  // namespace

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNCREATE(CMenu, CObject)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

// ---- standard controls ----------------------------------------------------------------------

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return createControl(this, L"STATIC", lpszText, dwStyle, rect, pParentWnd, nID);
}

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return createControl(this, L"BUTTON", lpszCaption, dwStyle, rect, pParentWnd, nID);
}
// Draws nothing by default; a derived owner-draw button overrides it. The message counts as
// handled either way.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Only drawing is taken here; a WM_MEASUREITEM goes on to CWnd, unlike in the combo and list
    // boxes.
    if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return createControl(this, L"EDIT", nullptr, dwStyle, rect, pParentWnd, nID);
}
void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    DWORD start = 0, end = 0;
    // The positions come back through the two pointers in full 32 bits; the message's packed
    // return value has only 16 bits for each.
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    nStartChar = static_cast<int>(start);
    nEndChar = static_cast<int>(end);
}
// The low word is the start and the high word the end. Sign extension turns 0xFFFF into -1, so
// 0xFFFF0000 gives 0 and -1, which selects everything. Positions above 32767 need the overload
// with two ints.
void CEdit::SetSel(DWORD dwSelection, BOOL) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(static_cast<int>(static_cast<short>(LOWORD(dwSelection)))),
                static_cast<LPARAM>(static_cast<short>(HIWORD(dwSelection))));
}
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), static_cast<LPARAM>(nEndChar));
}
// Returns the number of characters copied. EM_GETLINE adds no terminator, so the caller must go by
// this count. The size travels in a 16-bit word, hence the limit of 0xFFFF.
int CEdit::GetLine(int nIndex, LPTSTR lpszBuffer, int nMaxLength) const {
    // EM_GETLINE reads the buffer size from its first word.
    if (nMaxLength <= 0) return 0;
    *reinterpret_cast<WORD*>(lpszBuffer) = static_cast<WORD>(nMaxLength > 0xFFFF ? 0xFFFF : nMaxLength);
    return static_cast<int>(SendMessage(EM_GETLINE, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
}

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return createControl(this, L"COMBOBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}
// The message carries no buffer size, so the caller must provide room for the whole text and its
// terminator. A bad index returns CB_ERR.
int CComboBox::GetLBText(int nIndex, LPTSTR lpszText) const {
    return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszText)));
}
void CComboBox::GetLBText(int nIndex, CString& rString) const {
    rString = kvo::mfc::detail::rowText(m_hWnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, nIndex);
}
void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
// Leaves the structure as it came in, so the item size stays what the sender put there unless a
// derived class overrides this.
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (ownerDrawNotify(this, message, lParam, pResult)) return TRUE;
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return createControl(this, L"LISTBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}
// As with the combo box, the buffer must already fit the whole text and its terminator; a bad
// index returns LB_ERR.
int CListBox::GetText(int nIndex, LPTSTR lpszBuffer) const {
    return static_cast<int>(SendMessage(LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
}
void CListBox::GetText(int nIndex, CString& rString) const {
    rString = kvo::mfc::detail::rowText(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, nIndex);
}
void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Drawing and measuring stop here; everything else takes the default route through CWnd.
    if (ownerDrawNotify(this, message, lParam, pResult)) return TRUE;
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

// ---- common controls ---------------------------------------------------------------------------

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return createControl(this, WC_LISTVIEW, nullptr, dwStyle, rect, pParentWnd, nID);
}
int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
    LVCOLUMN col{};
    col.mask = LVCF_TEXT | LVCF_FMT;
    col.pszText = const_cast<LPTSTR>(lpszColumnHeading);
    col.fmt = nFormat;
    // A width or subitem of -1 means not given. Its mask bit then stays off, and the control
    // ignores the field instead of reading it as a value.
    if (nWidth != -1) {
        col.mask |= LVCF_WIDTH;
        col.cx = nWidth;
    }
    if (nSubItem != -1) {
        col.mask |= LVCF_SUBITEM;
        col.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &col);
}
int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
    LVITEM item{};
    item.mask = LVIF_TEXT;
    item.iItem = nItem;
    // The cast only satisfies the structure's type, as inserting reads the text and does not write
    // to it.
    item.pszText = const_cast<LPTSTR>(lpszItem);
    return InsertItem(&item);
}
// The row travels in wParam and the message looks only at the subitem and the text, so the mask
// and iItem can stay zero.
BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText) {
    LVITEM item{};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPTSTR>(lpszText);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}
CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    // Grow the buffer until the text fits.
    for (int size = 256;; size *= 4) {
        std::wstring buf(static_cast<std::size_t>(size), L'\0');
        LVITEM item{};
        item.iSubItem = nSubItem;
        item.pszText = buf.data();
        item.cchTextMax = size;
        auto n = static_cast<int>(SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
        // A buffer of 256 holds 255 characters, so a count of 255 may mean the text was cut, and
        // the next try uses 1024; a count of 254 is known to be complete. The size grows fourfold
        // up to 1048576, where the text is returned even if it was cut, so the loop ends.
        if (n < size - 1 || size >= (1 << 20)) return CString(buf.c_str());
    }
}
// With nothing selected GetNextItem gives -1, which becomes 0 and so a null position.
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
    // Positions are item index + 1, so that null ends the walk.
    return reinterpret_cast<POSITION>(static_cast<INT_PTR>(GetNextItem(-1, LVNI_SELECTED) + 1));
}
// Returns the row that pos stands for and moves pos to the next selected one. With rows 2 and 5
// selected the walk starts at 3, returns 2 and sets 6, then returns 5 and sets null. Call it only
// while pos is not null, as null would give row -1 and start the search over.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
    int item = static_cast<int>(reinterpret_cast<INT_PTR>(pos)) - 1;
    pos = reinterpret_cast<POSITION>(static_cast<INT_PTR>(GetNextItem(item, LVNI_SELECTED) + 1));
    return item;
}
BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
    LVITEM item{};
    item.state = nState;
    // Only the bits in the mask change; other state bits of the item keep their value.
    item.stateMask = nMask;
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}
BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
    LVITEM item{};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    item.lParam = static_cast<LPARAM>(dwData);
    return SetItem(&item);
}
DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    LVITEM item{};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    // A failed lookup also gives 0, so a stored 0 cannot be told from a missing item.
    return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}
BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
    // LVM_GETITEMRECT reads which part of the item is wanted from the left field before it
    // overwrites the rectangle, so this must be set before sending.
    lpRect->left = static_cast<LONG>(nCode);
    return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
}

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return createControl(this, WC_TABCONTROL, nullptr, dwStyle, rect, pParentWnd, nID);
}
LONG CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
    TCITEM item{};
    // Without TCIF_IMAGE the control ignores the image field; the overload below sets both bits.
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPTSTR>(lpszItem);
    return InsertItem(nItem, &item);
}
LONG CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage) {
    TCITEM item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = const_cast<LPTSTR>(lpszItem);
    item.iImage = nImage;
    return InsertItem(nItem, &item);
}

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return createControl(this, UPDOWN_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}
// The packed range has the upper limit in the low word and the lower limit in the high word. The
// casts to short keep negative limits: 0xFF9C0064 gives -100 and 100.
void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
    DWORD r = GetRange();
    lower = static_cast<short>(HIWORD(r));
    upper = static_cast<short>(LOWORD(r));
}
// Limits outside the 16-bit range need this form, where the control writes both ints directly.
void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
}
// Returns the previous buddy. A null pWndBuddy is sent on as a null handle.
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy) {
    return FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(hwndOf(pWndBuddy)))));
}
CWnd* CSpinButtonCtrl::GetBuddy() const { return FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }

BOOL CRichEditCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return createControl(this, L"RICHEDIT", nullptr, dwStyle, rect, pParentWnd, nID);
}
void CRichEditCtrl::SetSel(long nStartChar, long nEndChar) {
    CHARRANGE cr{static_cast<LONG>(nStartChar), static_cast<LONG>(nEndChar)};
    SetSel(cr);
}
void CRichEditCtrl::GetSel(long& nStartChar, long& nEndChar) const {
    CHARRANGE cr{};
    GetSel(cr);
    nStartChar = cr.cpMin;
    nEndChar = cr.cpMax;
}
CString CRichEditCtrl::GetSelText() const {
    CHARRANGE cr{};
    GetSel(cr);
    // The selection's length sizes the buffer, with one character more for the terminator. An
    // empty selection returns before any message asks for text.
    long n = cr.cpMax - cr.cpMin;
    if (n <= 0) return CString();
    std::wstring buf(static_cast<std::size_t>(n) + 1, L'\0');
    SendMessage(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buf.data()));
    return CString(buf.c_str());
}

// ---- CMenu -------------------------------------------------------------------------------------

CMenu::~CMenu() { DestroyMenu(); }

HMENU CMenu::GetSafeHmenu() const {
    const CMenu* self = this;
    // The empty assembler statement makes the compiler treat self as possibly changed. Without it
    // the null test could be dropped, because this may be assumed to be non-null.
    asm("" : "+r"(self));  // callers may ask through a null pointer
    return self ? self->m_hMenu : nullptr;
}

// Wrappers made here for menus that no CMenu is attached to belong to the map, and DeleteTempMap
// discards them. Do not delete such a pointer or keep it for long.
CMenu* CMenu::FromHandle(HMENU hMenu) { return menuMap().fromHandle(hMenu); }
void CMenu::DeleteTempMap() { menuMap().deleteTemps(); }

BOOL CMenu::Attach(HMENU hMenu) { return menuMap().attach(m_hMenu, hMenu, this); }

HMENU CMenu::Detach() { return menuMap().detach(m_hMenu, this); }

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(LPCTSTR lpszResourceName) {
    // The module holding the resource is looked up first, so the menu need not be in the
    // executable itself.
    return Attach(::LoadMenuW(AfxFindResourceHandle(lpszResourceName, RT_MENU), lpszResourceName));
}
// The id is packed into a pointer value, which the string overload passes on without reading it as
// text.
BOOL CMenu::LoadMenu(UINT nIDResource) { return LoadMenu(MAKEINTRESOURCE(nIDResource)); }
// Detach runs first, so that the map no longer lists the handle when Windows frees it. Without a
// menu the result is FALSE, which makes the call from the destructor harmless for an empty object.
BOOL CMenu::DestroyMenu() { return m_hMenu ? ::DestroyMenu(Detach()) : FALSE; }

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    return ::AppendMenuW(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}
BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    return ::InsertMenuW(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}
BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    return ::ModifyMenuW(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}
BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) { return ::DeleteMenu(m_hMenu, nPosition, nFlags); }
// Unlike DeleteMenu, this only takes a submenu out of the menu and leaves it alive, so its handle
// still has to be destroyed or used elsewhere.
BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) { return ::RemoveMenu(m_hMenu, nPosition, nFlags); }
UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
    // The result is the item's previous state. The -1 for a missing item becomes 0xFFFFFFFF
    // through the cast, so compare with that and not with a negative number; CheckMenuItem below
    // does the same.
    return static_cast<UINT>(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable));
}
UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
    return static_cast<UINT>(::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck));
}
UINT CMenu::GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
// An item that opens a submenu has no command id and gives 0xFFFFFFFF, as does a bad position.
UINT CMenu::GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }
UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const { return ::GetMenuState(m_hMenu, nID, nFlags); }
int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
    // Text beyond 255 characters is cut. The zeroed buffer makes rString empty if the call fails.
    wchar_t buf[256] = {};
    int n = ::GetMenuStringW(m_hMenu, nIDItem, buf, 256, nFlags);
    rString = buf;
    return n;
}
CMenu* CMenu::GetSubMenu(int nPos) const { return FromHandle(::GetSubMenu(m_hMenu, nPos)); }
BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
    // With TPM_RETURNCMD in the flags the result is the chosen command id, not just success or
    // failure.
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, hwndOf(pWnd), lpRect);
}

// ---- CWaitCursor -----------------------------------------------------------------------------------

CWaitCursor::CWaitCursor() {
    // The constructor adds one and the destructor takes one away, so nested wait cursors balance.
    // Without an application object both do nothing.
    if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(1);
}
CWaitCursor::~CWaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(-1);
}
void CWaitCursor::Restore() {
    // Passing 0 leaves the count alone and only shows the wait cursor again, for instance after a
    // message box has changed it.
    if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(0);
}
