// COrvexDADPipeProtocol: the OrvexDAD detector's frame layer, the ASCII line
// layer under the module's own name (a frame ends at the first line feed; a
// reply echoes the request's three letters, "???ERR" answers an unknown
// command; lines that answer nothing are the spectrum stream). The factory
// makes one per pipe; threads as CAsciiLinePipeProtocol says.
#pragma once

#include "AsciiLinePipeProtocol.h"

class COrvexDADPipeProtocol : public CAsciiLinePipeProtocol {
public:
    COrvexDADPipeProtocol() = default;
    ~COrvexDADPipeProtocol() override = default;
};
