// CHeliqROConfig: the Heliq device's read-only configuration - what the
// thermostat says about itself when the module connects: the identity texts,
// its temperature range, the critical-error level the state reports errors
// by, the user's temperature unit, and the thermostat's read-only record.
//
// Made by the module's factory (defaults before any stored tree is loaded)
// and owned by the device. Filled by the identification on the connecting
// thread; read by the pages, the monitor, the reports and the hardware
// dialog on the station's and window threads, under the device lock.
#pragma once

#include <vector>

#include "DataClass.h"
#include "HeliqWire.h"
#include "Heliq_Thermostat/HeliqMethodLimits.h"
#include "Heliq_Thermostat/Heliq_ThermostatROConfig.h"
#include "ROConfigIdentity.h"

class CHeliqROConfig : public CROConfig, public CROConfigIdentity, public IHeliqROMethodLimits {
public:
    CHeliqROConfig();
    CHeliqROConfig(const CHeliqROConfig&) = default;
    CHeliqROConfig& operator=(const CHeliqROConfig& other) {
        CHeliqROConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CHeliqROConfig() override;

    LPCTSTR GetClassName() const override { return L"HeliqROConfig"; }
    // Reset, then one thermostat record.
    void SetDefault() override;
    // The default thermostat: "Tolmen" "QX7", firmware 3.15 of 1.1.2016, no
    // serial number, A-spec or U-spec text, 0 to 80 degrees Celsius,
    // critical-error level 32, unit code 2 (Celsius). The thermostat record
    // stays. Demo mode and a failed identification come back to this.
    void Reset();
    // Every key is attempted; true only when all were there.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class is reported and nothing is copied / it is unequal. The
    // range and the critical-error level are copied but not compared: they
    // are the instrument's, not the user's choice.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    // What the method's check, pages and print hold a method to: the range
    // and the number of the firmware text.
    HeliqMethodLimits GetMethodLimits() const override;

    HELIQ_TEMPERATURE_RANGE m_Range;
    LONG m_nCritErrorLevel = 32;
    long m_nTUnit = 2;
    std::vector<CHeliq_ThermostatROConfig> m_Heliq_ThermostatConfig;
};
