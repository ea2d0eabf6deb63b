// CTavraChannel: what every Tavra channel kind shares on top of its
// runtime base (the point-buffer detector, or the point-buffer PDA): the
// typed way to its device, configurations and method, the description
// text, the state's detector flag that follows data acquisition (and, in
// demo mode, the run itself, so that the simulated instrument shows one),
// and the run markers.
#pragma once

#include <vector>

#include "CtrlApp.h"
#include "DetectorState.h"
#include "Protocol.h"
#include "SubDevice.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraDevice.h"
#include "TavraSampleSink.h"
#include "kvobase.h"

class CTavraROConfig;
class CTavraRWConfig;

template <class Base>
class CTavraChannel : public CTavraSampleWriter<Base> {
public:
    CTavraDevice* GetTavraDevice() const { return dynamic_cast<CTavraDevice*>(Base::m_pDevice); }
    CTavraRWConfig* GetRWConfig() const {
        CTavraDevice* device = GetTavraDevice();
        return device ? device->GetRWConfig() : nullptr;
    }
    CTavraROConfig* GetROConfig() const {
        CTavraDevice* device = GetTavraDevice();
        return device ? device->GetROConfig() : nullptr;
    }
    // The method's common part (null without a method).
    CTavraCommonDetectorMethod* GetCommonMethod() const {
        return Base::m_pMethod ? dynamic_cast<CTavraCommonDetectorMethod*>(Base::m_pMethod->GetCommon()) : nullptr;
    }
    CDetectorState* GetDetectorStateObject() const { return dynamic_cast<CDetectorState*>(Base::m_pState); }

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
    // This channel's record among the configuration's records of its kind;
    // null when the configuration holds none for it.
    template <class Record>
    Record* ChannelRecord(std::vector<Record>& records) const {
        const long channel = Base::GetChannelNo();
        if (channel < 0 || static_cast<size_t>(channel) >= records.size()) return nullptr;
        return &records[static_cast<size_t>(channel)];
    }
    // The runtime's string that describes a channel of the kind.
    virtual UINT DescriptionTextId() const = 0;
    void SetRunFlag(bool running) {
        if (CDetectorState* state = GetDetectorStateObject()) state->SetDetectorFlag(running);
    }
};
