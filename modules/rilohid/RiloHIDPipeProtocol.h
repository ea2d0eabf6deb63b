// CRiloHIDPipeProtocol: the RiloHID module's frame layer, the USB HID
// report frames of the shared unit under the module's name: a frame is one
// input report from a 0 byte on, nothing is sent, every frame answers.
// Owned by the runtime; FindFrame runs on the receive thread.
#pragma once

#include "HIDReportPipeProtocol.h"

class CRiloHIDPipeProtocol : public CHIDReportPipeProtocol {
public:
    CRiloHIDPipeProtocol() : CHIDReportPipeProtocol(L"CRiloHIDPipeProtocol") {}
};
