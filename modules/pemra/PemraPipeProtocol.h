// CPemraPipeProtocol: the sync-word frame layer on the Pemra collector's pipe
// (units/SyncFrame). Unlike the detector's, each object numbers its requests
// with a counter of its own that starts at 0 when the object is made, so a
// new connection's first request always carries 0, whatever another device
// of the module has sent. The factory makes one for the device's pipe and the
// runtime deletes it; threads as in units/SyncFrame.
#pragma once

#include "SyncFramePipeProtocol.h"

class CPemraPipeProtocol : public CSyncFramePipeProtocol {
public:
    CPemraPipeProtocol() : CSyncFramePipeProtocol(SYNC_SEQUENCE_OBJECT, L"CPemraPipeProtocol") {}
};
