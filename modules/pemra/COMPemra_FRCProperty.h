// COMPemra_FRCProperty: the collector's method editor - the four method
// pages (fraction table, tube, advance and I/O settings) over the
// framework's collector property control, editing the fraction method
// itself. The pages reach the collector's records in the device's
// configurations through it. When the station takes a changed method from a
// control bound to the collector, each changed field becomes one device
// message (code 13) in field order. Window thread.
#pragma once

#include <vector>

#include "COMFRCProperty.h"
#include "KvoVakuPemra_h.h"
#include "PemraMethodChanges.h"
#include "PemraModuleName.h"
#include "PemraROConfig.h"
#include "PemraRWConfig.h"
#include "Pemra_FRCPage1.h"
#include "Pemra_FRCPage2.h"
#include "Pemra_FRCPage3.h"
#include "Pemra_FRCPage4.h"
#include "Pemra_FRCPoolMethod.h"

class ATL_NO_VTABLE COMPemra_FRCProperty
    : public COMFRCProperty<COMPemra_FRCProperty, CPemra_FRCPoolMethod, CPemra_FRCMethod, &LIBID_LibVakuPemra,
                            &CLSID_CclsPemra_FRCProperty, &CLSID_CclsPemra_FRC, kszInternalName> {
public:
    using Base = COMFRCProperty<COMPemra_FRCProperty, CPemra_FRCPoolMethod, CPemra_FRCMethod, &LIBID_LibVakuPemra,
                                &CLSID_CclsPemra_FRCProperty, &CLSID_CclsPemra_FRC, kszInternalName>;
    static constexpr LPCTSTR kSource = L"COMPemra_FRCProperty";
    // The station's code of a device message.
    static constexpr long kMessageKind = 13;
    DECLARE_NO_REGISTRY()

    CPemraRWConfig* GetRWConfig() { return dynamic_cast<CPemraRWConfig*>(Base::GetRWConfig()); }
    CPemraROConfig* GetROConfig() { return dynamic_cast<CPemraROConfig*>(Base::GetROConfig()); }
    // The collector's records: bound, in the device's configurations at the
    // collector's number; unbound, in the stored ones at the stored index.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return GetStoredSubDeviceRWConfig(); }
    CSubDeviceROConfig* GetSubDeviceROConfig() { return GetStoredSubDeviceROConfig(); }
    CSubDeviceRWConfig* GetStoredSubDeviceRWConfig() override {
        CPemraRWConfig* config = GetRWConfig();
        return config ? Record(config->m_Pemra_FRCConfig) : nullptr;
    }
    CSubDeviceROConfig* GetStoredSubDeviceROConfig() override {
        CPemraROConfig* config = GetROConfig();
        return config ? Record(config->m_Pemra_FRCConfig) : nullptr;
    }

    bool CreatePages() override {
        CPemra_FRCMethod* method = m_pMethod.get();
        AddPage(new CPemra_FRCPage1<COMPemra_FRCProperty>(this, method));
        AddPage(new CPemra_FRCPage2<COMPemra_FRCProperty>(this, method));
        AddPage(new CPemra_FRCPage3<COMPemra_FRCProperty>(this, method));
        AddPage(new CPemra_FRCPage4<COMPemra_FRCProperty>(this, method));
        return true;
    }

    // Only a control bound to the collector that speaks for its device
    // records; what cannot be compared is reported and left out.
    void OnMethodChanged() override {
        if (!GetSubDeviceFlag()) return;
        if (!m_pSubDevice) {
            KvoAssertFailed(kSource, __LINE__, L"GetSubDevice()");
            return;
        }
        if (!m_pMethod || !m_pOldMethod) return;
        CSubDeviceRWConfig* record = GetSubDeviceRWConfig();
        const long flowUnit = record ? record->m_Units.GetFlowUnit() : static_cast<long>(CFlow::fu_mlmin);
        CDevice* device = m_pSubDevice->GetDevice();
        RecordPemraMethodChanges(*m_pOldMethod, *m_pMethod, flowUnit, [device](UINT, const CString& text) {
            if (device) device->ReportDeviceMessage(kMessageKind, text);
        });
    }

private:
    template <class R>
    R* Record(std::vector<R>& records) {
        const long index = GetSubDeviceIndex();
        return index >= 0 && index < static_cast<long>(records.size()) ? &records[index] : nullptr;
    }
};
