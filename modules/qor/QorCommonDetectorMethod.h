// The part of a Qor method that the Detector subdevice (channels A to D) and
// the PDA subdevice share: every instrument setting the method sends (sample
// rate, time constant, bandwidth, lamp handling, the computed D channel, the
// four channel wavelengths, the PDA scan range, display, sound, leak,
// key-lock, digital input and output and analog output settings). The
// device's method pool keeps one per device index and both subdevices' pool
// methods point to it, so a setting changed through one is the setting of
// both. Read and written on the station's thread (methods), the window
// thread (pages) and the poll thread (sending the method), always under the
// pool's lock.
//
// The class stores what it is given: the ranges are the method pages' and
// the method checks' business, so a method from elsewhere shows the check
// its own faults rather than silently becoming another method.
#pragma once

#include <iterator>

#include "CommonDetectorMethod.h"
#include "EqualWithin.h"

class CQorCommonDetectorMethod : public CCommonDetectorMethod {
public:
    enum { CHANNELS = 4, DIGITAL_INPUTS = 2, DIGITAL_OUTPUTS = 2, ANALOG_OUTPUTS = 4 };
    enum { LAMP_KEEP = 0, LAMP_ON = 1, LAMP_OFF = 2 };
    // The method's default time-constant index ("1 s").
    static constexpr LONG kDefaultTimeConstIdx = 2;
    // DThreshold is compared within this tolerance (mAU).
    static constexpr double kThresholdTolerance = 1e-6;

    CQorCommonDetectorMethod();
    CQorCommonDetectorMethod(const CQorCommonDetectorMethod&) = default;
    CQorCommonDetectorMethod& operator=(const CQorCommonDetectorMethod& other) {
        CQorCommonDetectorMethod::operator=(static_cast<const CCommonMethod&>(other));
        return *this;
    }
    ~CQorCommonDetectorMethod() override;

    // The base rate 10.0 and every setting's default.
    void SetDefault() override;
    // Another class of common part: reported, only the base part is copied.
    CCommonMethod& operator=(const CCommonMethod& other) override;
    // Every setting exactly, DThreshold within kThresholdTolerance; another
    // class is reported and unequal.
    bool operator==(const CCommonMethod& other) const override;
    void Save(CKeyNode* node) override;
    // The base first (false: nothing else is read). Every key is read; a
    // missing one keeps its setting (a method of an older module version)
    // and makes the result false.
    bool Load(CKeyNode* node) override;

    // Settings in the order of their keys; SetDefault gives their defaults.
    LONG m_nSampleRate;         // Hz: 20, 10, 5, 2 or 1
    LONG m_nLampState;          // LAMP_*
    LONG m_nTimeConstIdx;       // 0..8, QorTimeConstants.h
    LONG m_nBandWidth;          // nm
    bool m_bAutoLampMode;
    LONG m_nDFunc;              // D-channel function 0..8
    double m_dDThreshold;       // mAU, A/B threshold of the D function
    bool m_bStartAutozero;
    LONG m_nWavelength[CHANNELS];  // nm, channels A..D
    LONG m_nWLStart;            // nm, PDA scan range
    LONG m_nWLEnd;
    LONG m_nBeepMask;           // bits: keyboard, errors, warnings, operations, state change
    LONG m_nNegativeRange;
    LONG m_nLeakMode;
    LONG m_nChanSel;            // display: A, B, C, D, ABCD
    LONG m_nBrightness;         // display 0..7
    LONG m_nRemoteKeyLock;
    LONG m_nDInCfg[DIGITAL_INPUTS];
    LONG m_nDOutCfg[DIGITAL_OUTPUTS];
    LONG m_nDOThresh[DIGITAL_OUTPUTS];  // mAU, S1 and S2
    LONG m_nARatio[ANALOG_OUTPUTS];     // ratio index, channels A..D
    LONG m_nAOffset[ANALOG_OUTPUTS];    // mV

private:
    // Calls visit(key, mine, theirs) for every setting in key order, with the
    // settings of this object and of `other` (the same object for one-sided
    // walks): one list drives save, load, copy and compare.
    template <class Self, class Other, class Visit>
    static void ForEachSetting(Self& self, Other& other, Visit&& visit);
};

// The sample rates the detector offers, in the order of the method pages'
// rate list; the 0 ends the list.
inline constexpr double s_dQor_DetectorRates[] = {20.0, 10.0, 5.0, 2.0, 1.0, 0.0};
inline constexpr int kQorDetectorRateCount = static_cast<int>(std::size(s_dQor_DetectorRates)) - 1;

// The sample rate the detector offers nearest to `rate` (Hz, by ratio; a
// rate of 0 or less counts as 1): `rate` gets it, `index` its place in the
// list 20, 10, 5, 2, 1. The first of two equally near rates wins.
void SnapToDetectorRate(LONG& rate, int& index);
