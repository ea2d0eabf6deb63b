// CHeliqApp: the Heliq module's application object, CModuleApp with the
// Heliq factory, which lives as long as the module. The thermostat's
// exchanges are timed by the runtime's send-and-wait and its status by the
// runtime's poll, so the module starts no timer of its own.
#pragma once

#include "HeliqFactory.h"
#include "ModuleApp.h"

class CHeliqApp : public CModuleApp<CHeliqFactory> {
public:
    CHeliqApp();
};
