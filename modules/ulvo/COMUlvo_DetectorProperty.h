// COMUlvo_DetectorProperty: the Detector's method editor - the four method
// pages (settings, wavelength program, outputs, events) over the framework's
// digital detector property control. When the station takes a changed
// method from a control bound to a channel, each changed setting becomes one
// operator message in the device's log (message kind 13). Window thread.
#pragma once

#include <vector>

#include "COMDigitalDetectorProperty.h"
#include "KvoVakuUlvo_h.h"
#include "UlvoMethodChanges.h"
#include "UlvoModuleName.h"
#include "UlvoROConfig.h"
#include "UlvoRWConfig.h"
#include "Ulvo_DetectorPage1.h"
#include "Ulvo_DetectorPage2.h"
#include "Ulvo_DetectorPage3.h"
#include "Ulvo_DetectorPage4.h"
#include "Ulvo_DetectorPageTools.h"
#include "Ulvo_DetectorPoolMethod.h"

class ATL_NO_VTABLE COMUlvo_DetectorProperty
    : public COMDigitalDetectorProperty<COMUlvo_DetectorProperty, CUlvo_DetectorPoolMethod, &LIBID_LibVakuUlvo,
                                        &CLSID_CclsUlvo_DetectorProperty, &CLSID_CclsUlvo_Detector, kszInternalName> {
public:
    using Base = COMDigitalDetectorProperty<COMUlvo_DetectorProperty, CUlvo_DetectorPoolMethod, &LIBID_LibVakuUlvo,
                                            &CLSID_CclsUlvo_DetectorProperty, &CLSID_CclsUlvo_Detector,
                                            kszInternalName>;
    static constexpr LPCTSTR kSource = L"COMUlvo_DetectorProperty";
    // The message kind of the station's operator messages.
    static constexpr long kMessageKind = 13;
    DECLARE_NO_REGISTRY()

    CUlvoRWConfig* GetRWConfig() { return dynamic_cast<CUlvoRWConfig*>(Base::GetRWConfig()); }
    CUlvoROConfig* GetROConfig() { return dynamic_cast<CUlvoROConfig*>(Base::GetROConfig()); }
    // The channel's records: bound, in the device's configurations at the
    // channel's number; unbound, in the stored ones at the stored index.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return GetStoredSubDeviceRWConfig(); }
    CSubDeviceROConfig* GetSubDeviceROConfig() { return GetStoredSubDeviceROConfig(); }
    CSubDeviceRWConfig* GetStoredSubDeviceRWConfig() override {
        CUlvoRWConfig* config = GetRWConfig();
        return config ? Record(config->m_Ulvo_DetectorConfig) : nullptr;
    }
    CSubDeviceROConfig* GetStoredSubDeviceROConfig() override {
        CUlvoROConfig* config = GetROConfig();
        return config ? Record(config->m_Ulvo_DetectorConfig) : nullptr;
    }

    bool CreatePages() override {
        CUlvo_DetectorPoolMethod* method = m_pMethod.get();
        AddPage(new CUlvo_DetectorPage1<COMUlvo_DetectorProperty>(this, method));
        AddPage(new CUlvo_DetectorPage2<COMUlvo_DetectorProperty>(this, method));
        AddPage(new CUlvo_DetectorPage3<COMUlvo_DetectorProperty>(this, method));
        AddPage(new CUlvo_DetectorPage4<COMUlvo_DetectorProperty>(this, method));
        return true;
    }

    // Best effort: what cannot be compared is reported and left out.
    void OnMethodChanged() override {
        if (!GetSubDeviceFlag()) return;
        if (!m_pSubDevice) {
            KvoAssertFailed(kSource, __LINE__, L"GetSubDevice()");
            return;
        }
        const auto* fromCommon = Part<CUlvoCommonDetectorMethod>(m_pOldMethod.get(), true);
        const auto* toCommon = Part<CUlvoCommonDetectorMethod>(m_pMethod.get(), true);
        const auto* fromSpecific = Part<CUlvo_DetectorSpecificMethod>(m_pOldMethod.get(), false);
        const auto* toSpecific = Part<CUlvo_DetectorSpecificMethod>(m_pMethod.get(), false);
        if (!fromCommon || !toCommon || !fromSpecific || !toSpecific) return;
        CDevice* device = m_pSubDevice->GetDevice();
        RecordUlvoMethodChanges({*fromCommon, *fromSpecific}, {*toCommon, *toSpecific},
                                UlvoTemperatureUnit(GetSubDeviceRWConfig()), [device](UINT, const CString& text) {
                                    if (device) device->ReportDeviceMessage(kMessageKind, text);
                                });
    }

private:
    template <class P>
    static const P* Part(const CUlvo_DetectorPoolMethod* method, bool common) {
        if (!method) return nullptr;
        if (common) return dynamic_cast<const P*>(method->GetCommon());
        return dynamic_cast<const P*>(method->GetSpecific());
    }
    template <class R>
    R* Record(std::vector<R>& records) {
        const long index = GetSubDeviceIndex();
        return index >= 0 && index < static_cast<long>(records.size()) ? &records[index] : nullptr;
    }
};
