// COMQor_Detector: the Detector subdevice object the station creates for
// CclsQor_Detector. Every interface operation is the framework's; the module
// adds its identities and makes no registry entries of its own (the type
// library's registration carries the module's marks).
#pragma once

#include "COMPBDetector.h"
#include "KvoVakuQor_h.h"
#include "QorModuleName.h"

class COMQor_Detector
    : public COMPBDetector<COMQor_Detector, &LIBID_LibVakuQor, &CLSID_CclsQor_Detector, &DIID_IDetectorEvents,
                           kszInternalName> {
public:
    DECLARE_NO_REGISTRY()

    COMQor_Detector() = default;
    ~COMQor_Detector() override = default;
};
