// The text of a list or combo box row, read with the control's own
// length and text messages (LB_GETTEXTLEN/LB_GETTEXT, CB_GETLBTEXTLEN/
// CB_GETLBTEXT); empty for a row that does not exist.
#pragma once

#include <afxwin.h>

#include <string>

namespace kvo::mfc::detail {

inline CString rowText(HWND control, UINT lengthMessage, UINT textMessage, int row) {
    auto n = static_cast<int>(::SendMessageW(control, lengthMessage, static_cast<WPARAM>(row), 0));
    if (row < 0 || n < 0) return CString();
    std::wstring buf(static_cast<std::size_t>(n) + 1, L'\0');
    ::SendMessageW(control, textMessage, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(buf.data()));
    return CString(buf.c_str());
}

}  // namespace kvo::mfc::detail
