// COMGantu_LCProperty: the pump channel's method editor - the pump layer's
// property control (COMLCProperty) editing a CGantu_LCMethod, whose pages
// edit the pump-specific part and reach the channel's records in the
// device's configurations through it. Its "HW Status" item (role 3) is
// shown and enabled whether or not the control is bound: the instrument's
// read-only configuration is worth seeing while a method is written
// offline too. Window thread.
#pragma once

#include <vector>

#include "COMLCProperty.h"
#include "GantuModuleName.h"
#include "GantuROConfig.h"
#include "GantuRWConfig.h"
#include "Gantu_LCMethod.h"
#include "KvoVakuGantu_h.h"

class ATL_NO_VTABLE COMGantu_LCProperty
    : public COMLCProperty<COMGantu_LCProperty, CGantu_LCMethod, &LIBID_LibVakuGantu, &CLSID_CclsGantu_LCProperty,
                           &CLSID_CclsGantu_LC, kszInternalName> {
public:
    using Base = COMLCProperty<COMGantu_LCProperty, CGantu_LCMethod, &LIBID_LibVakuGantu, &CLSID_CclsGantu_LCProperty,
                               &CLSID_CclsGantu_LC, kszInternalName>;
    static constexpr LPCTSTR kSource = L"COMGantu_LCProperty";
    DECLARE_NO_REGISTRY()

    CGantuRWConfig* GetRWConfig() { return dynamic_cast<CGantuRWConfig*>(Base::GetRWConfig()); }
    CGantuROConfig* GetROConfig() { return dynamic_cast<CGantuROConfig*>(Base::GetROConfig()); }
    // The channel's records: bound, in the device's configurations at the
    // channel's number; unbound, in the stored ones at the stored index.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return GetStoredSubDeviceRWConfig(); }
    CSubDeviceROConfig* GetSubDeviceROConfig() { return GetStoredSubDeviceROConfig(); }
    CSubDeviceRWConfig* GetStoredSubDeviceRWConfig() override {
        CGantuRWConfig* config = GetRWConfig();
        return config ? Record(config->m_Gantu_LCConfig) : nullptr;
    }
    CSubDeviceROConfig* GetStoredSubDeviceROConfig() override {
        CGantuROConfig* config = GetROConfig();
        return config ? Record(config->m_Gantu_LCConfig) : nullptr;
    }

    // The method pages, each appended with AddPage in the order the station
    // shows them; with none the control still binds, reads and sends the
    // method.
    bool CreatePages() override { return true; }

    bool IsControlVisible(int role) override { return role == 3 || Base::IsControlVisible(role); }
    bool IsControlEnabled(int role) override { return role == 3 || Base::IsControlEnabled(role); }

private:
    template <class R>
    R* Record(std::vector<R>& records) {
        const long index = GetSubDeviceIndex();
        return index >= 0 && index < static_cast<long>(records.size()) ? &records[index] : nullptr;
    }
};
