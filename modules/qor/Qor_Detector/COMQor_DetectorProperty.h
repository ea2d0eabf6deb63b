// COMQor_DetectorProperty: the Detector's method editor. Every model gets
// the basic settings page; the series-18 instruments, which have the digital
// and analog outputs, display, sound and leak settings, also the I/O and
// other settings pages. When the station takes a changed method from a
// control whose channel speaks for the instrument, each changed instrument
// setting becomes one operator message in the device's log.
#pragma once

#include "COMDigitalDetectorProperty.h"
#include "KvoVakuQor_h.h"
#include "QorMethodChanges.h"
#include "QorModuleName.h"
#include "QorProperty.h"
#include "Qor_DetectorPage1.h"
#include "Qor_DetectorPage2.h"
#include "Qor_DetectorPage3.h"
#include "Qor_DetectorPoolMethod.h"

class ATL_NO_VTABLE COMQor_DetectorProperty
    : public CQorProperty<COMQor_DetectorProperty,
                          COMDigitalDetectorProperty<COMQor_DetectorProperty, CBasePoolMethod,
                                                     &LIBID_LibVakuQor, &CLSID_CclsQor_DetectorProperty,
                                                     &CLSID_CclsQor_Detector, kszInternalName>> {
public:
    static constexpr LPCTSTR kSource = L"COMQor_DetectorProperty";
    static constexpr const CLSID* kKind = &CLSID_CclsQor_Detector;
    DECLARE_NO_REGISTRY()

    bool CreatePages() override {
        AddPage(new CQor_DetectorPage1<COMQor_DetectorProperty>(this, m_pMethod.get()));
        if (IsSeries18()) {
            AddPage(new CQor_DetectorPage2<COMQor_DetectorProperty>(this, m_pMethod.get()));
            AddPage(new CQor_DetectorPage3<COMQor_DetectorProperty>(this, m_pMethod.get()));
        }
        return true;
    }

    // Best effort: what cannot be compared is reported and left out.
    void OnMethodChanged() override {
        if (!GetSubDeviceFlag()) return;
        if (!m_pSubDevice) {
            KvoAssertFailed(kSource, __LINE__, L"GetSubDevice()");
            return;
        }
        if (!GetROConfig()) KvoAssertFailed(kSource, __LINE__, L"pRO");
        const auto* from = m_pOldMethod ? dynamic_cast<const CQorCommonDetectorMethod*>(m_pOldMethod->GetCommon()) : nullptr;
        const auto* to = m_pMethod ? dynamic_cast<const CQorCommonDetectorMethod*>(m_pMethod->GetCommon()) : nullptr;
        if (!from || !to) return;
        CDevice* device = m_pSubDevice->GetDevice();
        RecordQorMethodChanges(*from, *to, IsSeries18(), [device](UINT, const CString& text) {
            if (device) device->ReportDeviceMessage(kMessageKind, text);
        });
    }

private:
    bool IsSeries18() {
        const CQorROConfig* ro = GetROConfig();
        return ro && ro->IsSeries18Model();
    }
};
