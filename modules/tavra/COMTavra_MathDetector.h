// COMTavra_MathDetector: the MathDetector subdevice object the station creates for
// CclsTavra_MathDetector. Every interface operation is the framework's; the module
// adds its identities and makes no registry entries of its own (the type
// library's registration carries the module's marks).
#pragma once

#include "COMPBDetector.h"
#include "KvoVakuTavra_h.h"
#include "TavraModuleName.h"

class COMTavra_MathDetector
    : public COMPBDetector<COMTavra_MathDetector, &LIBID_LibVakuTavra, &CLSID_CclsTavra_MathDetector,
                           &DIID_IDetectorEvents, kszInternalName> {
public:
    DECLARE_NO_REGISTRY()

    COMTavra_MathDetector() = default;
    ~COMTavra_MathDetector() override = default;
};
