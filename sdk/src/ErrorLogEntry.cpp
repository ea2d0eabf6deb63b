#include "ErrorLogEntry.h"

#include <cmath>

bool ErrorLogEntry::operator<(const ErrorLogEntry& other) const {
    const bool nan = std::isnan(m_dHours);
    const bool otherNan = std::isnan(other.m_dHours);
    if (nan != otherNan) return otherNan;  // numbers first
    if (!nan && m_dHours != other.m_dHours) return m_dHours < other.m_dHours;
    return m_nID < other.m_nID;
}
