// COMAuxiliaryProperty: the property control of an auxiliary signal box, the
// family-B property control on IAuxiliaryProperty (no OldMethod). The edited
// and the old method are the module's auxiliary method, saved and loaded
// whole by its own Save and Load and compared by its equality. The runtime
// has no texts of a signal box, so the captions name the instrument as
// their subject and kind (its strings 132 and 8354).
//
// The module's class (its page) derives from it. Owned by the station
// through COM; all of it runs on the station's user-interface thread.
//
// Template arguments: T, the module's final class; Method, its auxiliary
// method; the type library; the control's class identifier; the auxiliary
// kind's class identifier; the module's internal name.
#pragma once

#include "familyb/COMBaseProperty.h"

namespace kvo::sdk::property {

inline constexpr UINT kAuxiliarySubject = 132;
inline constexpr UINT kAuxiliaryKindCaption = 8354;

}  // namespace kvo::sdk::property

template <class T, class Method, const GUID* plibid, const CLSID* pclsid, const CLSID* pclsidSubDevice,
          const TCHAR* pszInternalName>
class ATL_NO_VTABLE COMAuxiliaryProperty
    : public kvo::sdk::familyb::COMBaseProperty<T, IAuxiliaryProperty, Method, plibid, pclsid, pclsidSubDevice> {
public:
    void GetControlText(int role, CString& text) override {
        this->CaptionText(role, text, kvo::sdk::property::kAuxiliarySubject, kvo::sdk::property::kAuxiliaryKindCaption);
    }
};
