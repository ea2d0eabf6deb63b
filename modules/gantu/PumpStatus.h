// PumpStatus: the Gantu pump's status record (command 0x120) in host units,
// and PumpLimits, the pump's limits block (command 0x124) as the read-only
// configuration keeps it.
//
// Plain values: the poll decodes a status into one on the polling thread and
// hands it to the pump state, which keeps it under its lock; readers on other
// threads work on copies.
#pragma once

#include "BitMask64.h"
#include "kvo/win/types.h"

// Bits of PumpStatus::Flags.
enum : DWORD {
    GANTU_FLAG_VALVES_CLOSED = 0x08,
    GANTU_FLAG_PURGING = 0x20,
    GANTU_FLAG_RUN_LOW = 0x40,
    GANTU_FLAG_READY = 0x80,
};

// Program states from 16 to 79 are a running program; any other positive
// state is the program mode.
constexpr BYTE GANTU_PROGRAM_RUNNING_FIRST = 16;
constexpr BYTE GANTU_PROGRAM_RUNNING_LAST = 79;

struct PumpStatus {
    // A cleared record: the pump is taken to be ready until it says more.
    DWORD Flags = GANTU_FLAG_READY;
    CBitMask64 Errors;         // word 0 holds the codes 0 to 31
    CBitMask64 Warnings;       // likewise
    double TotalFlow = 0.0;    // ml/min
    double Pressure = 0.0;     // MPa
    double Shares[4] = {};     // %A to %D
    double AnalogInput = 0.0;  // V
    BYTE DigitalInputs = 0;    // inputs 1 to 3 in bits 0 to 2, active low
    BYTE DigitalOutput = 0;    // bit 0
    BYTE ProgramState = 0;     // 0 before firmware 3.67, which does not send it
    // Not in the record: the poll fills it from the pump settings.
    DWORD CompensationMode = 0;

    bool IsPurging() const { return (Flags & GANTU_FLAG_PURGING) != 0; }
    bool IsRunning() const {
        return (Flags & (GANTU_FLAG_RUN_LOW | GANTU_FLAG_READY)) == (GANTU_FLAG_RUN_LOW | GANTU_FLAG_READY);
    }
    bool AreValvesClosed() const { return (Flags & GANTU_FLAG_VALVES_CLOSED) != 0; }
    bool IsReady() const { return (Flags & GANTU_FLAG_READY) != 0 && !IsPurging(); }
    bool IsProgramRunning() const {
        return ProgramState >= GANTU_PROGRAM_RUNNING_FIRST && ProgramState <= GANTU_PROGRAM_RUNNING_LAST;
    }
};

struct PumpLimits {
    double MaxFlow = 0.0;  // ml/min
    double MinPurgeFlow = 0.0;
    double MaxPurgeFlow = 0.0;
    double MaxPressure = 0.0;  // MPa
    double MinPurgePressure = 0.0;
    double MaxPurgePressure = 0.0;
    double MinCompPress = 0.0;
    double MaxCompPress = 0.0;
    // Not carried by 0x124: a successful read sets the first two, the valve
    // count comes from the valve map.
    double MinPressDifference = 0.0;  // MPa
    LONG CritErrorLevel = 0;
    LONG MaxValves = 0;
};
