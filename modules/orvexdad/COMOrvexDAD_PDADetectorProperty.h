// COMOrvexDAD_PDADetectorProperty: the spectral detector's method editor
// (the framework's PDA property control, with IPDAProperty's SetPDAName) on
// the PDA pool method, with the module's configurations and "HW Status"
// without a device. Window thread.
#pragma once

#include "COMPDADetectorProperty.h"
#include "KvoVakuOrvexDAD_h.h"
#include "OrvexDADModuleName.h"
#include "OrvexDADProperty.h"
#include "OrvexDAD_PDADetectorPoolMethod.h"

class ATL_NO_VTABLE COMOrvexDAD_PDADetectorProperty
    : public COrvexDADProperty<COMOrvexDAD_PDADetectorProperty,
                               COMPDADetectorProperty<COMOrvexDAD_PDADetectorProperty, CBasePoolMethod,
                                                      &LIBID_LibVakuOrvexDAD, &CLSID_CclsOrvexDAD_PDADetectorProperty,
                                                      &CLSID_CclsOrvexDAD_PDADetector, kszInternalName>> {
public:
    static constexpr LPCTSTR kSource = L"COMOrvexDAD_PDADetectorProperty";
    static constexpr const CLSID* kKind = &CLSID_CclsOrvexDAD_PDADetector;
    DECLARE_NO_REGISTRY()

    // The method page is added here once it is part of the module.
    bool CreatePages() override { return true; }
};
