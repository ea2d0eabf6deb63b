#include "Gantu_LCMethodCheck.h"

#include <algorithm>
#include <cmath>

#include "DataClass.h"
#include "GantuValueTexts.h"
#include "GantuWire.h"
#include "Gantu_LCSpecificMethod.h"
#include "Units.h"
#include "gantu_method_ids.h"
#include "kvobase.h"

namespace {

constexpr LPCTSTR kSource = L"Gantu_LC\\Gantu_LCMethodCheck";
// A value is out of range once it passes a bound by this much, so that a
// bound reached through unit conversion or summing is still accepted.
constexpr double kTolerance = 1e-6;
constexpr LONG kFirmwareLeakageOutput = 500;    // digital output modes above 6 from here
constexpr long kLastOutputModeBefore500 = 6;
constexpr LPCTSTR kVolumeUnit = L"ml";

bool OutOfRange(double value, double lower, double upper) {
    return value <= lower - kTolerance || value >= upper + kTolerance;
}

// Values shown in the user's units with the unit's text.
using UserUnits = CMethodCheckUnits;

// A range check whose message carries (value, lower, upper, unit, name),
// all in the user's units.
struct RangeCheck {
    CMethodCheck& check;
    const UserUnits& units;
    LPCTSTR name;
    void Flow(UINT id, double value, double lower, double upper) const {
        if (OutOfRange(value, lower, upper))
            check.Fail(id, units.Flow(value), units.Flow(lower), units.Flow(upper), units.FlowText(), name);
    }
    void Pressure(UINT id, double value, double lower, double upper) const {
        if (OutOfRange(value, lower, upper))
            check.Fail(id, units.Pressure(value), units.Pressure(lower), units.Pressure(upper), units.PressureText(),
                       name);
    }
    // The high limit within MinPressDifference .. MaxPressure, else the low
    // limit below the high one by at least MinPressDifference: a bad high
    // limit makes the low limit's bound meaningless.
    void Limits(UINT highId, UINT lowId, double low, double high, const PumpLimits& limits) const {
        if (OutOfRange(high, limits.MinPressDifference, limits.MaxPressure))
            Pressure(highId, high, limits.MinPressDifference, limits.MaxPressure);
        else
            Pressure(lowId, low, 0.0, high - limits.MinPressDifference);
    }
};

bool CheckGradientPump(const GantuLCCheckInput& in, const RangeCheck& range) {
    if (in.channelSteps.empty()) {
        KvoAssertFailed(kSource, __LINE__, L"g");
        return false;
    }
    if (!in.master) return true;
    const size_t stepCount = in.channelSteps.front().size();
    for (const auto& steps : in.channelSteps)
        if (steps.size() != stepCount) {
            KvoAssertFailed(kSource, __LINE__, L"stepCount == sg->size()");
            return false;
        }
    for (size_t step = 0; step < stepCount; ++step) {
        double total = 0.0;
        for (const auto& steps : in.channelSteps) total += steps[step].m_dFlow;
        range.Flow(IDS_GANTU_TOTAL_FLOW_RANGE, total, 0.0, in.limits.MaxFlow);
    }
    // The pump takes its limits in MPa; a method in another unit is a fault
    // of whoever made it, and the limits are still checked as they stand.
    if (in.limitUnit != CPressure::pu_MPa)
        KvoAssertFailed(kSource, __LINE__, L"s->m_nPressureUnits == CPressure::pu_MPa");
    range.Limits(IDS_GANTU_HIGH_LIMIT_RANGE, IDS_GANTU_LOW_LIMIT_RANGE, in.lowLimit, in.highLimit, in.limits);
    return true;
}

void CheckAuxiliaryPump(const GantuLCCheckInput& in, const RangeCheck& range, const UserUnits& units) {
    const CGantu_LCSpecificMethod& s = *in.specific;
    const bool constantPressure = s.m_nAuxPumpMode == CGantu_LCSpecificMethod::AUX_CONSTANT_PRESSURE;
    if (constantPressure) range.check.Fail(IDS_GANTU_AUX_CONST_PRESSURE, static_cast<LPCTSTR>(in.subName));
    if (s.m_nAuxPumpMode == CGantu_LCSpecificMethod::AUX_CONSTANT_FLOW)
        range.Flow(IDS_GANTU_AUX_FLOW_RANGE, s.m_dAuxInitFlow, 0.0, in.limits.MaxFlow);
    if (constantPressure)
        range.Pressure(IDS_GANTU_AUX_INIT_PRESSURE_RANGE, s.m_dAuxInitPressure, 0.0, in.limits.MaxPressure);
    double solventFlow = 0.0;
    for (double share : s.m_dAuxSolvent) solventFlow += share * s.m_dAuxInitFlow / 100.0;
    if (std::fabs(solventFlow - s.m_dAuxInitFlow) >= kTolerance)
        range.check.Fail(IDS_GANTU_AUX_SOLVENT_FLOW, units.Flow(solventFlow), units.Flow(s.m_dAuxInitFlow),
                         units.FlowText(), static_cast<LPCTSTR>(in.subName));
    range.Limits(IDS_GANTU_AUX_HIGH_LIMIT_RANGE, IDS_GANTU_AUX_LOW_LIMIT_RANGE, s.m_dAuxLowPLimit, s.m_dAuxHighPLimit,
                 in.limits);
}

void CheckValveMap(const GantuLCCheckInput& in, CMethodCheck& check) {
    const long* index = in.specific->m_nValveIndex;
    const long valves = in.limits.MaxValves;
    if (in.firmware >= GANTU_FW_VALVE_MAP && valves > 3) {
        for (int i = 0; i < GANTU_CHANNELS; ++i) {
            const TCHAR letter = static_cast<TCHAR>(L'A' + i);
            // A negative index would reach the pump as a byte of 0xFF.
            if (index[i] < 0 || index[i] >= valves)
                check.Fail(IDS_GANTU_VALVE_INDEX_RANGE, letter, static_cast<int>(index[i]), 0,
                           static_cast<int>(valves - 1));
            if (i > 0 && std::find(index, index + i, index[i]) != index + i)
                check.Fail(IDS_GANTU_VALVE_INDEX_USED, letter, static_cast<int>(index[i]));
        }
        return;
    }
    // Without the valve map every channel is bound to its own valve.
    for (int i = 0; i < GANTU_CHANNELS; ++i)
        if (index[i] != i)
            check.Fail(IDS_GANTU_VALVE_INDEX_FIXED, static_cast<TCHAR>(L'A' + i), static_cast<int>(index[i]), i);
}

void CheckCommon(const GantuLCCheckInput& in, const RangeCheck& range) {
    const CGantu_LCSpecificMethod& s = *in.specific;
    CMethodCheck& check = range.check;
    range.Pressure(IDS_GANTU_PULSATION_RANGE, s.m_dMaxPulsation, in.limits.MinCompPress, in.limits.MaxCompPress);
    if (OutOfRange(s.m_dSolventsLimit, 0.0, GANTU_SOLVENTS_LIMIT_MAX))
        check.Fail(IDS_GANTU_SOLVENTS_LIMIT_RANGE, s.m_dSolventsLimit, 0.0, GANTU_SOLVENTS_LIMIT_MAX, kVolumeUnit,
                   static_cast<LPCTSTR>(in.pumpName));
    if (s.m_nAIn1Cfg > 0)
        check.Fail(IDS_GANTU_ANALOG_INPUT_MODE,
                   static_cast<LPCTSTR>(GantuValueText(GantuValueList::AnalogInputMode, s.m_nAIn1Cfg)),
                   static_cast<LPCTSTR>(in.pumpName));
    if (s.m_nDOutCfg > kLastOutputModeBefore500 && in.firmware < kFirmwareLeakageOutput)
        check.Fail(IDS_GANTU_DIGITAL_OUTPUT_MODE,
                   static_cast<LPCTSTR>(GantuValueText(GantuValueList::DigitalOutputMode, s.m_nDOutCfg)));
    if (s.m_byAutoGrValveClosing && in.firmware < GANTU_FW_AUTO_VALVE_CLOSING) check.Fail(IDS_GANTU_AUTO_VALVE_CLOSING);
    CheckValveMap(in, check);
}

}  // namespace

bool GantuCheckLCMethod(const GantuLCCheckInput& in, CMethodCheck& check) {
    if (!in.specific) {
        KvoAssertFailed(kSource, __LINE__, L"s");
        return false;
    }
    const UserUnits units(in.units);
    const RangeCheck range{check, units, in.subName};
    if (!in.auxPump) {
        if (!CheckGradientPump(in, range)) return false;
    } else if (in.kind == GANTU_CHECK_AUX_FLOW_CHANGE) {
        range.Flow(IDS_GANTU_AUX_FLOW_RANGE, in.auxFlowChange, 0.0, in.limits.MaxFlow);
    } else if (in.master) {
        CheckAuxiliaryPump(in, range, units);
    }
    if (in.master) CheckCommon(in, range);
    return true;
}
