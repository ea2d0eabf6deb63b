/*
 * Drives a COM port through blocking Win32 calls. SetConfig or SetLine only stores the line
 * settings; Open creates the handle and has SetupLines apply them, after which Write and Read use
 * that handle until Close. Settings changed on an open port therefore take effect at the next Open
 * or SetupLines. Open, Write and Read pass failures to ReportError with the system error and the
 * port's name.
 */
#include "Pipe.h"

#include "CtrlApp.h"
#include "DataClass.h"
#include "kvo/serial/comm.h"
#include "kvo/win/error.h"
#include "kvo/win/kernel.h"

CSerialPipe::CSerialPipe() : m_hPort(INVALID_HANDLE_VALUE) {}

CSerialPipe::~CSerialPipe() { Close(); }

void CSerialPipe::SetLine(int port, DWORD baudRate, BYTE parity, BYTE dataBits, BYTE stopBits) {
    m_nPort = port;
    m_dwBaudRate = baudRate;
    m_nParity = parity;
    m_nDataBits = dataBits;
    m_nStopBits = stopBits;
}

bool CSerialPipe::SetConfig(CPipeConfig* config) {
    CPipe::SetConfig(config);
    // A configuration of another type still reaches the base, but leaves the line settings as they
    // were.
    if (auto* serial = dynamic_cast<CBaseSerialPipeConfig*>(config))
        SetLine(static_cast<int>(serial->m_nPort), static_cast<DWORD>(serial->m_nBaudRate),
                static_cast<BYTE>(serial->m_nParity), static_cast<BYTE>(serial->m_nDataBits),
                static_cast<BYTE>(serial->m_nStopBits));
    return true;
}

bool CSerialPipe::IsDemo() const { return IsDemoMode(); }

bool CSerialPipe::IsOpen() { return m_hPort != INVALID_HANDLE_VALUE && m_hPort != nullptr; }

void CSerialPipe::Close() {
    if (!IsOpen()) {
        // Turns a null handle into the one value used for "closed".
        m_hPort = INVALID_HANDLE_VALUE;
        return;
    }
    CloseHandle(m_hPort);
    m_hPort = INVALID_HANDLE_VALUE;
    Trace(L"Closed");
}

CString& CSerialPipe::GetAddressText(CString& text) {
    text.Format(L"COM%d", m_nPort);
    return text;
}

bool CSerialPipe::SetupLines() {
    if (!IsOpen()) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Starts from the driver's current state, so fields not assigned below keep valid values.
    // DCBlength has to be set before this call.
    if (!GetCommState(m_hPort, &dcb)) return false;
    dcb.BaudRate = m_dwBaudRate;
    dcb.ByteSize = m_nDataBits;
    dcb.Parity = m_nParity;
    dcb.StopBits = m_nStopBits;
    dcb.fBinary = 1;
    dcb.fParity = m_nParity != NOPARITY ? 1 : 0;
    // No flow control in either direction: CTS and DSR do not hold back sending, and with XON/XOFF
    // off those two bytes pass as ordinary data. DTR and RTS are simply held on.
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    if (!SetCommState(m_hPort, &dcb)) return false;
    // A read answers what is there at once, or waits up to kReadWait for
    // the first byte.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = kReadWait;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    // A write gets 2000 ms in total, whatever its length, so a long block at a low baud rate can
    // run out of time.
    timeouts.WriteTotalTimeoutConstant = 2000;
    if (!SetCommTimeouts(m_hPort, &timeouts)) return false;
    // Drops bytes that arrived before these settings applied, so the first read does not begin
    // with them.
    PurgeComm(m_hPort, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return true;
}

bool CSerialPipe::Open() {
    // The port is opened without sharing, so a handle still held here would make CreateFile fail
    // on the same port.
    Close();
    CString address;
    GetAddressText(address);
    if (m_nPort < 1) ReportError(this, 1, 12, PIPE_ERROR_CONFIG, 0, IDS_PIPE_WRONG_CONFIG);
    CString name;
    // The device prefix is required for COM10 and above; plain names work only up to COM9.
    name.Format(L"\\\\.\\COM%d", m_nPort);
    m_hPort = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_hPort == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        ReportError(this, 1, 12, PIPE_ERROR_OPEN, error, IDS_PIPE_OPEN_FAILED, address.GetString());
    }
    if (!SetupLines()) {
        // Taken before Close, whose own calls could overwrite the last error.
        const DWORD error = GetLastError();
        Close();
        ReportError(this, 1, 12, PIPE_ERROR_OPEN, error, IDS_PIPE_OPEN_FAILED, address.GetString());
    }
    return CPipe::Open();
}

bool CSerialPipe::Write(const BYTE* data, DWORD length, DWORD* written) {
    if (written) *written = 0;
    CString address;
    DWORD done = 0;
    // A timed-out write can succeed with fewer bytes than asked, so the count is checked as well.
    if (!IsOpen() || !WriteFile(m_hPort, data, length, &done, nullptr) || done != length) {
        const DWORD error = IsOpen() ? GetLastError() : ERROR_INVALID_HANDLE;
        GetAddressText(address);
        ReportError(this, 1, 12, PIPE_ERROR_WRITE, error, IDS_PIPE_WRITE_FAILED, address.GetString());
    }
    TraceData(PIPE_TRACE_SENT, data, length);
    if (written) *written = done;
    return true;
}

bool CSerialPipe::Read(BYTE* buffer, DWORD capacity, DWORD* read) {
    if (read) *read = 0;
    CString address;
    DWORD n = 0;
    // A capacity of 0 skips ReadFile but still requires an open port. A timeout is no error: the
    // read succeeds with n at 0, so callers must look at the count.
    if (!IsOpen() || (capacity && !ReadFile(m_hPort, buffer, capacity, &n, nullptr))) {
        const DWORD error = IsOpen() ? GetLastError() : ERROR_INVALID_HANDLE;
        GetAddressText(address);
        ReportError(this, 1, 12, PIPE_ERROR_READ, error, IDS_PIPE_READ_FAILED, address.GetString());
    }
    TraceData(PIPE_TRACE_RECEIVED, buffer, n);
    if (read) *read = n;
    return true;
}

bool CSerialPipe::Flush() {
    if (!IsOpen()) return false;
    // Waits until buffered output has been sent; it does not discard received data.
    return FlushFileBuffers(m_hPort) != FALSE;
}
