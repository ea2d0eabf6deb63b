// Plain records for the UlmarDAD channel method's tests: a read-only
// configuration that answers the method limits as the device's would, the
// limits of the models the tests name, a channel's user record and a common
// part with every setting away from its default. One thread.
#pragma once

#include "DataClass.h"
#include "UlmarDADCommonDetectorMethod.h"
#include "UlmarDADMethodFields.h"
#include "UlmarDAD_DetectorMethodLimits.h"

// Model A (200-400 nm, old firmware: time constants up to 2 s).
inline UlmarDADMethodLimits UlmarDADModelALimits() { return UlmarDADMethodLimits{}; }

// Model C (200-620 nm) on new firmware.
inline UlmarDADMethodLimits UlmarDADModelCLimits() {
    UlmarDADMethodLimits limits;
    limits.longestWavelength = 620.0;
    limits.allTimeConstants = true;
    return limits;
}

class UlmarDADFakeROConfig : public CROConfig, public IUlmarDADROMethodLimits {
public:
    explicit UlmarDADFakeROConfig(UlmarDADMethodLimits limits = UlmarDADModelALimits()) : m_Limits(limits) {}
    LPCTSTR GetClassName() const override { return L"UlmarDADFakeROConfig"; }
    UlmarDADMethodLimits GetMethodLimits() const override { return m_Limits; }
    UlmarDADMethodLimits m_Limits;
};

// A channel's user record as the pages and the print read it: its name.
class UlmarDADFakeChannelRecord : public CSubDeviceRWConfig {
public:
    explicit UlmarDADFakeChannelRecord(LPCTSTR name = L"DAD A") { m_strName = name; }
    LPCTSTR GetClassName() const override { return L"UlmarDADFakeChannelRecord"; }
    bool operator==(const CDataClass& other) const override { return this == &other; }
    using CDataClass::operator!=;
};

// 5 Hz, "4 s", half width 7, lamp on, autozero, A/B with 2.5 mAU.
inline CUlmarDADCommonDetectorMethod UlmarDADChangedCommon() {
    CUlmarDADCommonDetectorMethod c;
    c.m_dRate = 5.0;
    c.m_nTimeConstant = 4;
    c.m_nHalfWidth = 7;
    c.m_nLampState = ULMARDAD_LAMP_ON;
    c.m_nAutozero = 1;
    c.m_nDFunction = ULMARDAD_DFUNC_A_OVER_B;
    c.m_dDThreshold = 2.5;
    return c;
}
