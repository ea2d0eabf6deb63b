// CPBDetectorChannel: what a module's point-buffer detector channels share
// (an absorbance channel, a computed channel): the channel is one of an
// indivisible instrument whose method lives in the device's shared common
// part, with a fixed range, the units of its user record (`Record` keeps
// them as m_SignalUnits) and the method's channel sample rate as its rate.
// Called as its runtime base is (CDetectorChannel).
#pragma once

#include <cmath>

#include "DetectorChannel.h"
#include "DetectorSpecificMethod.h"
#include "DetectorUnits.h"

template <class Types, class Record>
class CPBDetectorChannel : public CDetectorChannel<CPBDetectorSubDevice, Types, Record> {
public:
    // Every range request ends up as this one (in the specific method's unit).
    static constexpr double kFixedRange = 6000.0;

    bool GetRange(double& value) override {
        CDetectorUnits* units = GetChannelUnits();
        if (!KVO_ASSERT(units != nullptr)) return false;
        if (!KVO_ASSERT(this->m_pMethod != nullptr)) return false;
        CDetectorSpecificMethod* specific = GetSpecificMethod();
        if (!KVO_ASSERT(specific != nullptr)) return false;
        value = specific->m_dRange;
        // A coefficient beyond any sensible scale is taken as unset.
        if (std::fabs(units->m_dCoefToUnits) < 1e32) value *= units->m_dCoefToUnits;
        return true;
    }
    bool SetRange(double value) override {
        CDetectorUnits* units = GetChannelUnits();
        if (!KVO_ASSERT(units != nullptr)) return false;
        if (!KVO_ASSERT(this->m_pMethod != nullptr)) return false;
        CDetectorSpecificMethod* specific = GetSpecificMethod();
        if (!KVO_ASSERT(specific != nullptr)) return false;
        long index = -1;
        GetNearestRange(value, index);
        // A zero coefficient would make the stored range infinite.
        if (std::fabs(units->m_dCoefToUnits) > 1e-32) value /= units->m_dCoefToUnits;
        if (value != specific->m_dRange) {
            m_bMethodChanged = true;
            specific->m_dRange = value;
        }
        return true;
    }
    // The channel sample rate (Hz) of the method: the rate at which the
    // instrument delivers this channel's values, so the station's time axis
    // steps by its period.
    bool GetRate(double& value) override {
        auto* common = this->GetCommonMethod();
        if (!KVO_ASSERT(common != nullptr)) return false;
        value = Types::ChannelRate(*common);
        KVO_ASSERT(0.0 < value && value < 1e6);
        return true;
    }
    bool GetBaseUnitY(CString& unit, CString& axisName, bool& scalable, double& coefToBase) override {
        CDetectorUnits* units = GetChannelUnits();
        if (!KVO_ASSERT(units != nullptr)) return false;
        unit = units->m_strBaseUnit;
        axisName = units->m_strAxisName;
        scalable = units->m_bScalable;
        coefToBase = units->m_dCoefToBase;
        return true;
    }
    void GetNearestRange(double& range, long& index) override {
        range = kFixedRange;
        index = -1;
    }

    // The method's specific part (null without a method).
    CDetectorSpecificMethod* GetSpecificMethod() const {
        return this->m_pMethod ? dynamic_cast<CDetectorSpecificMethod*>(this->m_pMethod->GetSpecific()) : nullptr;
    }
    // The units of the channel's user record; null without a record.
    CDetectorUnits* GetChannelUnits() const {
        Record* record = this->GetChannelRWConfig();
        return record ? &record->m_SignalUnits : nullptr;
    }

    // Whether SetRange changed the stored range since the flag was cleared.
    bool IsMethodChanged() const { return m_bMethodChanged; }
    void ClearMethodChanged() { m_bMethodChanged = false; }

protected:
    UINT DescriptionTextId() const override { return IDS_RUNTIME_DETECTOR_DESCRIPTION; }
    // Start for a kind whose protocol prepares runs: a run being prepared
    // (10008, 10022) hands the method to a `Protocol` built for the call;
    // whatever it answers, the run goes on.
    template <class Protocol>
    bool StartPreparingRun(long code) {
        if (code == CONTROL_INIT_RUN || code == CONTROL_NEXT_INJECTION) {
            Protocol protocol(this);
            protocol.PrepareRun(this->IsMasterSubDevice(), this->m_pMethod);
        }
        return CPBDetectorSubDevice::Start(code);
    }

    bool m_bMethodChanged = false;
};
