// COMOrvexDAD_DetectorProperty: the channel detector's method editor (the
// framework's digital-detector property control on the channel's pool
// method) with the module's configurations and "HW Status" without a
// device. Window thread.
#pragma once

#include "COMDigitalDetectorProperty.h"
#include "KvoVakuOrvexDAD_h.h"
#include "OrvexDADModuleName.h"
#include "OrvexDADProperty.h"
#include "OrvexDAD_DetectorPoolMethod.h"

class ATL_NO_VTABLE COMOrvexDAD_DetectorProperty
    : public COrvexDADProperty<COMOrvexDAD_DetectorProperty,
                               COMDigitalDetectorProperty<COMOrvexDAD_DetectorProperty, CBasePoolMethod,
                                                          &LIBID_LibVakuOrvexDAD, &CLSID_CclsOrvexDAD_DetectorProperty,
                                                          &CLSID_CclsOrvexDAD_Detector, kszInternalName>> {
public:
    static constexpr LPCTSTR kSource = L"COMOrvexDAD_DetectorProperty";
    static constexpr const CLSID* kKind = &CLSID_CclsOrvexDAD_Detector;
    DECLARE_NO_REGISTRY()

    // The method pages are added here once they are part of the module.
    bool CreatePages() override { return true; }
};
