// Support of the Pemra wire tests: a collector of the test's own that answers
// sync-word requests as the test scripts it, and a module of its own whose
// CPemraDevice talks to it through the runtime's send-and-wait and the
// module's frame layer (units/SyncFrame's scripted peer and wire module), with
// the record builders the tests script replies with.
#pragma once

#include <vector>

#include "PemraDevice.h"
#include "PemraPipeProtocol.h"
#include "PemraROConfig.h"
#include "PemraRWConfig.h"
#include "sync_frame_peer.h"
#include "sync_frame_wire_module.h"

namespace pemra_wire {

using Bytes = std::vector<BYTE>;

using PemraSeenRequest = sync_frame_ref::SeenRequest;

class PemraPeer : public sync_frame_ref::ScriptedPeer {
public:
    // The codes seen other than status polls, in order.
    std::vector<WORD> CommandCodes() const;
    // A header-only reply for each code.
    void Acknowledge(std::initializer_list<WORD> codes);
};

using PemraPeerPipe = sync_frame_ref::ScriptedPeerPipe<CPipe>;

// The test program's module with one CPemraDevice open to `Peer()`; more
// devices on the same peer with MakeDevice.
class PemraWireModule : public sync_frame_ref::ScriptedWireModule<CPemraDevice, CPemraPipeProtocol, CPemraROConfig,
                                                                    CPemraRWConfig, PemraPeer> {};

// Big-endian IEEE 754 singles, as the calibration and motion records carry them.
Bytes PemraFloats(std::initializer_list<float> values);
// A 48-byte status record with the collector state and the digital output.
Bytes PemraStatusPayload(BYTE state, BYTE digOut = 0);
// The identification and A-spec/U-spec text records (sync_frame_peer.h).
inline Bytes PemraIdentPayload(const char* name, const char* model, const char* serial, WORD firmware, WORD year,
                               BYTE month, BYTE day) {
    return sync_frame_ref::IdentPayload(name, model, serial, firmware, year, month, day);
}
inline Bytes PemraSpecPayload(const char* text) { return sync_frame_ref::SpecPayload(text); }
// A rack definition: the 40-byte header with kind, defined flag and name.
Bytes PemraRackHeader(BYTE kind, BYTE defined, const char* name);
// A grid rack definition of 56 bytes.
Bytes PemraGridRack(const char* name, BYTE columns, BYTE rows, WORD volume, WORD height, BYTE defined = 1);

}  // namespace pemra_wire
