// COMOrvexDAD_Detector: the channel detector's subdevice object the station
// creates for CclsOrvexDAD_Detector (IDetector, no vial identification).
// Every interface operation is the framework's: out-pointers are checked
// before the channel is looked up, then one call on the channel. The module
// adds its identities and makes no registry entries of its own (the type
// library's registration carries the module's marks). Station's thread.
#pragma once

#include "COMPBDetector.h"
#include "KvoVakuOrvexDAD_h.h"
#include "OrvexDADDetectorObject.h"
#include "OrvexDADModuleName.h"

class COMOrvexDAD_Detector
    : public COrvexDADDetectorObject<COMOrvexDAD_Detector, IDetector,
                                     COMPBDetector<COMOrvexDAD_Detector, &LIBID_LibVakuOrvexDAD,
                                                   &CLSID_CclsOrvexDAD_Detector, &DIID_IDetectorEvents,
                                                   kszInternalName>> {
public:
    DECLARE_NO_REGISTRY()

    COMOrvexDAD_Detector() = default;
    ~COMOrvexDAD_Detector() override = default;
};
