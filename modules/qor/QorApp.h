// CQorApp: the Qor module's application object. It is the module's
// CCtrlApp (its device list, lock and demo setting), starts and ends the
// module's ATL module and answers the module factory.
#pragma once

#include "CtrlApp.h"
#include "ModuleFactory.h"

class CQorApp : public CCtrlApp {
public:
    CQorApp();
    ~CQorApp() override;

    // Sets the ATL module up, switches the numbers, money and time formats
    // to the user's, runs the runtime's start-up bookkeeping; the runtime's
    // answer decides whether the library loads.
    BOOL InitInstance() override;
    // Ends the ATL module (its cached class objects go), then the runtime's
    // shut-down.
    int ExitInstance() override;

    // The module's one factory, built at the first call.
    CControlModuleFactory* GetFactory() override;
};
