// COrvexDADApp: the OrvexDAD module's application object, CModuleApp with
// the OrvexDAD factory; the protocols' timer starts with it.
#pragma once

#include "ModuleApp.h"
#include "OrvexDADFactory.h"

class COrvexDADApp : public CModuleApp<COrvexDADFactory> {
public:
    COrvexDADApp();
};
