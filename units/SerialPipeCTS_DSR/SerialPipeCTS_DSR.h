// CSerialPipeCTS_DSR: the serial pipe of the instruments that take their two
// digital inputs over the modem lines. It is the runtime's serial pipe with
// two additions: once the port is set up it drives RTS low and DTR high (the
// instrument's side of the cable needs both for as long as the connection
// lasts), and it reads CTS and DSR on demand as the instrument's inputs 1
// and 2. Nothing is cached: each read asks the port.
//
// A module's factory makes one for every pipe configuration that is not TCP;
// the device owns it. The line set-up runs on the thread that opens the pipe;
// ReadModemInputs on the polling thread or a window's, beside the receive
// thread's reads, without a lock of its own (the port calls act on the handle
// alone).
#pragma once

#include "Pipe.h"

class CSerialPipeCTS_DSR : public CSerialPipe {
public:
    CSerialPipeCTS_DSR();
    ~CSerialPipeCTS_DSR() override;

    // The runtime's line set-up, then RTS cleared and DTR set, in that order.
    // In demo mode, or with the port closed, only the runtime's set-up runs.
    bool SetupLines() override;

    // An input reads as on (true) while its line is inactive. Demo mode: both
    // off and true, without touching the port. Closed port or a failed
    // status read: false, outputs untouched. Each output is written only when
    // its pointer is given.
    virtual bool ReadModemInputs(bool* input1, bool* input2);
};

class CDevice;

// The digital inputs of a device whose pipe 0 is the handshake serial pipe,
// as its protocol answers them: bit 0 input 1, bit 1 input 2. A missing
// device, pipe proxy or pipe, or a pipe of another kind, is reported with the
// assertion naming it ("pDevice!=0", "pPipeProxy!=0", "pPipe!=0",
// "pPipeCTS_DSR!=0"); that and a failed read answer false, `inputs` untouched.
bool ReadDeviceModemInputs(CDevice* device, BYTE* inputs);
