// COMQor_PDADetector: the PDADetector subdevice object the station creates for
// CclsQor_PDADetector. Every interface operation is the framework's; the module
// adds its identities and makes no registry entries of its own (the type
// library's registration carries the module's marks).
#pragma once

#include "COMPBPDADetector.h"
#include "KvoVakuQor_h.h"
#include "QorModuleName.h"

class COMQor_PDADetector
    : public COMPBPDADetector<COMQor_PDADetector, &LIBID_LibVakuQor, &CLSID_CclsQor_PDADetector, &DIID_IPDAEvents,
                              kszInternalName> {
public:
    DECLARE_NO_REGISTRY()

    COMQor_PDADetector() = default;
    ~COMQor_PDADetector() override = default;
};
