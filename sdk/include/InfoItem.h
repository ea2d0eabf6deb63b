// One line of the device information report: a name and a value, or a
// heading (no name, a value).
#pragma once

#include "kvo/win/cstring.h"

class InfoItem {
public:
    InfoItem() = default;
    InfoItem(LPCTSTR name, LPCTSTR value) { Set(name, value); }

    // A null text gives an empty one.
    void Set(LPCTSTR name, LPCTSTR value);
    void SetHeader(LPCTSTR value) { Set(nullptr, value); }
    // No name and a value; an item with both texts empty is an ordinary line.
    bool IsHeader() const { return m_strName.IsEmpty() && !m_strValue.IsEmpty(); }

    // "{\b heading}\par" or "name: \tab value \par", texts escaped.
    CString ToRtf() const;

    const CString& GetName() const { return m_strName; }
    const CString& GetValue() const { return m_strValue; }

private:
    CString m_strName;
    CString m_strValue;
};
