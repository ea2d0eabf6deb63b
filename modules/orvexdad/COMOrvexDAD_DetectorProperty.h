// COMOrvexDAD_DetectorProperty: the channel detector's method editor (the
// framework's digital-detector property control on the channel's pool
// method, with the module's page 1002) with the module's configurations and
// "HW Status" without a device. When the station takes a changed method
// from a control bound to a channel, each changed setting becomes one
// operator message of the device. Window thread.
#pragma once

#include "COMDigitalDetectorProperty.h"
#include "KvoVakuOrvexDAD_h.h"
#include "OrvexDADModuleName.h"
#include "OrvexDADProperty.h"
#include "OrvexDAD_DetectorPage1.h"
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

    bool CreatePages() override {
        AddPage(CreateOrvexDAD_DetectorPage1(this, m_pMethod.get()));
        return true;
    }

    // Only the wavelengths of the channels the device has are compared.
    void OnMethodChanged() override {
        auto* record = dynamic_cast<COrvexDAD_DetectorRWConfig*>(GetSubDeviceRWConfig());
        if (!record) {
            KvoAssertFailed(kSource, __LINE__, L"pSubDeviceRWConfig");
            return;
        }
        const long channels = m_pSubDevice ? m_pSubDevice->GetDevice()->ChannelCount(ORVEXDAD_CLSID_DETECTOR) : 0;
        AuditChanges<CDetectorSpecificMethod>([&](const auto& fromCommon, const auto& fromSpecific,
                                                  const auto& toCommon, const auto& toSpecific, const auto& sink) {
            RecordOrvexDADChannelChanges({fromCommon, fromSpecific}, {toCommon, toSpecific}, channels,
                                         record->m_SignalUnits, sink);
        });
    }
};
