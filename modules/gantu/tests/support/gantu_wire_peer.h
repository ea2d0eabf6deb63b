// Support of the Gantu wire tests: a pump of the test's own that answers
// sync-word requests as the test scripts it (units/SyncFrame's scripted peer)
// and a module of the test's own whose device talks to it through the
// runtime's send-and-wait and the module's frame layer: four pump channels,
// A the master, each with the module's state, and a record of the errors the
// station is told. The device's read-only configuration carries the
// identity, so that a test sets the firmware the gates are read from, and,
// with the user configuration, what the information report reads of them.
// Communication is not started: every exchange runs on the test's thread.
// Work inside AFX_MANAGE_STATE(State()).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DataClass.h"
#include "Device.h"
#include "GantuPipeProtocol.h"
#include "GantuReportProtocol.h"
#include "Gantu_LCState.h"
#include "LCSubDevice.h"
#include "ROConfigIdentity.h"
#include "sync_frame_peer.h"
#include "sync_frame_wire_module.h"

namespace gantu_wire {

using Bytes = std::vector<BYTE>;

class GantuTestROConfig : public CROConfig, public CROConfigIdentity, public IGantuROReportConfig {
public:
    LPCTSTR GetClassName() const override { return L"GantuTestROConfig"; }
    void SetDefault() override { m_strFW = L"5.00"; }
    PumpLimits GetReportLimits() const override { return m_Limits; }
    PumpLimits m_Limits;
};

class GantuTestRWConfig : public CRWConfig, public IGantuRWReportConfig {
public:
    LPCTSTR GetClassName() const override { return L"GantuTestRWConfig"; }
    int GetReportChannelCount() const override { return m_nChannelCount; }
    int GetReportGradCycles() const override { return m_nGradCycles; }
    int m_nChannelCount = 4;
    int m_nGradCycles = 0;
};

// A pump channel of the test's own kind, with the module's state.
class GantuTestChannel : public CLCSubDevice {
public:
    GantuTestChannel() { m_pState = new CGantu_LCState; }
    const GUID* GetCLSID() const override { return &kKind; }
    // Puts `state` in place of the channel's own and answers the one it had
    // (a channel without a state is what the poll must refuse).
    IState* ReplaceState(IState* state) {
        IState* old = m_pState;
        m_pState = state;
        return old;
    }

private:
    static constexpr GUID kKind = {0x6a17c0de, 0x4b1e, 0x4c55, {0x9a, 0x61, 0x47, 0x41, 0x4e, 0x54, 0x55, 0x01}};
};

// The pump with its four channels A to D; A is the master.
class GantuTestDevice : public CIndivisibleDevice {
public:
    void CreateSubDevices() override {
        for (int i = 0; i < GANTU_CHANNELS; ++i) {
            auto* channel = new GantuTestChannel;
            channel->Init(this);
            channel->SetChannelNo(i);
            m_SubDeviceSet.Add(channel);
        }
    }
};

// What the station is told of the device's errors.
using GantuTestErrors = sync_frame_ref::RecordingDeviceErrors;

using GantuPeer = sync_frame_ref::ScriptedPeer;

class GantuWireModule : public sync_frame_ref::ScriptedWireModule<GantuTestDevice, CGantuPipeProtocol,
                                                                  GantuTestROConfig, GantuTestRWConfig> {
public:
    GantuWireModule() {
        AFX_MANAGE_STATE(State());
        Device()->EnsureSubDevices();
        Device()->SetErrorSink(&m_Errors, 0);
    }
    ~GantuWireModule() {
        AFX_MANAGE_STATE(State());
        for (int i = 0; i < Device()->GetSubDeviceCount(); ++i) Channel(i)->StopWorkers();
    }
    GantuTestROConfig* RO() { return dynamic_cast<GantuTestROConfig*>(Device()->GetROConfig()); }
    GantuTestRWConfig* RW() { return dynamic_cast<GantuTestRWConfig*>(Device()->GetRWConfig()); }
    void SetFirmware(LPCTSTR firmware) { RO()->SetFW(firmware); }
    // Channel A, the master, by default.
    CLCSubDevice* Channel(int index = 0) { return dynamic_cast<CLCSubDevice*>(Device()->GetSubDeviceAt(index)); }
    CGantu_LCState* PumpState(int index = 0) { return dynamic_cast<CGantu_LCState*>(Channel(index)->GetState()); }
    GantuTestErrors& Errors() { return m_Errors; }
    // A header-only reply for each code.
    void Acknowledge(std::initializer_list<WORD> codes) {
        for (WORD code : codes) Peer().replies[code] = {};
    }
    // The payloads of the requests of `code`, in order.
    std::vector<Bytes> Sent(WORD code) {
        std::vector<Bytes> out;
        for (const auto& r : Peer().seen)
            if (r.code == code) out.push_back(r.payload);
        return out;
    }

private:
    GantuTestErrors m_Errors;
};

// An identification record of the pump.
inline Bytes GantuIdentPayload(const char* name, const char* model, const char* serial, WORD firmware) {
    return sync_frame_ref::IdentPayload(name, model, serial, firmware, 2024, 5, 17);
}

}  // namespace gantu_wire
