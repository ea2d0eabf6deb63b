// CDetectorChannel: what every detector channel kind of a module shares on
// top of its runtime base (the point-buffer detector, or the point-buffer
// PDA): the typed way to its device, configurations, method and own user
// record, the description text, the state's detector flag that follows data
// acquisition (and, in demo mode, the run itself, so that the simulated
// instrument shows one), and the run markers.
//
// `Types` names the module's classes (Device, RWConfig, ROConfig, Common:
// the device and its two configurations, the common method part) and how
// its method carries the rates and the scan range (ChannelRate,
// SpectrumRate, ScanRange); `Record` is the kind's user record, one per
// channel in the user configuration. Owned by the device; the station's
// threads, the receive thread (sample writes) and the poll thread reach it.
#pragma once

#include <cstddef>
#include <vector>

#include "ControlCodes.h"
#include "CtrlApp.h"
#include "DetectorState.h"
#include "PoolMethod.h"
#include "Protocol.h"
#include "SampleSink.h"
#include "SubDevice.h"
#include "kvobase.h"

// The runtime's texts that describe a channel of a kind.
enum : UINT { IDS_RUNTIME_DETECTOR_DESCRIPTION = 226, IDS_RUNTIME_PDA_DESCRIPTION = 227 };

template <class Base, class Types, class Record>
class CDetectorChannel : public CSampleWriter<Base> {
public:
    using Device = typename Types::Device;
    using RWConfig = typename Types::RWConfig;
    using ROConfig = typename Types::ROConfig;
    using Common = typename Types::Common;

    Device* GetTypedDevice() const { return dynamic_cast<Device*>(Base::m_pDevice); }
    RWConfig* GetRWConfig() const {
        Device* device = GetTypedDevice();
        return device ? device->GetRWConfig() : nullptr;
    }
    ROConfig* GetROConfig() const {
        Device* device = GetTypedDevice();
        return device ? device->GetROConfig() : nullptr;
    }
    // The method's common part (null without a method).
    Common* GetCommonMethod() const {
        return Base::m_pMethod ? dynamic_cast<Common*>(Base::m_pMethod->GetCommon()) : nullptr;
    }
    CDetectorState* GetDetectorStateObject() const { return dynamic_cast<CDetectorState*>(Base::m_pState); }

    // This channel's record among the user configuration's records of its
    // kind (the record of its channel number); null when there is none.
    Record* GetChannelRWConfig() const {
        RWConfig* config = GetRWConfig();
        if (!config) return nullptr;
        std::vector<Record>& records = ChannelRecords(*config);
        const long channel = Base::GetChannelNo();
        if (channel < 0 || static_cast<std::size_t>(channel) >= records.size()) return nullptr;
        return &records[static_cast<std::size_t>(channel)];
    }
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override { return GetChannelRWConfig(); }

    // The runtime's description text of the kind; only the master channel
    // of the instrument is asked.
    void GetDeviceDescription(CString& text) override {
        KVO_ASSERT(Base::GetDevice() != nullptr);
        KVO_ASSERT(Base::m_pDevice && Base::m_pDevice->IsIndivisible());
        KVO_ASSERT(Base::IsMasterSubDevice());
        text.LoadString(DescriptionTextId());
    }
    // Hands a non-zero detector value of the state to the protocol.
    void RefreshDetectorState() override {
        Base::RefreshDetectorState();
        CDetectorState* state = GetDetectorStateObject();
        if (!state) return;
        const long value = state->GetDetectorValue();
        if (value == 0) return;
        if (auto* detector = dynamic_cast<IDetectorProtocol*>(Base::GetProtocol()))
            detector->ApplyDetectorValue(Base::IsMasterSubDevice(), value);
    }

    void OnRunStart() override {
        if (!Base::IsStartMarkerWritten()) Base::WriteStartMarker();
        if (IsDemoMode()) SetRunFlag(true);
        Base::OnRunStart();
    }
    void OnRunEnd() override {
        if (Base::IsStartMarkerWritten()) Base::WriteStopMarker();
        if (IsDemoMode()) SetRunFlag(false);
        Base::OnRunEnd();
    }
    void OnRunAbort() override {
        if (IsDemoMode()) SetRunFlag(false);
        Base::OnRunAbort();
    }
    void OnRunCancel() override {
        if (IsDemoMode()) SetRunFlag(false);
        Base::OnRunCancel();
    }
    void OnPBStart() override {
        SetRunFlag(true);
        Base::OnPBStart();
    }
    void OnPBStop() override {
        SetRunFlag(false);
        Base::OnPBStop();
    }

protected:
    // The user configuration's records of this kind.
    virtual std::vector<Record>& ChannelRecords(RWConfig& config) const = 0;
    // The runtime's string that describes a channel of the kind.
    virtual UINT DescriptionTextId() const = 0;
    void SetRunFlag(bool running) {
        if (CDetectorState* state = GetDetectorStateObject()) state->SetDetectorFlag(running);
    }
};
