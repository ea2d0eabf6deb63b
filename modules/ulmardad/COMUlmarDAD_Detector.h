// COMUlmarDAD_Detector: the detector object the station creates for
// CclsUlmarDAD_Detector. Every operation is the family-B channel detector's
// (COMDigitalDetector over the family-B COMBase): it finds the UlmarDAD
// channel by device number and channel through the coclass's identifier,
// which is the channel subdevice kind, and reads and sets the channel's
// range, rate and data there. It makes no registry entries of its own (the
// type library's registration carries the module's marks). Any station
// thread may call it.
#pragma once

#include "KvoVakuUlmarDAD_h.h"
#include "UlmarDADModuleName.h"
#include "familyb/COMBaseDetector.h"

class COMUlmarDAD_Detector
    : public kvo::sdk::familyb::COMDigitalDetector<COMUlmarDAD_Detector, &LIBID_LibVakuUlmarDAD,
                                                   &CLSID_CclsUlmarDAD_Detector, &DIID_IDetectorEvents,
                                                   kszInternalName> {
public:
    DECLARE_NO_REGISTRY()

    COMUlmarDAD_Detector() = default;
    ~COMUlmarDAD_Detector() = default;
};
