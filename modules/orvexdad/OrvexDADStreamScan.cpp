/*
 * Returns a scan record to its empty state.
 */
#include "OrvexDADStreamScan.h"

#include <algorithm>
#include <iterator>

void CStreamScan::Clear() {
    m_nState = 0;
    m_dwErrors = 0;
    m_nStart = 200;
    m_nCount = 0;
    m_nStep = 0;
    std::fill(std::begin(m_dRaw), std::end(m_dRaw), 0.0);
    std::fill(std::begin(m_dSmoothed), std::end(m_dSmoothed), 0.0);
    std::fill(std::begin(m_dValue), std::end(m_dValue), 0.0);
    // Decoding writes flags at sample indexes only, so old ones would otherwise survive.
    std::fill(std::begin(m_nFlag), std::end(m_nFlag), 0);
}
