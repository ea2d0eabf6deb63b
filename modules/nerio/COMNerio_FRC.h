// COMNerio_FRC: the collector subdevice object the station creates for
// CclsNerio_FRC. Every interface operation is the framework's collector
// object's (IFRC over the plain base events): the collector behind it is
// CNerio_FRC. Its registration writes nothing; the type library's does.
// Any station thread may call it.
#pragma once

#include "COMFRC.h"
#include "KvoYuvNerio_h.h"
#include "NerioModuleName.h"
#include "Nerio_FRC.h"

class COMNerio_FRC
    : public COMFRC<COMNerio_FRC, &LIBID_LibYuvNerio, &CLSID_CclsNerio_FRC, &DIID_IFRCEvents, kszInternalName> {
public:
    DECLARE_NO_REGISTRY()
};
