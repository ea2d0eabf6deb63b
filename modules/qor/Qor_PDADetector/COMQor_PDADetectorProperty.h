// COMQor_PDADetectorProperty: the PDA's method editor with its one page
// (the scan range and rate). It records no method changes: the shared
// settings are recorded by the Detector's control, and the scan range is
// not recorded.
#pragma once

#include "COMPDADetectorProperty.h"
#include "KvoVakuQor_h.h"
#include "QorModuleName.h"
#include "QorProperty.h"
#include "Qor_PDADetectorPage1.h"
#include "Qor_PDADetectorPoolMethod.h"

class ATL_NO_VTABLE COMQor_PDADetectorProperty
    : public CQorProperty<COMQor_PDADetectorProperty,
                          COMPDADetectorProperty<COMQor_PDADetectorProperty, CBasePoolMethod,
                                                 &LIBID_LibVakuQor, &CLSID_CclsQor_PDADetectorProperty,
                                                 &CLSID_CclsQor_PDADetector, kszInternalName>> {
public:
    static constexpr LPCTSTR kSource = L"COMQor_PDADetectorProperty";
    static constexpr const CLSID* kKind = &CLSID_CclsQor_PDADetector;
    DECLARE_NO_REGISTRY()

    bool CreatePages() override {
        AddPage(new CQor_PDADetectorPage1<COMQor_PDADetectorProperty>(this, m_pMethod.get()));
        return true;
    }
};
