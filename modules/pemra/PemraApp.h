// CPemraApp: the Pemra module's application object, CModuleApp with the
// Pemra factory. The module's exchanges are timed by the runtime's
// send-and-wait and its collection by the collector's own worker, so it
// starts no timer of its own.
#pragma once

#include "ModuleApp.h"
#include "PemraFactory.h"

class CPemraApp : public CModuleApp<CPemraFactory> {
public:
    CPemraApp();
};
