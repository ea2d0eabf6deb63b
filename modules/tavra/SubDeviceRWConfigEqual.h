// The comparison of the runtime's part of a subdevice user record (index,
// name, user units), which the runtime leaves to the records: each Tavra
// record compares it before its own fields.
#pragma once

#include "DataClass.h"
#include "TavraTexts.h"

inline bool SubDeviceRWConfigEqual(const CSubDeviceRWConfig& a, const CSubDeviceRWConfig& b) {
    return a.m_nIndex == b.m_nIndex && StringsEqual(a.m_strName, b.m_strName) && a.m_Units.operator==(b.m_Units);
}
