#include "GapBudget.h"

#include <algorithm>
#include <cmath>

void CGapBudget::Start(double nowMs) {
    m_dSinceMs = nowMs;
    m_dEarned = 0.0;
    m_dSpent = 0.0;
}

void CGapBudget::SetRate(double placesPerSecond, double nowMs) {
    const double rate = std::isfinite(placesPerSecond) && placesPerSecond > 0.0 ? placesPerSecond : 0.0;
    if (rate == m_dRate) return;
    if (IsStarted()) {
        m_dEarned += std::max(nowMs - m_dSinceMs, 0.0) / 1000.0 * m_dRate;
        m_dSinceMs = std::max(nowMs, m_dSinceMs);
    }
    m_dRate = rate;
}

double CGapBudget::Remaining(double nowMs) const {
    if (!IsStarted()) return 0.0;
    const double earned = m_dEarned + std::max(nowMs - m_dSinceMs, 0.0) / 1000.0 * m_dRate;
    return std::max(earned + m_dMarginSeconds * m_dRate + m_dMarginPlaces - m_dSpent, 0.0);
}

bool CGapBudget::Spend(double nowMs, unsigned long places) {
    if (static_cast<double>(places) > Remaining(nowMs)) return false;
    m_dSpent += static_cast<double>(places);
    return true;
}

unsigned long CGapBudget::SpendUpTo(double nowMs, unsigned long places) {
    const double remaining = std::floor(Remaining(nowMs));
    const unsigned long spent =
        static_cast<double>(places) <= remaining ? places : static_cast<unsigned long>(remaining);
    m_dSpent += static_cast<double>(spent);
    return spent;
}
