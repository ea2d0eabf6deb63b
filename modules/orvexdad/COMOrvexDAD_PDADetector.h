// COMOrvexDAD_PDADetector: the spectral detector's subdevice object the
// station creates for CclsOrvexDAD_PDADetector (IPDA, no vial
// identification). The spectrum range, spectra and the third axis's unit are
// the framework's spectral layer over COrvexDAD_PDADetector; the module adds
// its identities only. Station's thread.
#pragma once

#include "COMPBPDADetector.h"
#include "KvoVakuOrvexDAD_h.h"
#include "OrvexDADModuleName.h"

class COMOrvexDAD_PDADetector
    : public COMPBPDADetector<COMOrvexDAD_PDADetector, &LIBID_LibVakuOrvexDAD, &CLSID_CclsOrvexDAD_PDADetector,
                              &DIID_IPDAEvents, kszInternalName> {
public:
    DECLARE_NO_REGISTRY()

    // The framework's interfaces without IVialIdentification: the station
    // asks a channel that answers it for vials, and this detector has none.
    BEGIN_COM_MAP(COMOrvexDAD_PDADetector)
    COM_INTERFACE_ENTRY_IID(IID_IPDA, IPDA)
    COM_INTERFACE_ENTRY_IID(IID_IKvoBase, IPDA)
    COM_INTERFACE_ENTRY_IID(IID_IKvoPrint, IKvoPrint)
    COM_INTERFACE_ENTRY_IID(IID_IConnectionPointContainer, IConnectionPointContainerImpl<COMOrvexDAD_PDADetector>)
    COM_INTERFACE_ENTRY_IID(IID_IDigIO, IDigIO)
    COM_INTERFACE_ENTRY_IID(IID_IInfo, IInfo)
    COM_INTERFACE_ENTRY_IID(IID_ISequenceExt, ISequenceExt)
    END_COM_MAP()

    COMOrvexDAD_PDADetector() = default;
    ~COMOrvexDAD_PDADetector() override = default;
};
