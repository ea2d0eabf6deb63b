/*
 * Buffers time and value pairs under one lock until a reader takes them, oldest first; both arrays
 * grow and shrink together, so equal indexes belong together.
 */
#include "Pemra_FRCOutputSignal.h"

#include <algorithm>

bool CPemra_FRCOutputSignal::Append(double time, double value, const Notify& notify) {
    const long id = m_nId.load();
    // An id of -1 means the point is dropped and nobody is notified.
    if (id == -1) return false;
    std::lock_guard guard(m_Lock);
    m_Times.push_back(time);
    m_Values.push_back(value);
    if (notify) notify(id, static_cast<long>(m_Times.size()));
    return true;
}

bool CPemra_FRCOutputSignal::Take(long* count, double* times, double* values) {
    if (!count) return false;
    std::lock_guard guard(m_Lock);
    // Asking for 100 of 30 points gives 30, and a negative request gives 0, for which null buffers
    // are accepted.
    const long n = std::clamp(*count, 0L, static_cast<long>(m_Times.size()));
    if (n > 0 && (!times || !values)) return false;
    std::copy_n(m_Times.begin(), n, times);
    std::copy_n(m_Values.begin(), n, values);
    m_Times.erase(m_Times.begin(), m_Times.begin() + n);
    m_Values.erase(m_Values.begin(), m_Values.begin() + n);
    *count = n;
    return true;
}

void CPemra_FRCOutputSignal::Clear() {
    std::lock_guard guard(m_Lock);
    m_Times.clear();
    m_Values.clear();
}

long CPemra_FRCOutputSignal::GetCount() const {
    std::lock_guard guard(m_Lock);
    return static_cast<long>(m_Times.size());
}
