// COMTavra_Detector: the Detector subdevice object the station creates for
// CclsTavra_Detector. Every interface operation is the framework's; the module
// adds its identities and makes no registry entries of its own (the type
// library's registration carries the module's marks).
#pragma once

#include "COMPBDetector.h"
#include "KvoVakuTavra_h.h"
#include "TavraModuleName.h"

class COMTavra_Detector
    : public COMPBDetector<COMTavra_Detector, &LIBID_LibVakuTavra, &CLSID_CclsTavra_Detector, &DIID_IDetectorEvents,
                           kszInternalName> {
public:
    DECLARE_NO_REGISTRY()

    COMTavra_Detector() = default;
    ~COMTavra_Detector() override = default;
};
