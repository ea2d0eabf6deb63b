// Plain configuration records for the thermostat method's tests: a
// subdevice user record with a temperature unit and a name, and a read-only
// configuration that answers the method limits. One thread.
#pragma once

#include "DataClass.h"
#include "HeliqMethodLimits.h"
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
