/*
 * Keeps the earned places as a sum settled at earlier rates plus the time since m_dSinceMs at the
 * present one. Remaining and JumpBound compute from it on each call; the spending calls only add
 * to m_dSpent.
 */
#include "GapBudget.h"

#include <algorithm>
#include <cmath>

void CGapBudget::Start(double nowMs) {
    m_dSinceMs = nowMs;
    m_dLastDataMs = nowMs;
    m_dEarned = 0.0;
    m_dSpent = 0.0;
}

void CGapBudget::SetRate(double placesPerSecond, double nowMs) {
    const double rate = std::isfinite(placesPerSecond) && placesPerSecond > 0.0 ? placesPerSecond : 0.0;
    if (rate == m_dRate) return;
    if (IsStarted()) {
        // Settles the old rate first: 10 s at 100 per second stay 1000 places when the rate drops
        // to 50.
        m_dEarned += std::max(nowMs - m_dSinceMs, 0.0) / 1000.0 * m_dRate;
        m_dSinceMs = std::max(nowMs, m_dSinceMs);
    }
    m_dRate = rate;
}

double CGapBudget::Remaining(double nowMs) const {
    if (!IsStarted()) return 0.0;
    const double earned = m_dEarned + std::max(nowMs - m_dSinceMs, 0.0) / 1000.0 * m_dRate;
    // The drift allowance grows in whole places: 2500 earned add 2, fewer than 1000 add none.
    return std::max(earned + std::floor(earned * kClockDrift) + Margin() - m_dSpent, 0.0);
}

double CGapBudget::JumpBound(double nowMs) const {
    if (!IsStarted()) return 0.0;
    const double since = std::max(nowMs - m_dLastDataMs, 0.0) / 1000.0 * m_dRate + Margin();
    return std::min(Remaining(nowMs), since);
}

bool CGapBudget::Spend(double nowMs, unsigned long places) {
    if (static_cast<double>(places) > JumpBound(nowMs)) return false;
    m_dSpent += static_cast<double>(places);
    return true;
}

unsigned long CGapBudget::SpendUpTo(double nowMs, unsigned long places) {
    // Only whole places are spent: with 7.9 remaining, a request for 10 gets 7.
    const double remaining = std::floor(Remaining(nowMs));
    const unsigned long spent =
        static_cast<double>(places) <= remaining ? places : static_cast<unsigned long>(remaining);
    m_dSpent += static_cast<double>(spent);
    return spent;
}

unsigned long CGapBudget::Charge(double nowMs, unsigned long places) {
    // Without a rate the time measures nothing: the data are the stream's.
    const unsigned long spent = m_dRate > 0.0 ? SpendUpTo(nowMs, places) : places;
    if (IsStarted()) m_dLastDataMs = std::max(nowMs, m_dLastDataMs);
    return spent;
}
