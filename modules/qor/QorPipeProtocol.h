// CQorPipeProtocol: the Qor instrument's frame layer, the ASCII line layer
// under the module's own name. The factory makes one per pipe (TCP or the
// handshake serial line); threads as CAsciiLinePipeProtocol says.
// CQorFormat: the runtime's text format under the module's name, built on
// the stack of whoever composes a Qor request, for that one request.
#pragma once

#include "AsciiLinePipeProtocol.h"
#include "Format.h"

class CQorFormat : public CANSIFormat {
public:
    explicit CQorFormat(CProtocolCommand* protocol) : CANSIFormat(protocol) {}
};

class CQorPipeProtocol : public CAsciiLinePipeProtocol {
public:
    CQorPipeProtocol() = default;
    ~CQorPipeProtocol() override = default;
};
