// The comparison of the runtime's part of a subdevice user record (index,
// name, user units), which the runtime leaves to the records: each module's
// record compares it before its own fields. Names compare exactly (case and
// length), as the station tells channels apart by them.
#pragma once

#include <string_view>

#include "DataClass.h"

inline bool SubDeviceRWConfigEqual(const CSubDeviceRWConfig& a, const CSubDeviceRWConfig& b) {
    const std::wstring_view nameA(a.m_strName.GetString(), static_cast<size_t>(a.m_strName.GetLength()));
    const std::wstring_view nameB(b.m_strName.GetString(), static_cast<size_t>(b.m_strName.GetLength()));
    return a.m_nIndex == b.m_nIndex && nameA == nameB && a.m_Units.operator==(b.m_Units);
}
