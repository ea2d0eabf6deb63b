// COMThermostatProperty: the property control of a column thermostat, the
// family-B property control on IThermostatProperty (no OldMethod). The
// edited and the old method are the module's thermostat method, saved and
// loaded whole by its own Save and Load (the control's defaults), and
// compared by its equality. The captions name the instrument (the
// runtime's string 135) and the thermostat kind (8349).
//
// The module's class (its pages, its audit) derives from it. Owned by the
// station through COM; all of it runs on the station's user-interface
// thread.
//
// Template arguments: T, the module's final class; Method, its thermostat
// method; the type library; the control's class identifier; the thermostat
// kind's class identifier; the module's internal name.
#pragma once

#include "familyb/COMBaseProperty.h"

namespace kvo::sdk::property {

// The thermostat controls' subject ("Instrument") and kind caption.
inline constexpr UINT kThermostatSubject = 135;
inline constexpr UINT kThermostatKindCaption = 8349;

}  // namespace kvo::sdk::property

template <class T, class Method, const GUID* plibid, const CLSID* pclsid, const CLSID* pclsidSubDevice,
          const TCHAR* pszInternalName>
class ATL_NO_VTABLE COMThermostatProperty
    : public kvo::sdk::familyb::COMBaseProperty<T, IThermostatProperty, Method, plibid, pclsid, pclsidSubDevice> {
public:
    void GetControlText(int role, CString& text) override {
        this->CaptionText(role, text, kvo::sdk::property::kThermostatSubject,
                          kvo::sdk::property::kThermostatKindCaption);
    }
};
