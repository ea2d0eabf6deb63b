// COMTavra_DetectorProperty: the Detector's method editor with its four
// pages. Bound to a channel it edits with the device's configurations;
// unbound, with the ones stored in the method, and its "HW Status" button
// then shows the read-only configuration the method was made with. When a
// bound control hands out a changed method, each changed instrument setting
// is written to the device's message log (the audit), as long as the
// channel speaks for the instrument.
#pragma once

#include "COMDigitalDetectorProperty.h"
#include "KvoVakuTavra_h.h"
#include "TavraModuleName.h"
#include "TavraProperty.h"
#include "Tavra_DetectorPage1.h"
#include "Tavra_DetectorPage2.h"
#include "Tavra_DetectorPage3.h"
#include "Tavra_DetectorPage4.h"

class ATL_NO_VTABLE COMTavra_DetectorProperty
    : public CTavraProperty<COMTavra_DetectorProperty,
                            COMDigitalDetectorProperty<COMTavra_DetectorProperty, CTavra_DetectorPoolMethod,
                                                       &LIBID_LibVakuTavra, &CLSID_CclsTavra_DetectorProperty,
                                                       &CLSID_CclsTavra_Detector, kszInternalName>> {
public:
    static constexpr LPCTSTR kSource = L"Tavra_Detector\\COMTavra_DetectorProperty";
    static constexpr const CLSID* kKind = &CLSID_CclsTavra_Detector;
    DECLARE_NO_REGISTRY()

    bool CreatePages() override {
        AddPage(new CTavra_DetectorPage1<COMTavra_DetectorProperty>(this, m_pMethod.get()));
        AddPage(new CTavra_DetectorPage2<COMTavra_DetectorProperty>(this, m_pMethod.get()));
        AddPage(new CTavra_DetectorPage3<COMTavra_DetectorProperty>(this, m_pMethod.get()));
        AddPage(new CTavra_DetectorPage4<COMTavra_DetectorProperty>(this, m_pMethod.get()));
        return true;
    }

    void OnMethodChanged() override {
        if (!GetSubDeviceFlag()) return;
        auto [before, after] = AuditedParts(kSource);
        if (!before || !after) return;
        const CSubDeviceRWConfig* record = GetSubDeviceRWConfig();
        AuditDetectorMethodChange(*before, *after, record ? &record->m_Units : nullptr, AuditSink());
    }
};
