// The instrument's limits and options as its capability record reports
// them; each field is stored under its own name.
#pragma once

#include "KeyNode.h"
#include "kvo/win/types.h"

struct CTavraCapabilities {
    // First group (keys ending in "_c").
    DWORD WLmin_sam_c = 200;
    DWORD WLmax_sam_c = 800;
    DWORD WLmin_ref_c = 200;
    DWORD WLmax_ref_c = 800;
    DWORD BWmin_c = 1;
    DWORD BWmax_sam_c = 50;
    DWORD BWmax_ref_c = 50;
    // Second group: the limits the method checks use.
    DWORD WLmin_sam = 200;
    DWORD WLmax_sam = 800;
    DWORD WLmin_ref = 200;
    DWORD WLmax_ref = 800;
    DWORD BWmin = 1;
    DWORD BWmax_sam = 50;
    DWORD BWmax_ref = 50;
    DWORD PXmin = 0;
    DWORD PXmax = 512;
    bool IsSecLamp = false;
    bool IsLeakSensor = false;
    bool IsCellTempReg = false;
    bool IsAmbientTempReg = false;
    bool IsCommModule = false;
    DWORD Display = 0;
    DWORD Grating = 0;
    DWORD SigProcess = 0;
    DWORD TimeConstRange = 0;
    DWORD SampleRateRange = 0;
    LONG CritErrorLevel = 52;  // instrument error codes below it are critical

    // The 27 keys in field order; the flags as 0 or 1.
    void Save(CKeyNode* node) const;
    // Every key is attempted; true only when all 27 were there.
    bool Load(CKeyNode* node);
    bool operator==(const CTavraCapabilities& other) const = default;
};
