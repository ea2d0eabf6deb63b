// CHeliqAbout: the module's about box (CModuleAbout) with the Heliq picture
// and texts; the factory makes one for each showing. Window thread.
#pragma once

#include "ModuleAbout.h"

class CHeliqAbout : public CModuleAbout {
public:
    CHeliqAbout();
    ~CHeliqAbout() override;
};
