/*
 * Writes a name and value as one RTF line; a heading shows only its value, in bold. Null texts are
 * stored as empty.
 */
#include "InfoItem.h"

#include "ReportRtf.h"

void InfoItem::Set(LPCTSTR name, LPCTSTR value) {
    m_strName = name ? name : L"";
    m_strValue = value ? value : L"";
}

CString InfoItem::ToRtf() const {
    CString line;
    if (IsHeader())
        line.Format(L"{\\b %s}\\par\n", RtfEscape(m_strValue).GetString());
    else
        line.Format(L"%s: \\tab %s \\par\n", RtfEscape(m_strName).GetString(), RtfEscape(m_strValue).GetString());
    return line;
}
