#include "SerialPipeCTS_DSR.h"

#include "kvo/serial/comm.h"

CSerialPipeCTS_DSR::CSerialPipeCTS_DSR() = default;

CSerialPipeCTS_DSR::~CSerialPipeCTS_DSR() = default;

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
    if (input1) *input1 = (status & MS_CTS_ON) == 0;
    if (input2) *input2 = (status & MS_DSR_ON) == 0;
    return true;
}
