// CGantu_LC: one solvent channel (A to D) of the Gantu pump as the runtime
// runs it - the runtime's pump subdevice (set flow, gradient runner) under
// the Gantu channel's class identifier, with the channel's state
// (CGantu_LCState). The device makes one per user record through the
// factory; the channel's protocol is the factory's CGantu_LCProtocol. The
// method check and the channel's own overrides come with the pump method.
//
// Owned by its device; the runtime's threads (poll, gradient runner) and
// the station's thread call it as they call any pump subdevice.
#pragma once

#include "GantuClassIds.h"
#include "Gantu_LCState.h"
#include "LCSubDevice.h"

class CGantu_LC : public CLCSubDevice {
public:
    CGantu_LC() { m_pState = new CGantu_LCState; }
    const GUID* GetCLSID() const override { return &GANTU_CLSID_LC; }
};
