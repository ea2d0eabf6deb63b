// CRiloHIDApp: the RiloHID module's application object, CModuleApp with the
// RiloHID factory, which lives as long as the module. The box's reports are
// read by the runtime's receive thread and its state polled by the
// runtime's poll, so the module starts no thread of its own.
#pragma once

#include "ModuleApp.h"
#include "RiloHIDFactory.h"

class CRiloHIDApp : public CModuleApp<CRiloHIDFactory> {
public:
    CRiloHIDApp();
};
