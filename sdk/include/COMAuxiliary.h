// COMAuxiliary: the subdevice object of an auxiliary signal box, the
// family-B COMBase on IAuxiliary. IAuxiliary adds nothing to IKvoBase, so
// every operation is the shared subdevice object's: the station reads the
// box's signals through IInfo and hears of new samples and of the box's
// input edges through the generic kind-events proxy on the auxiliary events.
// Each signal-box module completes it with its own class, which adds
// nothing either.
//
// Template arguments: the module class, its type library, the coclass, the
// auxiliary events identifier and the module's internal name. Called on the
// station's threads (multi-threaded model).
#pragma once

#include "familyb/COMBase.h"

template <class T, const GUID* plibid, const CLSID* pclsid, const IID* pdiid, const TCHAR* pszInternalName>
class COMAuxiliary
    : public kvo::sdk::familyb::COMBase<IAuxiliary, kvo::sdk::familyb::KindEventsProxy<T, I_AuxiliaryEvents, pdiid>,
                                        pdiid, T, pclsid> {};
