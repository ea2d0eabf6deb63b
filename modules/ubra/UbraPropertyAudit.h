// What the Ubra pump's method property control (COMUbra_LCProperty) adds to
// the pump layer's control: the one page it shows - the auxiliary pump's
// page when the pump serves as an auxiliary pump, else the pump page - and
// the audit lines of an edited method. Only an auxiliary pump's method is
// audited: its initial flow and its high pressure limit, each a line when
// it changed, old value before new, in the pump record's user units.
//
// The property control calls these on its window thread: the page from its
// page creation, the lines from its method-change hook, which writes each
// into the audit trail. Nothing here touches a device.
#pragma once

#include <vector>

#include "Ubra_LC/Ubra_LCAuxiliaryPumpPage.h"
#include "Ubra_LC/Ubra_LCPage1.h"
#include "kvo/win/cstring.h"

class CBasePoolMethod;
class CUserUnits;
struct UBRA_AUX_METHOD_FIELDS;

// The audit lines of the change from `before` to `after` (ml/min and MPa),
// shown in `units`: "Initial flow of aux LC was changed from 1.00 to 2.50
// ml/min.", then the high pressure limit's line. Values closer than 1e-6
// are the same value. Pure.
std::vector<CString> UbraPropertyAuditLines(const UBRA_AUX_METHOD_FIELDS& before, const UBRA_AUX_METHOD_FIELDS& after,
                                            const CUserUnits& units);

// The same for two methods: nothing unless `auxiliaryPump`, or when either
// method has no Ubra pump part.
std::vector<CString> UbraPropertyAuditLines(CBasePoolMethod* before, CBasePoolMethod* after, bool auxiliaryPump,
                                            const CUserUnits& units);

// The property control's page creation: one page into `owner`'s sheet.
template <class Property>
void UbraPropertyAddPage(Property* owner, CUbra_LCMethod* method, bool auxiliaryPump) {
    if (auxiliaryPump)
        owner->AddPage(new CUbra_LCAuxiliaryPumpPage<Property>(owner, method));
    else
        owner->AddPage(new CUbra_LCPage1<Property>(owner, method));
}
