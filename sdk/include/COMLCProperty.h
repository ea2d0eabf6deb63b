// COMLCProperty: the property control of a pump channel. The family-B
// property control on ILCProperty whose edited method, once the control is
// bound, shares the device's pump gradient (the common slot every pump
// channel's method uses) and delivers the bound channel's solvent, so two
// controls bound to channels of one device edit one gradient. The method
// travels as its gradient and pump-specific part written straight into the
// station's node.
//
// The module's class (its pages, its stored records, its method-change
// audit) derives from it. Owned by the station through COM; all of it runs
// on the station's user-interface thread, and binding takes the method
// pool's lock.
//
// Template arguments: T, the module's final class; Method, its pump method
// (a CLCPoolMethod); the type library; the control's class identifier; the
// pump channel kind's class identifier; the module's internal name.
#pragma once

#include "LCPoolMethod.h"
#include "familyb/COMBaseProperty.h"

namespace kvo::sdk::property {

// The pump controls' subject ("Instrument") and kind caption.
inline constexpr UINT kPumpSubject = 132;
inline constexpr UINT kPumpKindCaption = 8354;

}  // namespace kvo::sdk::property

template <class T, class Method, const GUID* plibid, const CLSID* pclsid, const CLSID* pclsidSubDevice,
          const TCHAR* pszInternalName>
class ATL_NO_VTABLE COMLCProperty
    : public kvo::sdk::familyb::COMBaseProperty<T, ILCProperty, Method, plibid, pclsid, pclsidSubDevice> {
public:
    using PropertyBase = kvo::sdk::familyb::COMBaseProperty<T, ILCProperty, Method, plibid, pclsid, pclsidSubDevice>;

    // The binding of every control; a control that is bound then edits the
    // device's gradient for its channel's solvent. A failed binding
    // attaches nothing.
    HRESULT put_Device(LONG DevNo, LONG Channel, BYTE* Data) override {
        const HRESULT hr = PropertyBase::put_Device(DevNo, Channel, Data);
        if (hr != S_OK) return hr;
        return this->InFrame([&] {
            if (this->m_pMethod) this->m_pMethod->AttachToDevice(CLCSubDevice::kGradientSlot, this->m_pSubDevice);
            return hr;
        });
    }

    bool SaveMethodToNode(BYTE* tree, Method* method) override {
        return method && method->SaveGradientAndSpecific(reinterpret_cast<CKeyNode*>(tree));
    }
    bool LoadMethodFromNode(BYTE* tree, Method* method) override {
        return method && method->LoadGradientAndSpecific(reinterpret_cast<CKeyNode*>(tree));
    }

    void GetControlText(int role, CString& text) override {
        this->CaptionText(role, text, kvo::sdk::property::kPumpSubject, kvo::sdk::property::kPumpKindCaption);
    }
};
