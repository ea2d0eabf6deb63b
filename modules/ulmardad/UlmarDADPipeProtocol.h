// CUlmarDADPipeProtocol: the UlmarDAD detector's frame layer, the ASCII line
// layer under the module's own name: nothing is added to a request, a frame
// ends at the first line feed, a reply echoes the request's three letters
// ("???ERR" answers an unknown command), and lines that answer nothing (the
// absorbance stream) go to the device protocol's ParseStream. The factory
// makes one per pipe; threads as CAsciiLinePipeProtocol says.
#pragma once

#include "AsciiLinePipeProtocol.h"

class CUlmarDADPipeProtocol : public CAsciiLinePipeProtocol {
public:
    CUlmarDADPipeProtocol() = default;
    ~CUlmarDADPipeProtocol() override = default;
};
