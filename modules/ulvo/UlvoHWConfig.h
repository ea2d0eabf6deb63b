// CUlvoHWConfig: what the Ulvo detector's hardware record says it carries -
// its wavelength range, optional parts (lamps, filters, leak sensor, heated
// cell, Ethernet module), the kind codes of its parts as it reports them, and
// the lowest error code that counts as critical. A plain value record held
// inside the read-only configuration (CUlvoROConfig) and read and written
// with it; the hardware read of CUlvoProtocol fills it.
//
// Which lamps are fitted (IsD2Lamp, IsWLamp) never travels through the key
// tree: it is what the last hardware read or SetDefault said.
#pragma once

#include "KeyNode.h"
#include "kvo/win/types.h"

struct CUlvoHWConfig {
    // Values until a hardware read or SetDefault; the lamps count as fitted.
    double MinWL = 190.0;
    double MaxWL = 800.0;
    bool IsD2Lamp = true;
    bool IsWLamp = true;
    bool IsLeakSensor = false;
    bool IsOptFilterGray = false;
    bool IsOptFilterWhite = false;
    bool IsOptFilterYellow = false;
    bool IsXPORT = false;
    bool IsCellTempReg = false;
    LONG Display = 0;
    LONG MotorF = 0;
    LONG MotorW = 0;
    LONG Grating = 0;
    LONG SigProcess = 0;
    LONG TimeConstRange = 0;
    LONG SampleRateRange = 0;
    LONG CritErrorLevel = 52;

    // The error level a hardware read sets, whatever the instrument sends.
    static constexpr LONG kReadCritErrorLevel = 52;

    // Range, both lamps fitted and a critical level of 32; the optional parts
    // and kind codes stay as they are.
    void SetDefault();
    void Save(CKeyNode* node) const;
    // Every key is attempted; a missing one leaves its field. True only when
    // all were there.
    bool Load(CKeyNode* node);
    // Everything but the fitted lamps.
    void AssignStored(const CUlvoHWConfig& other);
};
