// COMUlvo_Detector: the Detector subdevice object the station creates for
// CclsUlvo_Detector. Every interface operation is the framework's digital
// detector's (no vial identification); the module adds its identities and
// makes no registry entries of its own (the type library's registration
// carries the module's marks). Any station thread may call it.
#pragma once

#include "COMDigitalDetector.h"
#include "KvoVakuUlvo_h.h"
#include "UlvoModuleName.h"

class COMUlvo_Detector
    : public COMDigitalDetector<COMUlvo_Detector, &LIBID_LibVakuUlvo, &CLSID_CclsUlvo_Detector, &DIID_IDetectorEvents,
                                kszInternalName> {
public:
    DECLARE_NO_REGISTRY()

    COMUlvo_Detector() = default;
    ~COMUlvo_Detector() override = default;
};
