// COMOrvexDAD_PDADetectorProperty: the spectral detector's method editor
// (the framework's PDA property control, with IPDAProperty's SetPDAName, on
// the PDA pool method, with the module's page 1001) with the module's
// configurations and "HW Status" without a device. When the station takes a
// changed method from a control bound to the channel, each changed setting
// becomes one operator message of the device. Window thread.
#pragma once

#include "COMPDADetectorProperty.h"
#include "KvoVakuOrvexDAD_h.h"
#include "OrvexDADModuleName.h"
#include "OrvexDADProperty.h"
#include "OrvexDAD_PDADetectorMethodChanges.h"
#include "OrvexDAD_PDADetectorPage1.h"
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

    bool CreatePages() override {
        AddPage(CreateOrvexDAD_PDADetectorPage1(this, m_pMethod.get()));
        return true;
    }

    void OnMethodChanged() override {
        AuditChanges<COrvexDAD_PDADetectorSpecificMethod>([](const auto& fromCommon, const auto& fromSpecific,
                                                             const auto& toCommon, const auto& toSpecific,
                                                             const auto& sink) {
            RecordOrvexDADSpectralChanges({fromCommon, fromSpecific}, {toCommon, toSpecific}, sink);
        });
    }
};
