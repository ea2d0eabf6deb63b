#include "SDKFunctions.h"
#include "kvobase.h"

namespace {

// Moves the focus off `item` (or off a child of it) to the dialog's next tab
// stop before the item stops taking input.
void moveFocusAway(HWND dialog, HWND item) {
    HWND focus = GetFocus();
    if (!focus || (focus != item && !IsChild(item, focus))) return;
    HWND next = GetNextDlgTabItem(dialog, item, FALSE);
    if (next && next != item)
        SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
    else
        SetFocus(dialog);  // no other stop: the dialog keeps the keyboard
}

HWND findItem(HWND hDlg, int id) {
    if (!KVO_ASSERT(hDlg && IsWindow(hDlg))) return nullptr;
    HWND hItem = GetDlgItem(hDlg, id);
    KVO_ASSERT(hItem);
    return hItem;
}

}  // namespace

BOOL KvoSetDlgItemState(HWND dialog, int id, BOOL state, int flags) {
    HWND item = findItem(dialog, id);
    if (!item) return FALSE;
    if (!state && (flags & KVO_DLGITEM_MOVE_FOCUS)) moveFocusAway(dialog, item);
    EnableWindow(item, state ? TRUE : FALSE);
    return TRUE;
}

BOOL KvoShowDlgItem(HWND dialog, int id, BOOL state, int flags) {
    HWND item = findItem(dialog, id);
    if (!item) return FALSE;
    if (!state && (flags & KVO_DLGITEM_MOVE_FOCUS)) moveFocusAway(dialog, item);
    ShowWindow(item, state ? SW_SHOW : SW_HIDE);
    return TRUE;
}
