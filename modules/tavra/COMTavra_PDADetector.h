// COMTavra_PDADetector: the PDADetector subdevice object the station creates for
// CclsTavra_PDADetector. Every interface operation is the framework's; the module
// adds its identities and makes no registry entries of its own (the type
// library's registration carries the module's marks).
#pragma once

#include "COMPBPDADetector.h"
#include "KvoVakuTavra_h.h"
#include "TavraModuleName.h"

class COMTavra_PDADetector
    : public COMPBPDADetector<COMTavra_PDADetector, &LIBID_LibVakuTavra, &CLSID_CclsTavra_PDADetector, &DIID_IPDAEvents,
                              kszInternalName> {
public:
    DECLARE_NO_REGISTRY()

    COMTavra_PDADetector() = default;
    ~COMTavra_PDADetector() override = default;
};
