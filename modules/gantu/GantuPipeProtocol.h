// The Gantu pump's names for the sync-word frame layer (units/SyncFrame):
// CGantuPipeProtocol numbers requests with one counter for the whole module
// (every Gantu device of the station), and CGantuFormat is the per-command
// format with the reply readers. The factory makes the pipe protocol for each
// pipe and the runtime deletes it; a command wrapper builds the format on the
// stack, on the wrapper's thread.
//
// GantuExchange is the one exchange every Gantu command is: the request, the
// runtime's send-and-wait (which serialises the device's exchanges) under the
// pump's 200 ms time-out, and one reader. It leaves `reply` alone unless the
// whole answer came and was accepted.
#pragma once

#include "GantuWire.h"
#include "SyncFrameFormat.h"
#include "SyncFramePipeProtocol.h"
#include "kvobase.h"

class CGantuPipeProtocol : public CSyncFramePipeProtocol {
public:
    CGantuPipeProtocol() : CSyncFramePipeProtocol(SYNC_SEQUENCE_MODULE, L"CGantuPipeProtocol") {}
};

class CGantuFormat : public CSyncFrameFormat {
public:
    explicit CGantuFormat(CProtocolCommand* protocol) : CSyncFrameFormat(protocol, L"CGantuFormat") {}
};

// `replyLen` 0: only the header is checked (a write's acknowledgement). With
// `maxLen` above `replyLen`, a longer answer is taken up to `maxLen` bytes
// and `received` (when given) gets how many of them came.
template <class Protocol>
bool GantuExchange(Protocol& protocol, WORD code, const void* payload, WORD payloadLen, void* reply, WORD replyLen,
                   WORD maxLen = 0, WORD* received = nullptr) {
    CGantuFormat format(&protocol);
    format.PutCommand(code, payload, payloadLen);
    // A control command (run, stop, purge, learn) goes once: the pump may
    // have acted on one whose reply was lost. Settings and reads are sent
    // again by the runtime.
    if (!protocol.SendAndWait(0, GANTU_REPLY_TIMEOUT_MS, code == GANTU_CMD_CONTROL ? SAW_SEND_ONCE : 0)) return false;
    if (replyLen == 0) return format.ReadReplyHeader();
    if (maxLen <= replyLen) return format.ReadReply(code, reply, replyLen);
    WORD announced = 0;
    if (!format.ReadReplyAll(code, reply, maxLen, replyLen, &announced)) return false;
    if (received) *received = announced < maxLen ? announced : maxLen;
    return true;
}

template <class Protocol>
bool GantuExchange(Protocol& protocol, WORD code, const GantuBytes& payload) {
    return GantuExchange(protocol, code, payload.data(), static_cast<WORD>(payload.size()), nullptr, 0);
}

// 0x1A2, which the device and each channel offer alike: the solvent volumes
// A to D in ml. A null array is the caller's fault.
template <class Protocol>
bool GantuReadSolventVolumes(Protocol& protocol, double volumes[GANTU_CHANNELS]) {
    if (!volumes) {
        KvoAssertFailed(L"GantuPipeProtocol.h", __LINE__, L"SolventVolumes");
        return false;
    }
    BYTE reply[GANTU_SOLVENT_VOLUMES_SIZE] = {};
    return GantuExchange(protocol, GANTU_CMD_READ_SOLVENT_VOLUMES, nullptr, 0, reply, sizeof reply) &&
           GantuDecodeSolventVolumes(reply, sizeof reply, volumes);
}
