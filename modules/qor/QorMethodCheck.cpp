/*
 * Compares a method's settings with limits from the read-only configuration, the model rules and
 * the shared value constants, and reports every setting outside them. Both functions work the same
 * way: a local CMethodCheck is bound to the caller's text, a failed comparison calls Fail and the
 * code goes on, and GetResult gives the verdict at the end. No comparison relies on an earlier one
 * having passed, so a new check can be added without regard to the others. The integer limits
 * themselves are accepted values.
 */
#include "QorMethodCheck.h"

#include <algorithm>

#include "MethodCheck.h"
#include "QorCommonDetectorMethod.h"
#include "QorMethodValues.h"
#include "QorModel.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "QorTimeConstants.h"
#include "qor_subdevices.h"

namespace {
constexpr int kAnalogOffsetMin = -100, kAnalogOffsetMax = 500;
// The spectra share the line with the channels; other instruments than the
// series 18 carry at most this rate with them.
constexpr double kOlderPdaRate = 5.0;
// The method's list of time constants ends at index 8 ("0.1 s"); the weight
// table and the instrument know index 9 too.
constexpr int kQorLastTimeConstIdx = kQorTimeConstWeightCount - 1;
}  // namespace

long CheckQorDetectorMethod(const CQorCommonDetectorMethod& m, const CQorROConfig& ro, const CQorRWConfig& rw,
                            CString& errors) {
    CMethodCheck check(errors);
    const bool series18 = ro.IsSeries18Model();
    const double rate = m.m_nSampleRate;
    // With the PDA off, the sample rate is not checked here at all.
    if (rw.m_bEnablePDA) {
        if (series18) {
            const DWORD baud = static_cast<DWORD>(ro.m_nBaudRate);
            const double limit = GetMaxPdaRate(baud);
            // The baud rate matters only on the serial interface; a series-18 instrument connected
            // otherwise has no rate limit here. At 115200 baud GetMaxPdaRate gives 5, so a rate of
            // 5 passes and 10 is refused.
            if (rw.m_nInterface == CQorRWConfig::INTERFACE_SERIAL && rate > limit)
                check.Fail(IDS_QOR_BAD_PDA_RATE_BAUD, rate, limit, static_cast<unsigned>(baud));
        } else if (rate > kOlderPdaRate) {
            check.Fail(IDS_QOR_BAD_PDA_RATE, rate, kOlderPdaRate);
        }
    }
    int bwMin = 0, bwMax = 0;
    ro.GetBandwidthRange(bwMin, bwMax);
    if (m.m_nBandWidth < bwMin || m.m_nBandWidth > bwMax)
        check.Fail(IDS_QOR_BAD_BANDWIDTH, static_cast<unsigned>(m.m_nBandWidth), static_cast<unsigned>(bwMin),
                   static_cast<unsigned>(bwMax));
    if (CMethodCheck::IsOutOfRangeDbl(m.m_dDThreshold, kQorDThresholdMin, kQorDThresholdMax))
        check.Fail(IDS_QOR_BAD_THRESHOLD, m.m_dDThreshold, kQorDThresholdMin, kQorDThresholdMax);
    // The index selects the smoothing weight and travels as one digit: one
    // outside the weight table (0..9, as the instrument may report it) would
    // smooth with a weight nobody chose.
    if (m.m_nTimeConstIdx < 0 || m.m_nTimeConstIdx > kQorLastTimeConstIdx)
        check.Fail(IDS_QOR_BAD_TIME_CONSTANT, static_cast<int>(m.m_nTimeConstIdx), 0, kQorLastTimeConstIdx);
    // The model decides how many wavelengths count, and the array size caps that number, so the
    // loop stays inside m_nWavelength. For a one-channel model only A is checked; what the method
    // holds for B to D cannot refuse it.
    const int channels = std::min(ro.GetModelChannelCount(), int(CQorCommonDetectorMethod::CHANNELS));
    for (int i = 0; i < channels; ++i) {
        if (m.m_nWavelength[i] < ro.m_nWLMin || m.m_nWavelength[i] > ro.m_nWLMax)
            check.Fail(IDS_QOR_BAD_WAVELENGTH, static_cast<TCHAR>(L'A' + i), static_cast<unsigned>(m.m_nWavelength[i]),
                       static_cast<unsigned>(ro.m_nWLMin), static_cast<unsigned>(ro.m_nWLMax));
    }
    // Other instruments skip both groups, so thresholds or offsets out of range in the method do
    // not refuse it there.
    if (series18) {
        const LPCTSTR names[2] = {L"S1", L"S2"};
        for (int i = 0; i < 2; ++i)
            if (m.m_nDOThresh[i] < kQorOutputThresholdMin || m.m_nDOThresh[i] > kQorOutputThresholdMax)
                check.Fail(IDS_QOR_BAD_OUTPUT_THRESHOLD, names[i], static_cast<int>(m.m_nDOThresh[i]),
                           kQorOutputThresholdMin, kQorOutputThresholdMax);
        for (int i = 0; i < CQorCommonDetectorMethod::ANALOG_OUTPUTS; ++i)
            if (m.m_nAOffset[i] < kAnalogOffsetMin || m.m_nAOffset[i] > kAnalogOffsetMax)
                check.Fail(IDS_QOR_BAD_ANALOG_OFFSET, static_cast<TCHAR>(L'A' + i), static_cast<int>(m.m_nAOffset[i]),
                           kAnalogOffsetMin, kAnalogOffsetMax);
    }
    return check.GetResult();
}

long CheckQorPdaMethod(const CQorCommonDetectorMethod& m, const CQorROConfig& ro, CString& errors) {
    CMethodCheck check(errors);
    const DWORD lower = static_cast<DWORD>(ro.m_nWLMin), upper = static_cast<DWORD>(ro.m_nWLMax);
    if (m.m_nWLStart < ro.m_nWLMin || m.m_nWLStart > ro.m_nWLMax)
        check.Fail(IDS_QOR_BAD_PDA_START, static_cast<unsigned>(m.m_nWLStart), lower, upper);
    if (m.m_nWLEnd < ro.m_nWLMin || m.m_nWLEnd > ro.m_nWLMax)
        check.Fail(IDS_QOR_BAD_PDA_END, static_cast<unsigned>(m.m_nWLEnd), lower, upper);
    // Tested whether or not the two range checks passed. With limits 200 to 600, a start of 700
    // and an end of 300 give the start message and this one; equal start and end pass.
    if (m.m_nWLStart > m.m_nWLEnd)
        check.Fail(IDS_QOR_BAD_PDA_ORDER, static_cast<unsigned>(m.m_nWLStart), static_cast<unsigned>(m.m_nWLEnd));
    return check.GetResult();
}
