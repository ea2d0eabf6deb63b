// CHeliq_ThermostatMethod: what the Heliq thermostat keeps of a method - the
// column temperature to hold and the tolerance around it that counts as
// equilibrated, what to do with the heating at the start, and the
// instrument's panel, sound, log, leakage and input/output settings.
// Temperatures are kept in degrees Celsius whatever the user shows them in;
// the display unit is the instrument panel's own and is never sent.
//
// The protocol reaches the fields it sends and reads through
// IHeliqMethodFields, so the core never names this class.
//
// Owned by the thermostat subdevice (and by the property control, the pages
// and the print as copies). Plain data: whoever holds it (station thread,
// window thread, the protocol under its owner's guard) reads and writes it.
#pragma once

#include "HeliqMethodFields.h"
#include "ThermostatMethod.h"

class CHeliq_ThermostatMethod : public CThermostatMethod, public IHeliqMethodFields {
public:
    // The beeper's flags, bits 0 to 3.
    enum { BEEP_KEYBOARD = 0x1, BEEP_ERRORS = 0x2, BEEP_WARNINGS = 0x4, BEEP_OPERATIONS = 0x8 };
    static constexpr int kBeepBits = 4;
    // The keys a method carries, thirteen in all.
    static constexpr int kKeyCount = 13;

    CHeliq_ThermostatMethod();
    CHeliq_ThermostatMethod(const CHeliq_ThermostatMethod&) = default;
    CHeliq_ThermostatMethod& operator=(const CHeliq_ThermostatMethod& other) {
        operator=(static_cast<const CDataClass&>(other));
        return *this;
    }

    LPCTSTR GetClassName() const override { return L"Heliq_ThermostatMethod"; }
    // The runtime's defaults, then the thermostat's.
    void SetDefault() override;
    // The base part and then the thirteen keys; nothing for a null node.
    bool Save(CKeyNode* node) override;
    // False (nothing read) when the base does not load; otherwise every key
    // that is there sets its field, and the answer is whether all were.
    bool Load(CKeyNode* node) override;
    // The base part, then every field from another Heliq method (another
    // kind is reported and gives only the base part).
    CDataClass& operator=(const CDataClass& other) override;
    // Temperatures within 1e-6, the settings exactly; another kind is
    // reported and unequal.
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    // Every field but the panel's display unit, which never travels.
    HELIQ_METHOD_FIELDS GetHeliqFields() const override;
    void SetHeliqFields(const HELIQ_METHOD_FIELDS& fields) override;

    double m_dTemperature;    // set temperature, degrees Celsius
    double m_dTempTolerance;  // equilibration tolerance, a difference in degrees
    long m_nHeat;             // HELIQ_HEAT_*
    long m_nBrightness;       // display brightness step 0 to 7
    long m_nDispTempUnit;     // panel unit: 0 degrees C, 1 degrees F, 2 K
    long m_nBeepMask;         // BEEP_* flags
    long m_nKeyLock;          // 0 locked, 1 HEAT, TEMP and FUNC allowed, 2 unlocked
    long m_nLogLevel;         // 0 normal, 1 detail
    long m_nLeakMode;         // 0 off, 1 as a warning, 2 as an error
    long m_nDBAIn1Cfg;        // analog input 1: 0 off, 1 temperature control
    long m_nDBDIn1Cfg;        // digital input 1: 0 off, 1 safety stop, 2 heat (cool)
    long m_nDBDIn2Cfg;        // digital input 2: as input 1
    long m_nDBDOutCfg;        // digital output 1: 0 off, 1 remote, 2 error, 3 heat, 4 DIn1, 5 DIn2
};
