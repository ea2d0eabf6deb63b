// CPemraFormat: one sync-word request of the Pemra collector and the readers
// of its reply (units/SyncFrame). A command wrapper of CPemraProtocol builds
// it on the stack for one command, on the wrapper's thread.
#pragma once

#include "SyncFrameFormat.h"

class CPemraFormat : public CSyncFrameFormat {
public:
    explicit CPemraFormat(CProtocolCommand* protocol) : CSyncFrameFormat(protocol, L"CPemraFormat") {}
};
