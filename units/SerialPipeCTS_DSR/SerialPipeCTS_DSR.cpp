/*
 * Reads the CTS and DSR inputs of a serial port as two inverted flags. SetupLines puts the output
 * lines into a fixed state when the port is set up, and ReadModemInputs samples the inputs.
 * ReadDeviceModemInputs finds the pipe behind a device and packs both flags into one byte.
 */
#include "SerialPipeCTS_DSR.h"

#include "Device.h"
#include "kvo/serial/comm.h"
#include "kvobase.h"

CSerialPipeCTS_DSR::CSerialPipeCTS_DSR() = default;

CSerialPipeCTS_DSR::~CSerialPipeCTS_DSR() = default;

// The base class sets up the lines first, so RTS off and DTR on have the last word. The result is
// the base class's alone.
bool CSerialPipeCTS_DSR::SetupLines() {
    const bool ok = CSerialPipe::SetupLines();
    if (IsDemo() || m_hPort == INVALID_HANDLE_VALUE || m_hPort == nullptr) return ok;
    EscapeCommFunction(m_hPort, CLRRTS);
    EscapeCommFunction(m_hPort, SETDTR);
    return ok;
}

bool CSerialPipeCTS_DSR::ReadModemInputs(bool* input1, bool* input2) {
    if (IsDemo()) {
        if (input1) *input1 = false;
        if (input2) *input2 = false;
        return true;
    }
    if (m_hPort == INVALID_HANDLE_VALUE || m_hPort == nullptr) return false;
    DWORD status = 0;
    if (!GetCommModemStatus(m_hPort, &status)) return false;
    // A line that is off reads as true.
    if (input1) *input1 = (status & MS_CTS_ON) == 0;
    if (input2) *input2 = (status & MS_DSR_ON) == 0;
    return true;
}

bool ReadDeviceModemInputs(CDevice* device, BYTE* inputs) {
    if (!device) {
        KvoAssertFailed(__FILE__, __LINE__, "pDevice!=0");
        return false;
    }
    CPipeProxy* proxy = device->GetPipeProxy(0);
    if (!proxy) {
        KvoAssertFailed(__FILE__, __LINE__, "pPipeProxy!=0");
        return false;
    }
    IPipe* pipe = proxy->GetPipe();
    if (!pipe) {
        KvoAssertFailed(__FILE__, __LINE__, "pPipe!=0");
        return false;
    }
    // Any other kind of pipe gives null here and is reported like a missing one.
    auto* handshake = dynamic_cast<CSerialPipeCTS_DSR*>(pipe);
    if (!handshake) {
        KvoAssertFailed(__FILE__, __LINE__, "pPipeCTS_DSR!=0");
        return false;
    }
    bool input1 = false, input2 = false;
    if (!handshake->ReadModemInputs(&input1, &input2)) return false;
    // Bit 0 is CTS, bit 1 is DSR: CTS off with DSR on gives 1, both off gives 3. On failure
    // `inputs` is left untouched.
    if (inputs) *inputs = static_cast<BYTE>((input1 ? 1 : 0) | (input2 ? 2 : 0));
    return true;
}
