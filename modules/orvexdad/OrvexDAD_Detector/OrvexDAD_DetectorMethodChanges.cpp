/*
 * Compares a method before and after editing and hands the sink one finished text for each setting
 * that differs. RecordOrvexDADChannelChanges sends the range first, calls
 * RecordOrvexDADRateChanges, then goes through wavelengths, lamp state and autozero, so the order
 * of its statements is the order of the messages. Small text functions turn stored codes into
 * words before a message is formatted. Nothing is kept between calls.
 */
#include "OrvexDAD_DetectorMethodChanges.h"

#include <cmath>

#include "DetectorSpecificMethod.h"
#include "DetectorUnits.h"
#include "ModuleText.h"
#include "OrvexDADCommonDetectorMethod.h"
#include "kvobase.h"
#include "orvexdad_audit_ids.h"

namespace {

// Coefficients at or above this magnitude are a broken units record, not a scale.
constexpr double kOrvexDADMaxUnitsCoefficient = 1e32;

CString OrvexDADNumberText(long value) {
    CString text;
    text.Format(L"%ld", value);
    return text;
}

}  // namespace

CString LoadOrvexDADChangeFormat(UINT id) { return LoadModuleText(id, L""); }

CString OrvexDADTimeConstantText(long index) {
    // An index the table lacks, such as -1, shows as "-1", so the audit still tells what was
    // stored.
    if (index < 0 || index >= kOrvexDADTimeConstantCount) return OrvexDADNumberText(index);
    return g_OrvexDADTimeConstants[index].text;
}

CString OrvexDADLampStateText(long state) {
    // LAMP_OFF is the highest state with a text, so it bounds the index into the id table.
    if (state < 0 || state > COrvexDADCommonDetectorMethod::LAMP_OFF) return OrvexDADNumberText(state);
    return LoadModuleText(g_nOrvexDADLampStateIds[state], L"");
}

CString OrvexDADYesNoText(bool value) { return LoadModuleText(value ? IDS_ORVEXDAD_YES : IDS_ORVEXDAD_NO, L""); }

void RecordOrvexDADRateChanges(const COrvexDADCommonDetectorMethod& from, const COrvexDADCommonDetectorMethod& to,
                               const OrvexDADMethodChangeSink& sink) {
    if (from.m_dRate != to.m_dRate) WriteOrvexDADChange(sink, IDS_ORVEXDAD_CHG_RATE, from.m_dRate, to.m_dRate, L"Hz");
    // GetString passes a plain pointer through the variadic Format; the temporary texts live until
    // the whole call has ended.
    if (from.m_nTimeConstant != to.m_nTimeConstant)
        WriteOrvexDADChange(sink, IDS_ORVEXDAD_CHG_TIME_CONST,
                            OrvexDADTimeConstantText(from.m_nTimeConstant).GetString(),
                            OrvexDADTimeConstantText(to.m_nTimeConstant).GetString());
}

void RecordOrvexDADChannelChanges(const OrvexDADChannelAuditSide& from, const OrvexDADChannelAuditSide& to,
                                  int channels, const CDetectorUnits& units, const OrvexDADMethodChangeSink& sink) {
    const double oldRange = from.specific.m_dRange;
    const double newRange = to.specific.m_dRange;
    if (oldRange != newRange) {
        const CString stored = KvoPrefixedUnitText(units.m_bScalable, units.m_strBaseUnit, units.m_dCoefToBase);
        const double scale = units.m_dCoefToUnits;
        // A scale of 1 needs no conversion, 0 would be a divisor below, and the negated comparison
        // also catches NaN and infinity. These cases show the stored unit alone.
        if (scale == 1.0 || scale == 0.0 || !(std::fabs(scale) < kOrvexDADMaxUnitsCoefficient)) {
            WriteOrvexDADChange(sink, IDS_ORVEXDAD_CHG_RANGE, oldRange, newRange, stored.GetString());
        } else {
            // The display unit is the stored one scaled: its coefficient to
            // the base is the stored unit's divided by the scale.
            const CString shown =
                KvoPrefixedUnitText(units.m_bScalable, units.m_strBaseUnit, units.m_dCoefToBase / scale);
            // With a stored coefficient of 0.001 and a scale of 0.001 the shown unit's coefficient
            // is 1, and a range of 5000 is passed as 5, followed by the stored 5000.
            WriteOrvexDADChange(sink, IDS_ORVEXDAD_CHG_RANGE_SCALED, oldRange * scale, newRange * scale,
                                shown.GetString(), oldRange, newRange, stored.GetString());
        }
    }
    RecordOrvexDADRateChanges(from.common, to.common, sink);
    // The cap keeps i inside the wavelength array; a count of 0 or less sends no wavelength
    // message.
    const int count =
        channels < COrvexDADCommonDetectorMethod::CHANNELS ? channels : COrvexDADCommonDetectorMethod::CHANNELS;
    for (int i = 0; i < count; ++i) {
        const long was = from.common.m_nWavelength[i];
        const long is = to.common.m_nWavelength[i];
        if (was != is)
            WriteOrvexDADChange(sink, IDS_ORVEXDAD_CHG_WAVELENGTH, static_cast<wchar_t>(L'A' + i), int(was), int(is),
                                L"nm");
    }
    if (from.common.m_nLampState != to.common.m_nLampState)
        WriteOrvexDADChange(sink, IDS_ORVEXDAD_CHG_LAMP_STATE,
                            OrvexDADLampStateText(from.common.m_nLampState).GetString(),
                            OrvexDADLampStateText(to.common.m_nLampState).GetString());
    // Compared as yes or no, so a change from 1 to 2 writes nothing: both sides would read the
    // same.
    if ((from.common.m_nAutozero != 0) != (to.common.m_nAutozero != 0))
        WriteOrvexDADChange(sink, IDS_ORVEXDAD_CHG_AUTOZERO,
                            OrvexDADYesNoText(from.common.m_nAutozero != 0).GetString(),
                            OrvexDADYesNoText(to.common.m_nAutozero != 0).GetString());
}
