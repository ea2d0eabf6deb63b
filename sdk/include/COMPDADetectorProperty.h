// COMPDADetectorProperty: the property control of a spectral detector kind,
// offered to the station as IPDAProperty, whose one entry names the
// detector. Its captions name the spectral kind. The detector layer's range,
// rate and event operations stay with it, unoffered.
#pragma once

#include "COMBaseDetectorProperty.h"

namespace kvo::sdk::property {
inline constexpr UINT kPDASubject = 134;
inline constexpr UINT kPDAKindCaption = 8348;
}  // namespace kvo::sdk::property

template <class T, class PoolMethod, const GUID* plibid, const CLSID* pclsid, const CLSID* pclsidSubDevice,
          const TCHAR* pszInternalName>
class ATL_NO_VTABLE COMPDADetectorProperty
    : public COMBaseDetectorProperty<T, IPDAProperty, PoolMethod, plibid, pclsid, pclsidSubDevice, pszInternalName,
                                     144> {
public:
    COMPDADetectorProperty() { AFX_MANAGE_STATE(AfxGetStaticModuleState()); }
    ~COMPDADetectorProperty() override { AFX_MANAGE_STATE(AfxGetStaticModuleState()); }

    HRESULT SetPDAName(BSTR Name) override {
        SDK_PROLOGUE
        return this->NameDetector(Name);
        SDK_EPILOGUE(L"COMPDADetectorProperty")
    }

    void GetControlText(int role, CString& text) override {
        this->CaptionText(role, text, kvo::sdk::property::kPDASubject, kvo::sdk::property::kPDAKindCaption);
    }
};
