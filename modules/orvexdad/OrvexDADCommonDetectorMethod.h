// The part of an OrvexDAD method that every subdevice of the device shares:
// the sample rate, the wavelengths of channels A to D, the time constant
// (an index into the table below), what the run does with the lamp and
// whether it starts with an autozero. The device's method pool keeps one per
// device index and the subdevices' pool methods point to it. Read and
// written on the station's thread (methods), the window thread (pages) and
// the poll thread (sending the method), always under the pool's lock.
//
// The class stores what it is given: the ranges are the method pages' and
// the method checks' business.
#pragma once

#include "CommonDetectorMethod.h"

class COrvexDADCommonDetectorMethod : public CCommonDetectorMethod {
public:
    enum { CHANNELS = 4 };
    enum { LAMP_KEEP = 0, LAMP_ON = 1, LAMP_OFF = 2 };
    static constexpr long kDefaultWavelength = 254;  // nm
    static constexpr long kDefaultTimeConstant = 3;  // "1 s"

    COrvexDADCommonDetectorMethod();
    COrvexDADCommonDetectorMethod(const COrvexDADCommonDetectorMethod&) = default;
    COrvexDADCommonDetectorMethod& operator=(const COrvexDADCommonDetectorMethod& other) {
        COrvexDADCommonDetectorMethod::operator=(static_cast<const CCommonMethod&>(other));
        return *this;
    }
    ~COrvexDADCommonDetectorMethod() override;

    // Rate 10 Hz, every wavelength 254 nm, time constant 1 s, lamp kept, no
    // autozero.
    void SetDefault() override;
    // Another class of common part: reported, only the base part is copied.
    CCommonMethod& operator=(const CCommonMethod& other) override;
    // Another class is reported and unequal.
    bool operator==(const CCommonMethod& other) const override;
    // The rate, "WavelengthA".."WavelengthD", "TimeConstant", "LampState",
    // "Autozero", all integers but the rate.
    void Save(CKeyNode* node) override;
    // The base first (false: nothing else is read). Every key is read; a
    // missing one keeps its setting and makes the result false.
    bool Load(CKeyNode* node) override;

    long m_nWavelength[CHANNELS];  // nm, channels A..D
    long m_nTimeConstant;          // index into g_OrvexDADTimeConstants
    long m_nLampState;             // LAMP_*
    long m_nAutozero;              // 0 or 1: autozero at the run's start

private:
    // Calls visit(key, mine, theirs) for every setting in key order: one
    // list drives save, load, copy and compare.
    template <class Self, class Other, class Visit>
    static void ForEachSetting(Self& self, Other& other, Visit&& visit);
};

// The time constants the instrument smooths its stream with: the text the
// user sees, and the coefficient a = 2 / (10 T - 1) of the exponential
// filter smoothed = a raw + (1 - a) smoothed that the stream (5 lines a
// second) runs for the time constant T in seconds. Read-only; any thread.
struct OrvexDADTimeConstant {
    LPCTSTR text;
    double coefficient;
};
inline constexpr int kOrvexDADTimeConstantCount = 8;
extern const OrvexDADTimeConstant g_OrvexDADTimeConstants[kOrvexDADTimeConstantCount];

// The coefficient of a time-constant index; false (coefficient untouched)
// for an index outside the table.
bool GetOrvexDADTimeConstantCoefficient(long index, double& coefficient);

// The string ids of the lamp-state choices by LampState (keep, on, off); the
// 0 ends the list.
extern const UINT g_nOrvexDADLampStateIds[4];
