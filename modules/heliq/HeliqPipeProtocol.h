// The Heliq thermostat's names for the sync-word frame layer (units/SyncFrame):
// CHeliqPipeProtocol numbers requests with one counter for the whole module
// (every Heliq device of the station), and CHeliqFormat is the per-command
// format with the reply readers. The factory makes the pipe protocol for each
// pipe and the runtime deletes it; a command wrapper builds the format on the
// stack, on the wrapper's thread.
//
// HeliqExchange is the one exchange every Heliq command is: the request, the
// runtime's send-and-wait (which serialises the device's exchanges) under the
// thermostat's time-out, and one reader. It leaves `reply` alone unless the
// whole answer came and was accepted.
#pragma once

#include "HeliqWire.h"
#include "SyncFrameFormat.h"
#include "SyncFramePipeProtocol.h"

class CHeliqPipeProtocol : public CSyncFramePipeProtocol {
public:
    CHeliqPipeProtocol() : CSyncFramePipeProtocol(SYNC_SEQUENCE_MODULE, L"CHeliqPipeProtocol") {}
};

class CHeliqFormat : public CSyncFrameFormat {
public:
    explicit CHeliqFormat(CProtocolCommand* protocol) : CSyncFrameFormat(protocol, L"CHeliqFormat") {}
};

// `replyLen` 0: only the header is checked (a write's acknowledgement);
// otherwise the reply must carry `code` with at least `replyLen` bytes, of
// which exactly `replyLen` are copied.
template <class Protocol>
bool HeliqExchange(Protocol& protocol, WORD code, const void* payload, WORD payloadLen, void* reply, WORD replyLen,
                   DWORD timeoutMs = HELIQ_REPLY_TIMEOUT_MS) {
    CHeliqFormat format(&protocol);
    format.PutCommand(code, payload, payloadLen);
    if (!protocol.SendAndWait(0, timeoutMs, 0)) return false;
    if (replyLen == 0) return format.ReadReplyHeader();
    return format.ReadReply(code, reply, replyLen);
}

// A write: the request payload, then the reply's header only.
template <class Protocol>
bool HeliqExchange(Protocol& protocol, WORD code, const HeliqBytes& payload) {
    return HeliqExchange(protocol, code, payload.data(), static_cast<WORD>(payload.size()), nullptr, 0);
}
