// COMUbra_LCProperty: the pump's method editor - the pump layer's property
// control (COMLCProperty) editing a CUbra_LCMethod. A solvent pump's method
// is the station's gradient, so it gets the plain pump page; an auxiliary
// pump (the AuxiliaryPump option of its user record) gets the page of its
// initial flow and high pressure limit. The pages reach the pump's record
// and the device's read-only configuration (the model's limits) through the
// control. Window thread.
#pragma once

#include <vector>

#include "COMLCProperty.h"
#include "KvoVakuUbra_h.h"
#include "UbraModuleName.h"
#include "UbraROConfig.h"
#include "UbraRWConfig.h"
#include "Ubra_LCAuxiliaryPumpPage.h"
#include "Ubra_LCMethod.h"
#include "Ubra_LCPage1.h"

class ATL_NO_VTABLE COMUbra_LCProperty
    : public COMLCProperty<COMUbra_LCProperty, CUbra_LCMethod, &LIBID_LibVakuUbra, &CLSID_CclsUbra_LCProperty,
                           &CLSID_CclsUbra_LC, kszInternalName> {
public:
    using Base = COMLCProperty<COMUbra_LCProperty, CUbra_LCMethod, &LIBID_LibVakuUbra, &CLSID_CclsUbra_LCProperty,
                               &CLSID_CclsUbra_LC, kszInternalName>;
    DECLARE_NO_REGISTRY()

    CUbraRWConfig* GetRWConfig() { return dynamic_cast<CUbraRWConfig*>(Base::GetRWConfig()); }
    CUbraROConfig* GetROConfig() { return dynamic_cast<CUbraROConfig*>(Base::GetROConfig()); }
    // The pump's records: bound, in the device's configurations at the
    // pump's number; unbound, in the stored ones at the stored index.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return GetStoredSubDeviceRWConfig(); }
    CSubDeviceROConfig* GetSubDeviceROConfig() { return GetStoredSubDeviceROConfig(); }
    CSubDeviceRWConfig* GetStoredSubDeviceRWConfig() override {
        CUbraRWConfig* config = GetRWConfig();
        return config ? Record(config->m_Ubra_LCConfig) : nullptr;
    }
    CSubDeviceROConfig* GetStoredSubDeviceROConfig() override {
        CUbraROConfig* config = GetROConfig();
        return config ? Record(config->m_Ubra_LCConfig) : nullptr;
    }

    // One page has a tab: the auxiliary pump's for a pump that runs as one,
    // else the plain pump page.
    bool CreatePages() override {
        CUbra_LCMethod* method = m_pMethod.get();
        const bool auxPump = IsAuxiliaryPump();
        AddPage(new CUbra_LCPage1<COMUbra_LCProperty>(this, method, !auxPump));
        AddPage(new CUbra_LCAuxiliaryPumpPage<COMUbra_LCProperty>(this, method, auxPump));
        return true;
    }

private:
    bool IsAuxiliaryPump() {
        const auto* record = dynamic_cast<const CUbra_LCRWConfig*>(GetSubDeviceRWConfig());
        return record && record->m_byAuxiliaryPump != 0;
    }
    template <class R>
    R* Record(std::vector<R>& records) {
        const long index = GetSubDeviceIndex();
        return index >= 0 && index < static_cast<long>(records.size()) ? &records[index] : nullptr;
    }
};
