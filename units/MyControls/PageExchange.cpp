#include "PageExchange.h"

#include "MyNumEdit.h"

namespace {
// Whether the user can change the control: enabled, and not a read-only edit.
bool isChangeable(HWND control) {
    if (!control || !::IsWindowEnabled(control)) return false;
    return (::GetWindowLongW(control, GWL_STYLE) & ES_READONLY) == 0;
}

template <class Value, class... Decimals>
void exchangeNumber(CDataExchange* pDX, int id, CMyNumEdit& edit, Value& value, Decimals... decimals) {
    if (!pDX->m_bSaveAndValidate || isChangeable(::GetDlgItem(pDX->m_pDlgWnd->GetSafeHwnd(), id))) {
        // DDX_NumEdit writes what it read before it refuses it: the field
        // takes the number only once it is accepted.
        Value read = value;
        DDX_NumEdit(pDX, id, edit, read, decimals...);
        value = read;
        return;
    }
    DDX_Control(pDX, id, edit);
    Value read{};
    if (edit.GetValue(read)) value = read;
}
}  // namespace

void DDX_PageRadio(CDataExchange* pDX, int id, LONG& value) {
    int index = static_cast<int>(value);
    DDX_Radio(pDX, id, index);
    if (pDX->m_bSaveAndValidate && index >= 0) value = index;
}

void DDX_PageNumEdit(CDataExchange* pDX, int id, CMyNumEdit& edit, int& value) {
    exchangeNumber(pDX, id, edit, value);
}

void DDX_PageNumEdit(CDataExchange* pDX, int id, CMyNumEdit& edit, double& value, int decimals) {
    exchangeNumber(pDX, id, edit, value, decimals);
}

void RefusePageExchange(CDataExchange* pDX, int id, const CString& text) {
    if (!pDX->m_bSaveAndValidate) return;
    pDX->PrepareCtrl(id);
    HWND owner = pDX->m_pDlgWnd ? pDX->m_pDlgWnd->GetSafeHwnd() : nullptr;
    ::MessageBox(owner, text, L"Invalid Input value", MB_OK | MB_ICONEXCLAMATION);
    pDX->Fail();
}
