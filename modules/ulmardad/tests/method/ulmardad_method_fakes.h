// Plain records for the UlmarDAD channel method's tests: a read-only
// configuration that answers the method limits as the device's would, and the
// limits of the models the tests name. One thread.
#pragma once

#include "DataClass.h"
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
