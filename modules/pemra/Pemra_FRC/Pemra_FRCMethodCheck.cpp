/*
 * Tests a fraction method against the racks, the limits and what the context tells of the
 * collector and the LC method. Failures are gathered in one check object that writes into the
 * caller's text, and no test ends the function early. Tests that need a rack are skipped when none
 * is chosen, so that one mistake does not bring a string of follow-on messages.
 */
#include "Pemra_FRCMethodCheck.h"

#include "MethodCheck.h"
#include "PemraMethodTexts.h"
#include "PemraRacks.h"
#include "Units.h"

namespace {
bool IsOutside(double value, double lower, double upper) { return CMethodCheck::IsOutOfRangeDbl(value, lower, upper); }
}  // namespace

long CheckPemraFRCMethod(const CPemra_FRCMethod& m, const PemraMethodCheckContext& context, CString& methodErrors) {
    CMethodCheck check(methodErrors);

    const bool rackSelected = m.m_nRackAIndex > 0 || m.m_nRackBIndex > 0;
    const int totalTubes = TotalTubes(m.m_nRackAIndex, m.m_nRackBIndex);
    // Without a rack there is no tube range to hold the start and last tube against, so only the
    // missing rack is reported.
    if (!rackSelected) {
        check.Fail(IDS_PEMRA_CHECK_NO_RACK);
    } else {
        if (m.m_nStartTube < 1 || m.m_nStartTube > totalTubes)
            check.Fail(IDS_PEMRA_CHECK_START_TUBE, m.m_nStartTube, 1, totalTubes);
        if (m.m_nLastTube < 1 || m.m_nLastTube > totalTubes)
            check.Fail(IDS_PEMRA_CHECK_LAST_TUBE, m.m_nLastTube, 1, totalTubes);
    }
    // This needs no rack and always runs. Equal numbers pass: a run may use a single tube.
    if (m.m_nStartTube > m.m_nLastTube) check.Fail(IDS_PEMRA_CHECK_TUBE_ORDER, m.m_nLastTube, m.m_nStartTube);

    if (m.m_nExtFlowIdx > 0 && !context.lcGradient)
        check.Fail(IDS_PEMRA_CHECK_NO_GRADIENT, PemraChoiceText(kPemraFlowByTexts, m.m_nExtFlowIdx));

    // The flow and its limits as the user sees them, in the subdevice's unit.
    const double flow = KvoConvertToUserUnit(m.m_dFlowRate, KVO_QUANTITY_FLOW, context.units);
    // Both limits go through the same conversion as the flow, so the comparison holds in any unit
    // and the message shows the very numbers compared.
    const double minFlow = KvoConvertToUserUnit(kPemraMinFlow, KVO_QUANTITY_FLOW, context.units);
    const double maxFlow = KvoConvertToUserUnit(kPemraMaxFlow, KVO_QUANTITY_FLOW, context.units);
    if (IsOutside(flow, minFlow, maxFlow)) {
        CString unit;
        KvoUserUnitText(unit, context.units, KVO_QUANTITY_FLOW);
        check.Fail(IDS_PEMRA_CHECK_FLOW, flow, unit, minFlow, maxFlow, unit);
    }
    if (IsOutside(m.m_dDeadVolume, 0.0, kPemraMaxDeadVolume))
        check.Fail(IDS_PEMRA_CHECK_DEAD_VOLUME, m.m_dDeadVolume, 0.0, kPemraMaxDeadVolume);

    const double tubeVolume = MinTubeVolume(m.m_nRackAIndex, m.m_nRackBIndex);
    const int signalCount = static_cast<int>(m.m_ExtSignalDataArr.size());
    for (std::size_t i = 0; i < m.m_FCTable.size(); ++i) {
        const FCTableRow& row = m.m_FCTable[i];
        // Messages number the rows from 1, while the signal index they quote stays zero-based:
        // with 3 signals, 0 to 2 are valid.
        const int n = static_cast<int>(i) + 1;
        if (row.StartTime < 0.0) check.Fail(IDS_PEMRA_CHECK_START_TIME, n, row.StartTime);
        if (row.StartTime > row.StopTime) check.Fail(IDS_PEMRA_CHECK_STOP_TIME, n, row.StopTime, row.StartTime);
        if (rackSelected && IsOutside(row.FracVolume, kPemraMinFractionVolume, tubeVolume))
            check.Fail(IDS_PEMRA_CHECK_FRACTION_VOLUME, n, row.FracVolume, kPemraMinFractionVolume, tubeVolume);
        // Waste all and collect all read no signal.
        if (row.Condition >= 2 && (row.Index < 0 || row.Index >= signalCount))
            check.Fail(IDS_PEMRA_CHECK_SIGNAL_INDEX, n, row.Index);
        if (row.Filter < FCTableRow::kMinFilter || row.Filter > FCTableRow::kMaxFilter)
            check.Fail(IDS_PEMRA_CHECK_FILTER, n, row.Filter, FCTableRow::kMinFilter, FCTableRow::kMaxFilter);
    }

    // Firmware number 106 refuses mode 3 and accepts mode 2; 107 accepts both. The context's
    // default of 100 therefore refuses the newer modes.
    if (context.firmwareNumber < kPemraInputModesFirmware) {
        const int modes[] = {m.m_nDIn1Cfg, m.m_nDIn2Cfg};
        for (int input = 1; input <= 2; ++input) {
            const int mode = modes[input - 1];
            if (mode >= kPemraFirstNewInputMode)
                check.Fail(IDS_PEMRA_CHECK_DIN_FIRMWARE, input, PemraChoiceText(kPemraDigitalInputTexts, mode));
        }
    }
    return check.GetResult();
}
