// COMTavra_MathDetectorProperty: the MathDetector's method editor with its
// one page. It has no "HW Status" button; when a bound control hands out a
// changed method, a changed sample rate is written to the device's message
// log.
#pragma once

#include "COMDigitalDetectorProperty.h"
#include "KvoVakuTavra_h.h"
#include "TavraModuleName.h"
#include "TavraProperty.h"
#include "Tavra_MathDetectorPage1.h"

class ATL_NO_VTABLE COMTavra_MathDetectorProperty
    : public CTavraProperty<COMTavra_MathDetectorProperty,
                            COMDigitalDetectorProperty<COMTavra_MathDetectorProperty, CTavra_MathDetectorPoolMethod,
                                                       &LIBID_LibVakuTavra, &CLSID_CclsTavra_MathDetectorProperty,
                                                       &CLSID_CclsTavra_MathDetector, kszInternalName>> {
public:
    static constexpr LPCTSTR kSource = L"Tavra_MathDetector\\COMTavra_MathDetectorProperty";
    static constexpr const CLSID* kKind = &CLSID_CclsTavra_MathDetector;
    DECLARE_NO_REGISTRY()

    bool CreatePages() override {
        AddPage(new CTavra_MathDetectorPage1<COMTavra_MathDetectorProperty>(this, m_pMethod.get()));
        return true;
    }

    bool IsControlVisible(int role) override { return role == 3 ? false : Base::IsControlVisible(role); }
    bool IsControlEnabled(int role) override { return Base::IsControlEnabled(role); }

    void OnMethodChanged() override {
        auto [before, after] = AuditedParts(kSource);
        if (!before || !after) return;
        AuditMathDetectorMethodChange(*before, *after, AuditSink());
    }
};
