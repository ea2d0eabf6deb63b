// COMHeliq_ThermostatProperty: the thermostat's method editor - the
// thermostat property control (COMThermostatProperty) editing a
// CHeliq_ThermostatMethod on three pages (temperature and heating, panel and
// sound, inputs and outputs), which reach the thermostat's records in the
// device's configurations through it. When the station takes a changed
// method, each changed field becomes one device message. Window thread.
#pragma once

#include <vector>

#include "COMThermostatProperty.h"
#include "HeliqModuleName.h"
#include "HeliqROConfig.h"
#include "HeliqRWConfig.h"
#include "Heliq_Thermostat/Heliq_ThermostatMethod.h"
#include "Heliq_Thermostat/Heliq_ThermostatMethodChanges.h"
#include "Heliq_Thermostat/Heliq_ThermostatPage1.h"
#include "Heliq_Thermostat/Heliq_ThermostatPage2.h"
#include "Heliq_Thermostat/Heliq_ThermostatPage3.h"
#include "KvoVakuHeliq_h.h"

class ATL_NO_VTABLE COMHeliq_ThermostatProperty
    : public COMThermostatProperty<COMHeliq_ThermostatProperty, CHeliq_ThermostatMethod, &LIBID_LibVakuHeliq,
                                   &CLSID_CclsHeliq_ThermostatProperty, &CLSID_CclsHeliq_Thermostat, kszInternalName> {
public:
    using Base = COMThermostatProperty<COMHeliq_ThermostatProperty, CHeliq_ThermostatMethod, &LIBID_LibVakuHeliq,
                                       &CLSID_CclsHeliq_ThermostatProperty, &CLSID_CclsHeliq_Thermostat,
                                       kszInternalName>;
    static constexpr LPCTSTR kSource = L"COMHeliq_ThermostatProperty";
    // The kind of the device message each audit line is.
    static constexpr long kMessageKind = 13;
    DECLARE_NO_REGISTRY()

    CHeliqRWConfig* GetRWConfig() { return dynamic_cast<CHeliqRWConfig*>(Base::GetRWConfig()); }
    CHeliqROConfig* GetROConfig() { return dynamic_cast<CHeliqROConfig*>(Base::GetROConfig()); }
    // The thermostat's records: bound, in the device's configurations at
    // the thermostat's channel; unbound, in the stored ones at the stored
    // index.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return GetStoredSubDeviceRWConfig(); }
    CSubDeviceROConfig* GetSubDeviceROConfig() { return GetStoredSubDeviceROConfig(); }
    CSubDeviceRWConfig* GetStoredSubDeviceRWConfig() override {
        CHeliqRWConfig* config = GetRWConfig();
        return config ? Record(config->m_Heliq_ThermostatConfig) : nullptr;
    }
    CSubDeviceROConfig* GetStoredSubDeviceROConfig() override {
        CHeliqROConfig* config = GetROConfig();
        return config ? Record(config->m_Heliq_ThermostatConfig) : nullptr;
    }

    // The method pages in the order the station shows them.
    bool CreatePages() override {
        CHeliq_ThermostatMethod* method = m_pMethod.get();
        AddPage(new CHeliq_ThermostatPage1<COMHeliq_ThermostatProperty>(this, method));
        AddPage(new CHeliq_ThermostatPage2<COMHeliq_ThermostatProperty>(this, method));
        AddPage(new CHeliq_ThermostatPage3<COMHeliq_ThermostatProperty>(this, method));
        return true;
    }

    // Only a control bound to the thermostat that speaks for its device
    // records: one device message for each field the user changed.
    void OnMethodChanged() override {
        if (!GetSubDeviceFlag()) return;
        if (!m_pSubDevice) return KvoAssertFailed(kSource, __LINE__, L"GetSubDevice()");
        const CHeliq_ThermostatMethod* before = m_pOldMethod.get();
        const CHeliq_ThermostatMethod* after = m_pMethod.get();
        CDevice* device = m_pSubDevice->GetDevice();
        if (!before || !after || !device) return;
        for (const HeliqMethodChange& line :
             HeliqAuditThermostatMethod(*before, *after, GetSubDeviceRWConfig(), GetROConfig()))
            device->ReportDeviceMessage(kMessageKind, line.text);
    }

private:
    template <class R>
    R* Record(std::vector<R>& records) {
        const long index = GetSubDeviceIndex();
        return index >= 0 && index < static_cast<long>(records.size()) ? &records[index] : nullptr;
    }
};
