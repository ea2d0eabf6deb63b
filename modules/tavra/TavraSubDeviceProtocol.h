// CTavraSubDeviceProtocol: the part the Tavra subdevice protocols share.
//
// The instrument is one indivisible device: only the protocol of its master
// channel acts, the others answer success without a command. The MathDetector
// and PDADetector channels have no instrument commands of their own for most
// requests: they answer from their activity, and their status poll mirrors
// the instrument's readiness and highest active error, which the Detector's
// poll and the device's status frames keep in the device record.
//
// `Base` is the framework's detector protocol base of the channel kind.
#pragma once

#include "CtrlApp.h"
#include "DataClass.h"
#include "SubDevice.h"
#include "TavraDevice.h"
#include "TavraErrorIndexState.h"
#include "TavraFormat.h"
#include "TavraTexts.h"
#include "kvobase.h"

template <class Base>
class CTavraSubDeviceProtocol : public Base {
public:
    explicit CTavraSubDeviceProtocol(CSubDevice* subDevice) : Base(subDevice) {}

    bool TestFormat(int) override {
        CTavraFormat format(this);
        return true;
    }
    bool RefreshIdentification(bool) override { return IsActive(); }
    bool PrepareRun(bool master, CBasePoolMethod* method) override { return MethodRequest(master, method); }
    bool QueryReady(bool) override { return IsActive(); }
    bool ReadMethodFromInstrument(bool master, CBasePoolMethod* method) override {
        return MethodRequest(master, method);
    }
    bool WriteMethodToInstrument(bool master, CBasePoolMethod* method) override {
        return MethodRequest(master, method);
    }
    // The instrument knows no such requests: they succeed only where nothing
    // is to be asked (another channel speaks for the instrument, or demo).
    bool SpareRequest1(int) override { return SpareRequest(); }
    bool SpareRequest2(int) override { return SpareRequest(); }
    bool ApplyDetectorValue(bool, long) override { return IsActive(); }

    // Mirrors the instrument's highest active error and readiness.
    // The instrument speaks through the device's first channel, so the runtime polls these channels with the
    // master flag down and nothing of theirs goes to the instrument. Their states still follow the
    // instrument's record, which takes no command: otherwise they would never report ready or an error.
    long PollStatus(bool, int = 0) override {
        if (!IsActive()) return 1;
        CTavraDevice* device = GetTavraDevice();
        if (!KVO_ASSERT(device != nullptr)) return 1;
        auto* state = dynamic_cast<CTavraErrorIndexState*>(Base::GetSubDevice()->GetState());
        if (!KVO_ASSERT(state != nullptr)) return 1;
        const BYTE deviceState =
            device->WithAllData([](const TAVRA_ALL_DATA& all) { return all.StatusHeader[TAVRA_SH_STATE]; });
        state->SetErrorIndex(device->GetActiveErrors().HighestSetBit());
        state->SetReady(IsStateReady(deviceState));
        return 2;
    }

    CTavraDevice* GetTavraDevice() const {
        CSubDevice* sub = Base::GetSubDevice();
        return sub ? dynamic_cast<CTavraDevice*>(sub->m_pDevice) : nullptr;
    }

protected:
    bool IsActive() const {
        CSubDevice* sub = Base::GetSubDevice();
        return sub && sub->IsActive();
    }
    bool IsSkipped(bool master) const {
        CSubDevice* sub = Base::GetSubDevice();
        return !master && sub && sub->m_pDevice && sub->m_pDevice->IsIndivisible();
    }
    // The method a request names must be whole, with both its parts.
    static bool HasMethodParts(CBasePoolMethod* method) {
        if (!KVO_ASSERT(method != nullptr)) return false;
        if (!KVO_ASSERT(method->GetCommon() != nullptr)) return false;
        return KVO_ASSERT(method->GetSpecific() != nullptr);
    }

private:
    bool MethodRequest(bool master, CBasePoolMethod* method) {
        if (IsSkipped(master)) return true;
        if (!KVO_ASSERT(Base::GetSubDevice() != nullptr)) return false;
        if (!HasMethodParts(method)) return false;
        return IsActive();
    }
    bool SpareRequest() {
        if (!IsActive()) return false;
        if (IsSkipped(Base::GetSubDevice()->IsMasterSubDevice())) return true;
        return IsDemoMode();
    }
};
