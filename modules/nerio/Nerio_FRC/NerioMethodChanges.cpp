/*
 * Compares two collector methods field by field and returns one formatted line for each value that
 * moved, flow rate before dead volume; equal methods give an empty list. The comparison uses the
 * stored values, and only the printed flow goes through the unit conversion.
 */
#include "NerioMethodChanges.h"

#include <cmath>

#include "ModuleText.h"
#include "Nerio_FRCMethod.h"
#include "Units.h"
#include "nerio_shell_ids.h"

namespace {

constexpr double kNerioAuditDelta = 1e-6;

// A NaN on either side makes the comparison false, so it yields no line.
bool NerioValueChanged(double before, double after) { return std::fabs(before - after) >= kNerioAuditDelta; }

// The module text must take two doubles and a string, in that order.
CString NerioChangeLine(UINT id, double before, double after, const CString& unit) {
    CString text;
    text.Format(LoadModuleText(id).GetString(), before, after, unit.GetString());
    return text;
}

}  // namespace

std::vector<CString> NerioMethodChangeLines(const CNerio_FRCMethod& before, const CNerio_FRCMethod& after,
                                            long flowUnit) {
    std::vector<CString> lines;
    if (NerioValueChanged(before.m_dFlowRate, after.m_dFlowRate))
        lines.push_back(NerioChangeLine(IDS_NERIO_FLOW_CHANGED, ConvertFlow(before.m_dFlowRate, flowUnit),
                                        ConvertFlow(after.m_dFlowRate, flowUnit), FlowUnitText(flowUnit)));
    if (NerioValueChanged(before.m_dDeadVolume, after.m_dDeadVolume))
        lines.push_back(
            NerioChangeLine(IDS_NERIO_DEAD_VOLUME_CHANGED, before.m_dDeadVolume, after.m_dDeadVolume, L"ml"));
    return lines;
}
