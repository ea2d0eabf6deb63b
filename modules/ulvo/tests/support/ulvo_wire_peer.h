// Support of the Ulvo wire tests: a small instrument of the test's own that
// answers sync-word requests as the test scripts it (payloads per command,
// refusals, silence, a wrong sequence number, a damaged CRC, a cut frame), a
// pipe that carries the module's requests to it, and a module of its own
// (state, application, factory) whose device talks to it through the
// runtime's send-and-wait and the module's frame layer. Communication is not
// started, so every exchange runs on the test's thread.
#pragma once

#include <vector>

#include "DataClass.h"
#include "Device.h"
#include "Pipe.h"
#include "UlvoOutputState.h"
#include "UlvoPipeProtocol.h"
#include "UlvoProtocol.h"
#include "UlvoROConfig.h"
#include "sync_frame_peer.h"
#include "sync_frame_wire_module.h"

namespace ulvo_wire {

using Bytes = std::vector<BYTE>;

using UlvoSeenRequest = sync_frame_ref::SeenRequest;
using UlvoPeer = sync_frame_ref::ScriptedPeer;
// The pipe to the peer: what is written is answered at once, what is read is
// the answer.
using UlvoPeerPipe = sync_frame_ref::ScriptedPeerPipe<CPipe>;

class UlvoWireDevice : public CIndivisibleDevice, public CUlvoOutputState {
public:
    CDeviceProtocol* GetProtocol() override { return &m_Protocol; }
    CUlvoProtocol m_Protocol{this};
};

// A user configuration with no pipe settings: the factory makes the one pipe.
class UlvoWireRWConfig : public CRWConfig {
public:
    LPCTSTR GetClassName() const override { return L"UlvoWireRWConfig"; }
};

// The test program's module with an application, the factory and one device
// whose pipe is open to `Peer()`. Work inside AFX_MANAGE_STATE(State()).
class UlvoWireModule
    : public sync_frame_ref::ScriptedWireModule<UlvoWireDevice, CUlvoPipeProtocol, CUlvoROConfig, UlvoWireRWConfig> {
};

// The identification and A-spec/U-spec text records (sync_frame_peer.h).
using sync_frame_ref::IdentPayload;
using sync_frame_ref::SpecPayload;
inline Bytes UlvoIdentPayload(const char* name, const char* model, const char* serial, WORD firmware, WORD year,
                              BYTE month, BYTE day) {
    return IdentPayload(name, model, serial, firmware, year, month, day);
}
inline Bytes UlvoSpecPayload(const char* text) { return SpecPayload(text); }

}  // namespace ulvo_wire
