/*
 * Carries a check box's state to and from a bool, a BOOL or bits of a byte during dialog data
 * exchange. The bool pointer version talks to the control; the BOOL and mask versions pass it a
 * local bool and write back only when saving.
 */
#include <afxwin.h>

#include "SDKFunctions.h"
#include "kvobase.h"

namespace {

// The box's state; -1 for the third state, which says nothing about the
// value and so changes nothing when the dialog stores its data.
int checkOf(HWND box) {
    switch (::SendMessageW(box, BM_GETCHECK, 0, 0)) {
    case BST_CHECKED: return 1;
    case BST_UNCHECKED: return 0;
    default: return -1;
    }
}

void setCheck(HWND box, bool on) { ::SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

}  // namespace

void KvoDDXCheck(CDataExchange* pDX, int nIDC, bool* value) {
    if (!KVO_ASSERT(pDX && value)) return;
    HWND box = pDX->PrepareCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        setCheck(box, *value);
        return;
    }
    const int state = checkOf(box);
    if (state >= 0) *value = state == 1;
}

void KvoDDXCheck(CDataExchange* pDX, int nIDC, bool& value) { KvoDDXCheck(pDX, nIDC, &value); }

void KvoDDXCheck(CDataExchange* pDX, int nIDC, BOOL* value) {
    if (!KVO_ASSERT(value)) return;
    // The local starts from the stored value, so a box in the third state hands that back.
    bool b = *value != FALSE;
    KvoDDXCheck(pDX, nIDC, &b);
    if (pDX && pDX->m_bSaveAndValidate) *value = b ? TRUE : FALSE;
}

void KvoDDXCheck(CDataExchange* pDX, int nIDC, BYTE* flags, BYTE mask) {
    if (!KVO_ASSERT(flags && mask != 0)) return;
    bool b = (*flags & mask) != 0;
    KvoDDXCheck(pDX, nIDC, &b);
    // Only the mask bits change: flags 0x05 with mask 0x04 become 0x01 when the box is unchecked
    // and stay 0x05 when it is checked.
    if (pDX && pDX->m_bSaveAndValidate) *flags = static_cast<BYTE>(b ? (*flags | mask) : (*flags & ~mask));
}
