/*
 * Keeps a running level and slope for each signal number: PutSamples advances a filter and
 * GetSignalLevel reads its last result.
 */
#include "Pemra_FRCSignalFilters.h"

bool CPemra_FRCSignalFilters::SetSignalFilter(long number, int length) {
    std::lock_guard guard(m_Lock);
    m_Filters[number].SetLength(length);
    return true;
}

bool CPemra_FRCSignalFilters::ResetSignalFilter(long number) {
    std::lock_guard guard(m_Lock);
    m_Filters[number].Reset();
    return true;
}

bool CPemra_FRCSignalFilters::GetSignalLevel(long number, double* level, double* slope) {
    std::lock_guard guard(m_Lock);
    // Even a query creates the filter of an unknown number; its count of 0 then gives false.
    const CFRCValue& value = m_Filters[number];
    if (value.count == 0) return false;
    if (level) *level = value.level;
    if (slope) *slope = value.slope;
    return true;
}

bool CPemra_FRCSignalFilters::PutSamples(long number, const double* samples, long count, double& level,
                                         double& slope) {
    if (!samples || count <= 0) return false;
    std::lock_guard guard(m_Lock);
    CFRCValue& value = m_Filters[number];
    // Each step builds on the one before, so the samples must stay in time order.
    for (long i = 0; i < count; ++i) value.Step(samples[i]);
    level = value.level;
    slope = value.slope;
    return true;
}
