// The part of an UlmarDAD channel method that the instrument has once: the
// sampling rate (the base's), the time constant (an index into the
// time-constant texts), the half width, what the lamp does when the method is
// sent, the autozero at the run's start, the D channel's function and its A/B
// threshold. Every channel's method carries one; what is sent is the master
// channel's. Kept by the channel's pool method (or the device's shared slot)
// and used under the pool's lock on the station's, the window's and the poll
// thread.
//
// The class stores what it is given: ranges are the check's and the page's.
#pragma once

#include "CommonDetectorMethod.h"

class CUlmarDADCommonDetectorMethod : public CCommonDetectorMethod {
public:
    static constexpr long kDefaultTimeConstant = 2;  // "1 s"
    static constexpr long kDefaultHalfWidth = 4;
    static constexpr double kDefaultDThreshold = 1.0;  // mAU
    // The threshold compares within this (mAU).
    static constexpr double kTolerance = 1e-6;

    CUlmarDADCommonDetectorMethod();
    CUlmarDADCommonDetectorMethod(const CUlmarDADCommonDetectorMethod&) = default;
    CUlmarDADCommonDetectorMethod& operator=(const CUlmarDADCommonDetectorMethod& other) {
        CUlmarDADCommonDetectorMethod::operator=(static_cast<const CCommonMethod&>(other));
        return *this;
    }
    ~CUlmarDADCommonDetectorMethod() override;

    // 10 Hz, "1 s", half width 4, lamp kept, no autozero, function "D",
    // threshold 1 mAU.
    void SetDefault() override;
    // Another class of common part: reported, only the base part is copied.
    CCommonMethod& operator=(const CCommonMethod& other) override;
    // Equal bases, equal integers, thresholds within kTolerance; another
    // class is reported and unequal.
    bool operator==(const CCommonMethod& other) const override;
    // The rate, "TimeConstant", "HalfWidth", "LampState", "Autozero",
    // "DFunction" (integers) and "DThreshold".
    void Save(CKeyNode* node) override;
    // The base first (false: nothing else is read). Every key is read; a
    // missing one keeps its setting and makes the result false.
    bool Load(CKeyNode* node) override;

    long m_nTimeConstant;
    long m_nHalfWidth;
    long m_nLampState;   // ULMARDAD_LAMP_*
    long m_nAutozero;    // 0 or 1
    long m_nDFunction;   // ULMARDAD_DFUNC_*
    double m_dDThreshold;

private:
    // Calls visit(key, mine, theirs) for every integer setting in key order:
    // one list drives save, load, copy and compare.
    template <class Self, class Other, class Visit>
    static void ForEachInteger(Self& self, Other& other, Visit&& visit);
};
