// COMOrvexDAD_Detector: the channel detector's subdevice object the station
// creates for CclsOrvexDAD_Detector (IDetector, no vial identification).
// Every interface operation is the framework's: out-pointers are checked
// before the channel is looked up, then one call on the channel. The module
// adds its identities and makes no registry entries of its own (the type
// library's registration carries the module's marks). Station's thread.
#pragma once

#include "COMPBDetector.h"
#include "KvoVakuOrvexDAD_h.h"
#include "OrvexDADModuleName.h"

class COMOrvexDAD_Detector
    : public COMPBDetector<COMOrvexDAD_Detector, &LIBID_LibVakuOrvexDAD, &CLSID_CclsOrvexDAD_Detector,
                           &DIID_IDetectorEvents, kszInternalName> {
public:
    DECLARE_NO_REGISTRY()

    // The framework's interfaces without IVialIdentification: the station
    // asks a channel that answers it for vials, and this detector has none.
    BEGIN_COM_MAP(COMOrvexDAD_Detector)
    COM_INTERFACE_ENTRY_IID(IID_IDetector, IDetector)
    COM_INTERFACE_ENTRY_IID(IID_IKvoBase, IDetector)
    COM_INTERFACE_ENTRY_IID(IID_IKvoPrint, IKvoPrint)
    COM_INTERFACE_ENTRY_IID(IID_IConnectionPointContainer, IConnectionPointContainerImpl<COMOrvexDAD_Detector>)
    COM_INTERFACE_ENTRY_IID(IID_IDigIO, IDigIO)
    COM_INTERFACE_ENTRY_IID(IID_IInfo, IInfo)
    COM_INTERFACE_ENTRY_IID(IID_ISequenceExt, ISequenceExt)
    END_COM_MAP()

    COMOrvexDAD_Detector() = default;
    ~COMOrvexDAD_Detector() override = default;
};
