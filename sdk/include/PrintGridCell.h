// One cell of a print table row: its width, the index of its text format
// in the table's format list, and its text. A width of 0 or more is
// absolute; a negative width is a weight (its absolute value) in the
// sharing of the row's free width.
#pragma once

#include <afxwin.h>

class CPrintGridCell {
public:
    CPrintGridCell() = default;
    CPrintGridCell(int width, int format, LPCTSTR text) : m_nWidth(width), m_nFormat(format), m_strText(text) {}

    bool IsProportional() const { return m_nWidth < 0; }

    int m_nWidth = -100;
    int m_nFormat = -1;
    CString m_strText;
};
