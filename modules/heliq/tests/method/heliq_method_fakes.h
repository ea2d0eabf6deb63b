// Plain records for the thermostat method's tests: a method with every field
// away from its default, a subdevice user record with a temperature unit and
// a name, and a read-only configuration that answers the method limits. One
// thread.
#pragma once

#include "DataClass.h"
#include "HeliqMethodLimits.h"
#include "Heliq_ThermostatMethod.h"
#include "Units.h"

class HeliqFakeUserRecord : public CSubDeviceRWConfig {
public:
    explicit HeliqFakeUserRecord(long unit = CTemperature::tu_C) { SetUnit(unit); }
    LPCTSTR GetClassName() const override { return L"HeliqFakeUserRecord"; }
    bool operator==(const CDataClass& other) const override { return this == &other; }
    using CDataClass::operator!=;
    void SetUnit(long unit) { m_Units.m_nUnits[CUserUnits::TEMPERATURE] = unit; }
};

class HeliqFakeROConfig : public CROConfig, public IHeliqROMethodLimits {
public:
    explicit HeliqFakeROConfig(HeliqMethodLimits limits = {0.0, 80.0, 315}) : m_Limits(limits) {}
    LPCTSTR GetClassName() const override { return L"HeliqFakeROConfig"; }
    HeliqMethodLimits GetMethodLimits() const override { return m_Limits; }
    HeliqMethodLimits m_Limits;
};

// A method with every field away from its default.
inline CHeliq_ThermostatMethod HeliqChangedMethod() {
    CHeliq_ThermostatMethod m;
    m.m_dTemperature = 42.5;
    m.m_dTempTolerance = 0.7;
    m.m_nHeat = HELIQ_HEAT_OFF;
    m.m_nBrightness = 6;
    m.m_nDispTempUnit = 2;
    m.m_nBeepMask = 0x5;
    m.m_nKeyLock = 2;
    m.m_nLogLevel = 1;
    m.m_nLeakMode = 0;
    m.m_nDBAIn1Cfg = 1;
    m.m_nDBDIn1Cfg = 2;
    m.m_nDBDIn2Cfg = 1;
    m.m_nDBDOutCfg = 5;
    m.m_strMethodText = L"column A";
    return m;
}
