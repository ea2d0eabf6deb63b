// ThermostatStatus: the Heliq thermostat's status record, the in-memory form
// of one 24-byte status reply (HeliqDecodeStatus fills it), and the reading
// of its status byte. The thermostat's state keeps one and hands out copies;
// the poll, the ready rule, the texts and the monitor read those copies.
// A plain value: any thread, no lock of its own.
#pragma once

#include "BitMask64.h"
#include "kvo/win/types.h"

// The status byte: bits 7-6 the operating mode, bits 5-0 the phase while
// the temperature control is on.
enum : DWORD {
    HELIQ_MODE_MASK = 0xC0,
    HELIQ_MODE_INIT = 0x00,
    HELIQ_MODE_PREOPERATIONAL = 0x40,
    HELIQ_MODE_IDLE = 0x80,
    HELIQ_MODE_CONTROL_ON = 0xC0,
    HELIQ_PHASE_MASK = 0x3F,
    HELIQ_PHASE_HEATING = 1,
    HELIQ_PHASE_COOLING = 2,
};

struct ThermostatStatus {
    DWORD Status = HELIQ_MODE_IDLE;
    CBitMask64 ErrorMask;    // bit n: error code n active
    CBitMask64 WarningMask;  // bit n: warning code n active
    double Temperature = 0.0;  // column, degrees Celsius
    double AnalogInput = 0.0;  // V
    BYTE DigitalInputs = 0;    // raw: bit 0 input 1, bit 1 input 2, a clear bit is an active input
    BYTE DigitalOutput = 0;    // raw: bit 0
};

inline bool HeliqIsControlOn(DWORD status) { return (status & HELIQ_MODE_MASK) == HELIQ_MODE_CONTROL_ON; }
// The phase is read whatever the mode; the texts ask for it only while the
// control is on.
inline bool HeliqIsHeating(DWORD status) { return (status & HELIQ_PHASE_MASK) == HELIQ_PHASE_HEATING; }
inline bool HeliqIsCooling(DWORD status) { return (status & HELIQ_PHASE_MASK) == HELIQ_PHASE_COOLING; }
