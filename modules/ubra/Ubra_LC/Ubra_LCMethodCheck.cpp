/*
 * Compares a pump method's flows and pressures with the limits of the pump model and adds a
 * message for each value out of range. The subdevice entry point first copies what it needs into
 * one input structure: the user record and the model limits under the device lock, then the
 * method's fields and gradient. The pure check then works on that copy alone and takes the
 * auxiliary or the solvent branch by the record's flag. Its false return means that the input was
 * unusable; a value out of range shows only in the collected check result.
 */
#include "Ubra_LCMethodCheck.h"

#include <optional>

#include <afxmt.h>

#include "DataClass.h"
#include "Device.h"
#include "LCSubDevice.h"
#include "Ubra_LCMethod.h"
#include "Ubra_LCRWConfig.h"
#include "Units.h"
#include "kvobase.h"
#include "ubra_method_ids.h"

namespace {

constexpr LPCTSTR kSource = L"Ubra_LC\\Ubra_LCMethodCheck";

// Inclusive bounds; a value that is not a number lies outside them.
bool UbraWithin(double value, double lower, double upper) { return value >= lower && value <= upper; }

// The auxiliary pump's messages: (value, 0, maximum, unit, subdevice).
void UbraAuxFlow(CMethodCheck& check, const CMethodCheckUnits& u, UINT id, double flow, const UbraLCCheckInput& in) {
    // With a maximum of 50.0 ml/min, flows of 0.0 and 50.0 pass, while 50.1 and -0.1 each add a
    // message.
    if (!UbraWithin(flow, 0.0, in.limits.maxFlow))
        check.Fail(id, u.Flow(flow), u.Flow(0.0), u.Flow(in.limits.maxFlow), u.FlowText(),
                   static_cast<LPCTSTR>(in.subName));
}

bool UbraCheckSolventPump(const UbraLCCheckInput& in, CMethodCheck& check, const CMethodCheckUnits& u) {
    // Every channel must have as many steps as the first. Without channels the count is 0 and the
    // loop does not run, so the index test below is what refuses a method without a gradient.
    const size_t stepCount = in.channelSteps.empty() ? 0 : in.channelSteps.front().size();
    for (const auto& steps : in.channelSteps)
        if (steps.size() != stepCount) {
            KvoAssertFailed(kSource, __LINE__, L"stepCount == pSGrad->size()");
            return false;
        }
    // Guards the indexing below: with three channels the indexes 0 to 2 pass, and the default of
    // -1 fails.
    if (in.solvent < 0 || in.solvent >= static_cast<int>(in.channelSteps.size())) {
        KvoAssertFailed(kSource, __LINE__, L"pSGrad");
        return false;
    }
    // Only the channel this pump delivers is checked, and the loop does not stop at the first bad
    // step: two steps over the maximum give two messages.
    for (const CPumpGradientStep& step : in.channelSteps[static_cast<size_t>(in.solvent)])
        if (!UbraWithin(step.m_dFlow, 0.0, in.limits.maxFlow))
            check.Fail(IDS_UBRA_CHECK_SOLVENT_FLOW, static_cast<LPCTSTR>(in.solventName),
                       static_cast<LPCTSTR>(in.subName), u.Flow(step.m_dFlow), u.Flow(0.0), u.Flow(in.limits.maxFlow),
                       u.FlowText());
    // The pump takes its limit in MPa; a method in another unit is a fault
    // of whoever made it, and the limit is still checked as it stands.
    if (in.pressureUnit != CPressure::pu_MPa)
        KvoAssertFailed(kSource, __LINE__, L"s->m_nPressureUnits == CPressure::pu_MPa");
    if (!UbraWithin(in.maxPressureLimit, 0.0, in.limits.maxPressure))
        check.Fail(IDS_UBRA_CHECK_MAX_PRESSURE, u.Pressure(in.maxPressureLimit), u.Pressure(0.0),
                   u.Pressure(in.limits.maxPressure), u.PressureText(), static_cast<LPCTSTR>(in.pumpName));
    return true;
}

}  // namespace

bool UbraCheckLCMethod(const UbraLCCheckInput& in, CMethodCheck& check) {
    const CMethodCheckUnits u(in.units);
    if (!in.auxPump) return UbraCheckSolventPump(in, check, u);
    // A change of the flow alone ends here, so the initial flow and the high pressure limit of the
    // method cannot make it fail.
    if (in.kind == UBRA_CHECK_AUX_FLOW_CHANGE) {
        UbraAuxFlow(check, u, IDS_UBRA_CHECK_AUX_FLOW, in.auxFlowChange, in);
        return true;
    }
    UbraAuxFlow(check, u, IDS_UBRA_CHECK_AUX_INIT_FLOW, in.aux.AuxInitFlow, in);
    const double high = in.aux.AuxHighPressureLimit;
    if (!UbraWithin(high, 0.0, in.limits.maxPressure))
        check.Fail(IDS_UBRA_CHECK_AUX_HIGH_LIMIT, u.Pressure(high), u.Pressure(0.0), u.Pressure(in.limits.maxPressure),
                   u.PressureText(), static_cast<LPCTSTR>(in.subName));
    // True even when messages were added: the caller learns of those from the check's result.
    return true;
}

long UbraCheckSubDeviceMethod(CLCSubDevice& pump, long kind, CMethod* method, CString& methodErrors) {
    // The cast gives null for a null method as well as for one of another class, so both end in
    // the same report.
    auto* pool = dynamic_cast<CUbra_LCMethod*>(method);
    if (!pool) {
        KvoAssertFailed(kSource, __LINE__, L"p");
        return 0;
    }
    const CUbra_LCSpecificMethod* specific = pool->GetUbraSpecific();
    if (!specific) {
        KvoAssertFailed(kSource, __LINE__, L"s");
        return 0;
    }
    UbraLCCheckInput in;
    // Declared outside the locked block because the input keeps a pointer to it until the check
    // has run.
    CUserUnits units;
    {
        CDevice* device = pump.GetDevice();
        std::optional<CSingleLock> lock;
        if (device) lock.emplace(&device->GetDeviceLock(), TRUE);
        const auto* record = dynamic_cast<const CUbra_LCRWConfig*>(pump.GetSubDeviceRWConfig());
        if (!record) {
            KvoAssertFailed(kSource, __LINE__, L"pSC");
            return 0;
        }
        units = record->m_Units;
        in.auxPump = record->m_byAuxiliaryPump != 0;
        // The answer may be ignored: on false the limits keep their defaults of 50.0 ml/min and
        // 5.0 MPa, as they do without a device.
        if (device) GetUbraMethodLimits(device->GetROConfig(), in.limits);
        in.pumpName = in.limits.modelName;
        if (lock) lock->Unlock();
        if (in.pumpName.IsEmpty() && device) device->GetDeviceName(in.pumpName);
    }
    in.kind = kind;
    in.aux = specific->GetUbraAuxFields();
    // The station's record does not carry the flow of an auxiliary-pump
    // change; the flow the subdevice holds for the auxiliary pump is checked.
    in.auxFlowChange = pump.GetAuxiliaryPumpFlow();
    in.pressureUnit = specific->m_nPressureUnits;
    in.maxPressureLimit = specific->GetMaxPressure();
    in.subName = pump.GetName();
    in.units = &units;
    if (!in.auxPump) {
        const CPumpGradient* gradient = pool->GetGradient();
        // Without a gradient the channel list stays empty and the solvent index stays -1, which
        // the solvent check reports and refuses.
        if (gradient) {
            for (int i = 0; i < CPumpGradient::kSolvents; ++i) in.channelSteps.push_back(gradient->GetChannelSteps(i));
            in.solvent = pump.GetSolventIndex();
            if (in.solvent >= 0 && in.solvent < CPumpGradient::kSolvents)
                in.solventName = gradient->GetSolventName(in.solvent);
        }
    }
    CMethodCheck check(methodErrors);
    if (!UbraCheckLCMethod(in, check)) return 0;
    return check.GetResult();
}
