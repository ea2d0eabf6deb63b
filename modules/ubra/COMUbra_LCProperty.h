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
#include "ModuleText.h"
#include "KvoVakuUbra_h.h"
#include "UbraModuleName.h"
#include "UbraROConfig.h"
#include "UbraRWConfig.h"
#include "Ubra_LCAuxiliaryPumpPage.h"
#include "Ubra_LCMethod.h"
#include "Ubra_LCPage1.h"
#include "Units.h"
#include "ubra_app_ids.h"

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
        CUbra_LCMethod* method = m_pMethod.get();
        const bool auxPump = IsAuxiliaryPump();
        AddPage(new CUbra_LCPage1<COMUbra_LCProperty>(this, method, !auxPump));
        AddPage(new CUbra_LCAuxiliaryPumpPage<COMUbra_LCProperty>(this, method, auxPump));
        return true;
    }

    // Only a control bound to the pump that speaks for its device records,
    // and only for an auxiliary pump (a solvent pump's method is the
    // station's gradient, which the station audits).
    void OnMethodChanged() override {
        if (!GetSubDeviceFlag()) return;
        if (!m_pSubDevice) return KvoAssertFailed(kSource, __LINE__, L"GetSubDevice()");
        const CUbra_LCSpecificMethod* before = Specific(m_pOldMethod.get());
        const CUbra_LCSpecificMethod* after = Specific(m_pMethod.get());
        const CSubDeviceRWConfig* record = GetSubDeviceRWConfig();
        CDevice* device = m_pSubDevice->GetDevice();
        if (!before || !after || !record || !device || !IsAuxiliaryPump()) return;
        for (const CString& line : AuxAuditLines(before->GetUbraAuxFields(), after->GetUbraAuxFields(), record->m_Units))
            device->ReportDeviceMessage(kMessageKind, line);
    }

    // The audit lines of an auxiliary pump's edit: the initial flow, then the
    // high pressure limit, each when it changed, in the user's units.
    static std::vector<CString> AuxAuditLines(const UBRA_AUX_METHOD_FIELDS& before,
                                              const UBRA_AUX_METHOD_FIELDS& after, const CUserUnits& units) {
        std::vector<CString> lines;
        if (before.AuxInitFlow != after.AuxInitFlow)
            lines.push_back(AuditLine(IDS_UBRA_AUDIT_AUX_FLOW, before.AuxInitFlow, after.AuxInitFlow,
                                      KVO_QUANTITY_FLOW, units));
        if (before.AuxHighPressureLimit != after.AuxHighPressureLimit)
            lines.push_back(AuditLine(IDS_UBRA_AUDIT_AUX_HIGH_LIMIT, before.AuxHighPressureLimit,
                                      after.AuxHighPressureLimit, KVO_QUANTITY_PRESSURE, units));
        return lines;
    }

private:
    static CString AuditLine(UINT format, double before, double after, long quantity, const CUserUnits& units) {
        CString unit;
        KvoUserUnitText(unit, units, quantity);
        CString line;
        line.Format(LoadModuleText(format, L"").GetString(), KvoConvertToUserUnit(before, quantity, units),
                    KvoConvertToUserUnit(after, quantity, units), unit.GetString());
        return line;
    }
    static const CUbra_LCSpecificMethod* Specific(const CUbra_LCMethod* method) {
        return method ? method->GetUbraSpecific() : nullptr;
    }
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
