// CQorAbout: the module's about box (CModuleAbout) with the Qor picture and
// texts; the factory makes one for each showing.
#pragma once

#include "ModuleAbout.h"

class CQorAbout : public CModuleAbout {
public:
    CQorAbout();
    ~CQorAbout() override;
};
