// Support of the Gantu wire tests: a pump of the test's own that answers
// sync-word requests as the test scripts it (units/SyncFrame's scripted peer)
// and a module of the test's own whose device and one pump channel talk to
// it through the runtime's send-and-wait and the module's frame layer. The
// device's read-only configuration carries only the identity, so that a test
// sets the firmware the gates are read from. Communication is not started:
// every exchange runs on the test's thread. Work inside
// AFX_MANAGE_STATE(State()).
#pragma once

#include <memory>
#include <vector>

#include "DataClass.h"
#include "Device.h"
#include "GantuPipeProtocol.h"
#include "LCSubDevice.h"
#include "ROConfigIdentity.h"
#include "sync_frame_peer.h"
#include "sync_frame_wire_module.h"

namespace gantu_wire {

using Bytes = std::vector<BYTE>;

class GantuTestROConfig : public CROConfig, public CROConfigIdentity {
public:
    LPCTSTR GetClassName() const override { return L"GantuTestROConfig"; }
    void SetDefault() override { m_strFW = L"5.00"; }
};

class GantuTestRWConfig : public CRWConfig {
public:
    LPCTSTR GetClassName() const override { return L"GantuTestRWConfig"; }
};

class GantuTestDevice : public CIndivisibleDevice {};

// A pump channel of no kind the factory knows: it makes nothing for it.
class GantuTestChannel : public CLCSubDevice {
public:
    const GUID* GetCLSID() const override { return nullptr; }
};

using GantuPeer = sync_frame_ref::ScriptedPeer;

class GantuWireModule : public sync_frame_ref::ScriptedWireModule<GantuTestDevice, CGantuPipeProtocol,
                                                                  GantuTestROConfig, GantuTestRWConfig> {
public:
    GantuWireModule() {
        AFX_MANAGE_STATE(State());
        m_Channel.Init(Device());
    }
    ~GantuWireModule() {
        AFX_MANAGE_STATE(State());
        m_Channel.StopWorkers();
    }
    GantuTestROConfig* RO() { return dynamic_cast<GantuTestROConfig*>(Device()->GetROConfig()); }
    void SetFirmware(LPCTSTR firmware) { RO()->SetFW(firmware); }
    CLCSubDevice* Channel() { return &m_Channel; }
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
    GantuTestChannel m_Channel;
};

// An identification record of the pump.
inline Bytes GantuIdentPayload(const char* name, const char* model, const char* serial, WORD firmware) {
    return sync_frame_ref::IdentPayload(name, model, serial, firmware, 2024, 5, 17);
}

}  // namespace gantu_wire
