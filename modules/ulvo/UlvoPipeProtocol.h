// The Ulvo detector's names for the sync-word frame layer: CUlvoPipeProtocol
// numbers requests with one counter for the whole module (every Ulvo device
// of the station), and CUlvoFormat is the per-command format. Ownership and
// threads as in units/SyncFrame: the factory makes the pipe protocol for each
// pipe and the runtime deletes it; a command wrapper builds the format on the
// stack.
#pragma once

#include "SyncFrameFormat.h"
#include "SyncFramePipeProtocol.h"

class CUlvoPipeProtocol : public CSyncFramePipeProtocol {
public:
    CUlvoPipeProtocol() : CSyncFramePipeProtocol(SYNC_SEQUENCE_MODULE, L"CUlvoPipeProtocol") {}
};

class CUlvoFormat : public CSyncFrameFormat {
public:
    explicit CUlvoFormat(CProtocolCommand* protocol) : CSyncFrameFormat(protocol, L"CUlvoFormat") {}
};
