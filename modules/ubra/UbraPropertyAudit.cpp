/*
 * Turns two versions of an auxiliary pump's method into text lines for the audit trail. The
 * overload taking methods picks the Ubra fields out of both and passes them to the overload taking
 * fields, which compares them in ml/min and MPa. Values are converted to the user's units only for
 * the text.
 */
#include "UbraPropertyAudit.h"

#include <cmath>

#include "DataClass.h"
#include "ModuleText.h"
#include "Ubra_LC/UbraMethodFields.h"
#include "Units.h"
#include "ubra_monitor_ids.h"

namespace {

// A value read back from the method's store differs from the one written by
// its rounding only.
constexpr double kSameValue = 1e-6;

void AddLine(std::vector<CString>& lines, UINT format, double before, double after, const CString& unit) {
    CString line;
    // Format does not check its arguments: the module text must take two doubles and then a wide
    // string, in this order.
    line.Format(LoadModuleText(format, L""), before, after, unit.GetString());
    lines.push_back(line);
}

}  // namespace

std::vector<CString> UbraPropertyAuditLines(const UBRA_AUX_METHOD_FIELDS& before, const UBRA_AUX_METHOD_FIELDS& after,
                                            const CUserUnits& units) {
    std::vector<CString> lines;
    // Comparing the stored values keeps the user's unit out of the decision: 1.0 to 2.5 ml/min
    // gives a line, a difference of 0.0000005 gives none.
    if (std::fabs(before.AuxInitFlow - after.AuxInitFlow) >= kSameValue) {
        const long unit = KvoUserUnitCode(&units, KVO_QUANTITY_FLOW);
        AddLine(lines, IDS_UBRA_AUDIT_AUX_INIT_FLOW, ConvertFlow(before.AuxInitFlow, unit),
                ConvertFlow(after.AuxInitFlow, unit), FlowUnitText(unit));
    }
    if (std::fabs(before.AuxHighPressureLimit - after.AuxHighPressureLimit) >= kSameValue) {
        const long unit = KvoUserUnitCode(&units, KVO_QUANTITY_PRESSURE);
        AddLine(lines, IDS_UBRA_AUDIT_AUX_HIGH_LIMIT, ConvertPressure(before.AuxHighPressureLimit, unit),
                ConvertPressure(after.AuxHighPressureLimit, unit), PressureUnitText(unit));
    }
    return lines;
}

std::vector<CString> UbraPropertyAuditLines(CBasePoolMethod* before, CBasePoolMethod* after, bool auxiliaryPump,
                                            const CUserUnits& units) {
    if (!auxiliaryPump) return {};
    const IUbraMethodFields* old = GetUbraMethodFields(before);
    const IUbraMethodFields* edited = GetUbraMethodFields(after);
    // The caller gets the same empty list here as for an unchanged method.
    if (!old || !edited) return {};
    return UbraPropertyAuditLines(old->GetUbraAuxFields(), edited->GetUbraAuxFields(), units);
}
