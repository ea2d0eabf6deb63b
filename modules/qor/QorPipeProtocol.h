// CQorPipeProtocol: the Qor instrument's frame layer, the ASCII line layer
// under the module's own name. The factory makes one per pipe (TCP or the
// handshake serial line); threads as CAsciiLinePipeProtocol says.
#pragma once

#include "AsciiLinePipeProtocol.h"

class CQorPipeProtocol : public CAsciiLinePipeProtocol {
public:
    CQorPipeProtocol() = default;
    ~CQorPipeProtocol() override = default;
};
