// COMUbra_LCProperty: the pump's method editor - the pump layer's property
// control (COMLCProperty) editing a CUbra_LCMethod. A solvent pump's method
// is the station's gradient, so it gets the plain pump page; an auxiliary
// pump (the AuxiliaryPump option of its user record) gets the page of its
// initial flow and high pressure limit. The pages reach the pump's record
// and the device's read-only configuration (the model's limits) through the
// control. An edit of an auxiliary pump's method is recorded as device
// messages, one for each of its two fields the user changed. Window thread.
#pragma once

#include <vector>

#include "COMLCProperty.h"
#include "KvoVakuUbra_h.h"
#include "UbraModuleName.h"
#include "UbraROConfig.h"
#include "UbraRWConfig.h"
#include "UbraPropertyAudit.h"
#include "Ubra_LCMethod.h"

class ATL_NO_VTABLE COMUbra_LCProperty
    : public COMLCProperty<COMUbra_LCProperty, CUbra_LCMethod, &LIBID_LibVakuUbra, &CLSID_CclsUbra_LCProperty,
                           &CLSID_CclsUbra_LC, kszInternalName> {
public:
    using Base = COMLCProperty<COMUbra_LCProperty, CUbra_LCMethod, &LIBID_LibVakuUbra, &CLSID_CclsUbra_LCProperty,
                               &CLSID_CclsUbra_LC, kszInternalName>;
    static constexpr LPCTSTR kSource = L"COMUbra_LCProperty";
    // The kind of the device message each audit line is.
    static constexpr long kMessageKind = 13;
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
        UbraPropertyAddPage(this, m_pMethod.get(), IsAuxiliaryPump());
        return true;
    }

    // Only a control bound to the pump that speaks for its device records,
    // and only for an auxiliary pump (a solvent pump's method is the
    // station's gradient, which the station audits).
    void OnMethodChanged() override {
        if (!GetSubDeviceFlag()) return;
        if (!m_pSubDevice) return KvoAssertFailed(kSource, __LINE__, L"GetSubDevice()");
        const CSubDeviceRWConfig* record = GetSubDeviceRWConfig();
        CDevice* device = m_pSubDevice->GetDevice();
        if (!record || !device) return;
        for (const CString& line :
             UbraPropertyAuditLines(m_pOldMethod.get(), m_pMethod.get(), IsAuxiliaryPump(), record->m_Units))
            device->ReportDeviceMessage(kMessageKind, line);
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
