// COMRiloHID_SignalAuxiliaryProperty: the signal's method editor - the
// auxiliary property control editing a CRiloHID_SignalAuxiliaryMethod on
// its one page, which has no settings. The signal's records are reached in
// the device's configurations at the bound channel. Window thread.
#pragma once

#include <vector>

#include "COMAuxiliaryProperty.h"
#include "KvoVakuRiloHID_h.h"
#include "RiloHIDModuleName.h"
#include "RiloHIDROConfig.h"
#include "RiloHIDRWConfig.h"
#include "RiloHID_SignalAuxiliary/RiloHID_SignalAuxiliaryMethod.h"
#include "RiloHID_SignalAuxiliary/RiloHID_SignalAuxiliaryPage1.h"

// Editor control that finds the records for the bound channel in the device's two configurations.
// The base asks for them through the two GetStored overrides, which narrow the configuration to
// the RiloHID type and let Record pick the entry.
class ATL_NO_VTABLE COMRiloHID_SignalAuxiliaryProperty
    : public COMAuxiliaryProperty<COMRiloHID_SignalAuxiliaryProperty, CRiloHID_SignalAuxiliaryMethod,
                                  &LIBID_LibVakuRiloHID, &CLSID_CclsRiloHID_SignalAuxiliaryProperty,
                                  &CLSID_CclsRiloHID_SignalAuxiliary, kszInternalName> {
public:
    using Base = COMAuxiliaryProperty<COMRiloHID_SignalAuxiliaryProperty, CRiloHID_SignalAuxiliaryMethod,
                                      &LIBID_LibVakuRiloHID, &CLSID_CclsRiloHID_SignalAuxiliaryProperty,
                                      &CLSID_CclsRiloHID_SignalAuxiliary, kszInternalName>;
    DECLARE_NO_REGISTRY()

    CRiloHIDRWConfig* GetRWConfig() { return dynamic_cast<CRiloHIDRWConfig*>(Base::GetRWConfig()); }
    // Hides the base's function of the same name and narrows its result; a missing configuration
    // or one of another type gives null.
    CRiloHIDROConfig* GetROConfig() { return dynamic_cast<CRiloHIDROConfig*>(Base::GetROConfig()); }
    // Null means there is no configuration or no record for the channel. The pointer leads into
    // the vector, so it must not be kept across a change of the vector's size.
    CSubDeviceRWConfig* GetStoredSubDeviceRWConfig() override {
        CRiloHIDRWConfig* config = GetRWConfig();
        return config ? Record(config->m_RILOHID_SignalAuxiliaryConfig) : nullptr;
    }
    CSubDeviceROConfig* GetStoredSubDeviceROConfig() override {
        CRiloHIDROConfig* config = GetROConfig();
        return config ? Record(config->m_RILOHID_SignalAuxiliaryConfig) : nullptr;
    }

    bool CreatePages() override {
        // The page gets a plain pointer to the control's method and must not use it after
        // m_pMethod is gone.
        AddPage(new CRiloHID_SignalAuxiliaryPage1<COMRiloHID_SignalAuxiliaryProperty>(this, m_pMethod.get()));
        return true;
    }

private:
    template <class R>
    R* Record(std::vector<R>& records) {
        // With four records, indexes 0 to 3 give a record, while -1 or 4 gives null.
        const long index = GetSubDeviceIndex();
        return index >= 0 && index < static_cast<long>(records.size()) ? &records[index] : nullptr;
    }
};
