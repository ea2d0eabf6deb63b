// COMOrvexDAD_PDADetector: the spectral detector's subdevice object the
// station creates for CclsOrvexDAD_PDADetector (IPDA, no vial
// identification). The spectrum range, spectra and the third axis's unit are
// the framework's spectral layer over COrvexDAD_PDADetector; the module adds
// its identities only. Station's thread.
#pragma once

#include "COMPBPDADetector.h"
#include "KvoVakuOrvexDAD_h.h"
#include "OrvexDADDetectorObject.h"
#include "OrvexDADModuleName.h"

class COMOrvexDAD_PDADetector
    : public COrvexDADDetectorObject<COMOrvexDAD_PDADetector, IPDA,
                                     COMPBPDADetector<COMOrvexDAD_PDADetector, &LIBID_LibVakuOrvexDAD,
                                                      &CLSID_CclsOrvexDAD_PDADetector, &DIID_IPDAEvents,
                                                      kszInternalName>> {
public:
    DECLARE_NO_REGISTRY()

    COMOrvexDAD_PDADetector() = default;
    ~COMOrvexDAD_PDADetector() override = default;
};
