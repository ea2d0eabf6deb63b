#include "OrvexDADSmoothing.h"

#include <algorithm>

#include "OrvexDADCommonDetectorMethod.h"
#include "Units.h"

namespace {

constexpr int kValuePlaces = 2;

constexpr double kRates[ORVEXDAD_RATE_MODES] = {5.0, 2.5, 1.0};

}  // namespace

double GetOrvexDADRate(int mode) { return kRates[mode >= 0 && mode < ORVEXDAD_RATE_MODES ? mode : 0]; }

void COrvexDADSmoothing::Reset() {
    m_nTimeConstant = ORVEXDAD_DEFAULT_TIME_CONSTANT;
    m_nRateMode = 0;
    m_nPacketCounter = 0;
    m_bPrimed = false;
}

bool COrvexDADSmoothing::SetTimeConstant(int index) {
    if (index < 0 || index >= ORVEXDAD_TIME_CONSTANTS) return false;
    m_nTimeConstant = index;
    return true;
}

double COrvexDADSmoothing::GetCoefficient() const {
    // The method's table: one list of the time constants for both.
    return g_OrvexDADTimeConstants[std::clamp(m_nTimeConstant.load(), 0, ORVEXDAD_TIME_CONSTANTS - 1)].coefficient;
}

void COrvexDADSmoothing::Smooth(CStreamScan& scan) {
    const int count = std::clamp(scan.m_nCount, 0, ORVEXDAD_SCAN_POINTS);
    if (!m_bPrimed) {
        std::copy(scan.m_dRaw, scan.m_dRaw + count, scan.m_dSmoothed);
        m_bPrimed = true;
    } else {
        const double a = GetCoefficient();
        // a * raw + (1 - a) * smoothed, written as a step towards the raw
        // value so that a value standing still stays exact.
        for (int i = 0; i < count; ++i) scan.m_dSmoothed[i] += a * (scan.m_dRaw[i] - scan.m_dSmoothed[i]);
    }
    // What the subdevices read carries the detector's whole mAU and two
    // places more (the quarters of the straight line between two samples 4 nm
    // apart stay exact); the filter goes on from its unrounded values.
    for (int i = 0; i < count; ++i) scan.m_dValue[i] = KvoRoundValue(scan.m_dSmoothed[i], kValuePlaces);
}

bool COrvexDADSmoothing::IsDue(unsigned counter) const {
    switch (m_nRateMode.load()) {
    case 1: return counter % 2 == 0;
    case 2: return counter % 5 == 0;
    default: return true;
    }
}

bool COrvexDADSmoothing::NextPacketDue() { return IsDue(m_nPacketCounter.fetch_add(1)); }
