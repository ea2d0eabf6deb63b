// CNerioApp: the Nerio module's application object, CModuleApp with the
// Nerio factory. Its registration leaves the type library's key without
// the station's marks: the station finds the module by its classes.
#pragma once

#include "ModuleApp.h"
#include "NerioFactory.h"

class CNerioApp : public CModuleApp<CNerioFactory> {
public:
    CNerioApp();
};
