// What the pump method's check, pages and print need to know of the pump
// model: its largest flow (ml/min), its largest pressure (MPa) and its name,
// selected by the model index that identification stores in the device's
// read-only configuration.
//
// The device's read-only configuration answers IUbraROMethodSource with that
// index and the pump's serial number; the check reaches it through the
// subdevice's device, the pages through their property control, the print
// through its source device. Plain data; any thread (answers are copies);
// callers hold the device lock where identification may refresh it.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CROConfig;

struct UbraMethodLimits {
    // Without a read-only configuration the pump is held to these.
    double maxFlow = 50.0;     // ml/min
    double maxPressure = 5.0;  // MPa
    CString modelName;         // empty when the index names no model
};

class IUbraROMethodSource {
public:
    virtual ~IUbraROMethodSource() = default;
    virtual long GetUbraModelIndex() const = 0;
    virtual CString GetUbraSerialNumber() const = 0;
};

// The limits and name of model `index` from the module's model table
// (UbraModelTable.h): an index outside the table is "Ubra Unknown" with the
// limits of the 10 ml/min heads.
UbraMethodLimits UbraModelLimits(long index);

// The limits of the model a read-only configuration names; false (and
// `limits` left alone) for none or another module's.
bool GetUbraMethodLimits(const CROConfig* config, UbraMethodLimits& limits);
