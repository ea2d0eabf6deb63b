// COMFRCProperty: the fraction-collector layer of a collector module's
// property control (method editor). The station reaches it as IFRCProperty,
// which is IBaseProperty with the old-method entry; the method it edits is
// the collector's method itself, never a pool of common and specific parts.
// The layer adds OldMethod and the captions of the standard items, which
// name the collector kind; the module's class T makes the pages.
//
// Template arguments: T; the collector's pool method (the runtime's pool
// form of the method, as the module's factory makes it) and the method
// class the pages edit; the type library; the control's own class
// identifier; the collector kind's class identifier; the module's internal
// name. Made by ATL's creator; window thread (single-threaded model).
#pragma once

#include <vector>

#include "COMBaseProperty.h"
#include "FRCHost_h.h"
#include "FRCSubDevice.h"

namespace kvo::frc::property {

// The collector kind's names (the station's runtime supplies them).
inline constexpr UINT kKindName = 139;          // the subject of roles 1, 2, 3 and 7
inline constexpr UINT kCaptionKindName = 8353;  // the kind in the device caption

}  // namespace kvo::frc::property

template <class T, class PoolMethod, class Method, const GUID* plibid, const CLSID* pclsid,
          const CLSID* pclsidSubDevice, const TCHAR* pszInternalName>
class ATL_NO_VTABLE COMFRCProperty
    : public COMBaseProperty<T, IFRCProperty, PoolMethod, plibid, pclsid, pclsidSubDevice, Method> {
public:
    using PropertyBase = COMBaseProperty<T, IFRCProperty, PoolMethod, plibid, pclsid, pclsidSubDevice, Method>;

    COMFRCProperty() { AFX_MANAGE_STATE(AfxGetStaticModuleState()); }
    ~COMFRCProperty() override { AFX_MANAGE_STATE(AfxGetStaticModuleState()); }

    // The station names the method it is about to replace; nothing of the
    // control depends on it.
    HRESULT OldMethod(BSTR /*AName*/) override {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        return S_OK;
    }

    // Roles 1, 2, 3 and 7 name the collector kind; role 6 is the device's
    // caption with the kind. Other roles keep the text they came with.
    void GetControlText(int role, CString& text) override {
        this->CaptionText(role, text, kvo::frc::property::kKindName, kvo::frc::property::kCaptionKindName);
    }

    // The names of the signal inputs the station defined for the bound
    // collector (the first text of each, in identifier order). False
    // unbound or on another kind: the method's own list then stays.
    bool GetFRCSignalNames(std::vector<CString>& names) {
        auto* collector = dynamic_cast<CFRCSubDevice*>(this->m_pSubDevice);
        if (!collector) return false;
        names.clear();
        for (const CFRCInputDescriptor& input : collector->GetInputDescriptors(CFRCSubDevice::INPUTS_SIGNAL))
            names.push_back(input.m_strName);
        return true;
    }
};
