// CQorApp: the Qor module's application object, CModuleApp with the Qor
// factory; the protocols' timer starts with it.
#pragma once

#include "ModuleApp.h"
#include "QorFactory.h"

class CQorApp : public CModuleApp<CQorFactory> {
public:
    CQorApp();
};
