// The comparison of the runtime's part of a subdevice user record (index,
// name, user units), which the runtime leaves to the records: each module's
// record compares it before its own fields. Names compare exactly (case and
// length), as the station tells channels apart by them.
#pragma once

#include "ConfigKeys.h"
#include "DataClass.h"

inline bool SubDeviceRWConfigEqual(const CSubDeviceRWConfig& a, const CSubDeviceRWConfig& b) {
    return a.m_nIndex == b.m_nIndex && ConfigTextsEqual(a.m_strName, b.m_strName) && a.m_Units.operator==(b.m_Units);
}
