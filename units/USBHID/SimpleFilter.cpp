/*
 * Debounces one input by timing from its latest change and holding the old output meanwhile.
 */
#include "SimpleFilter.h"

#include <cmath>

CSimpleFilter::CSimpleFilter(double filterTime) { SetFilterTime(filterTime); }

void CSimpleFilter::SetFilterTime(double filterTime) { m_dFilterTime = std::fabs(filterTime); }

long CSimpleFilter::Filter(double time, long input) {
    if (!m_nInitialised) {
        m_nLastInput = input;
        m_dLastChangeTime = time;
        m_nInitialised = 1;
        m_nOutput = input;
        return input;
    }
    // With 40 ms, a change at 100 that reverts at 120 never reaches the output.
    if (input != m_nLastInput) m_dLastChangeTime = time;
    m_nLastInput = input;
    if (time - m_dLastChangeTime < m_dFilterTime) return m_nOutput;
    m_nOutput = input;
    return input;
}
