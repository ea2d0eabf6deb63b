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

// Finds the item and, when it is to stop taking input, moves the focus off
// it first if asked; then `apply` changes it.
BOOL changeItem(HWND hDlg, int id, BOOL state, int flags, void (*apply)(HWND, bool)) {
    HWND hItem = findItem(hDlg, id);
    if (!hItem) return FALSE;
    if (!state && (flags & KVO_DLGITEM_MOVE_FOCUS)) moveFocusAway(hDlg, hItem);
    apply(hItem, state != FALSE);
    return TRUE;
}

}  // namespace

BOOL KvoSetDlgItemState(HWND dialog, int id, BOOL state, int flags) {
    return changeItem(dialog, id, state, flags, [](HWND item, bool on) { EnableWindow(item, on ? TRUE : FALSE); });
}

BOOL KvoShowDlgItem(HWND dialog, int id, BOOL state, int flags) {
    return changeItem(dialog, id, state, flags, [](HWND item, bool on) { ShowWindow(item, on ? SW_SHOW : SW_HIDE); });
}
