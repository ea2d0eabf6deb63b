// The Winsock stand-in must not meet the C library's socket headers in one
// translation unit: nothing here may bring them in.
#include <winsock2.h>

#include "TCPPipe2.h"
#include "kvobase.h"

CTCPPipe2::CTCPPipe2() { CSocketPipe::SetConfig(&m_Config); }

CTCPPipe2::~CTCPPipe2() { Close(); }

bool CTCPPipe2::SetConfig(CPipeConfig* config) {
    auto* tcp = dynamic_cast<CTCPPipeConfig*>(config);
    if (!tcp) return false;
    if (tcp != &m_Config) m_Config = *tcp;
    return CSocketPipe::SetConfig(&m_Config);
}

CTCPPipeConfig* CTCPPipe2::GetTCPConfig() { return dynamic_cast<CTCPPipeConfig*>(GetConfig()); }

CTCPPipeConfig& CTCPPipe2::RequireConfig() {
    CTCPPipeConfig* config = GetTCPConfig();
    if (!config) ReportError(this, 1, 12, PIPE_ERROR_CONFIG, 0, IDS_PIPE_WRONG_CONFIG);
    return *config;
}

bool CTCPPipe2::SavePipeList(CKeyNode* node) {
    if (!node) {
        KvoAssertFailed(L"ctcppipe2", 159, L"pNode");
        return false;
    }
    const CTCPPipeConfig& config = RequireConfig();
    CPipeList list(10);
    return CPipe::WritePortList(node, list, L"TCP_IP", config.GetSelectedValue());
}

// No report here: the failure report itself asks for the description.
CString& CTCPPipe2::GetAddressText(CString& text) {
    const CTCPPipeConfig* config = GetTCPConfig();
    text = config ? config->GetAddressText() : CString();
    return text;
}

CString& CTCPPipe2::GetDescription(CString& text) {
    CString address;
    GetAddressText(address);
    text.Format(L"%s %s", GetTypeName().GetString(), address.GetString());
    return text;
}

int CTCPPipe2::SetNonBlocking(bool nonBlocking) {
    u_long mode = nonBlocking ? 1 : 0;
    return ioctlsocket(m_hSocket, FIONBIO, &mode) == 0 ? 0 : WSAGetLastError();
}

bool CTCPPipe2::Open() {
    const CTCPPipeConfig& config = RequireConfig();
    // A port no socket can have is a configuration fault, not a connect
    // failure (the configuration may have been set by code, not loaded).
    if (config.GetPort() < 0 || config.GetPort() > 65535)
        ReportError(this, 1, 12, PIPE_ERROR_CONFIG, 0, IDS_PIPE_WRONG_CONFIG);
    if (IsOpen()) Close();
    CString address;
    GetAddressText(address);

    m_hSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_hSocket == INVALID_SOCKET) {
        const int error = WSAGetLastError();
        ReportError(this, 1, 12, PIPE_ERROR_OPEN, static_cast<DWORD>(error), IDS_PIPE_OPEN_FAILED,
                    address.GetString());
    }
    // An instrument on loopback is reached from loopback: the wildcard would
    // also take traffic from the network, which a process held to loopback
    // (KVO_NET_LOOPBACK_ONLY) may not bind.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl((config.GetAddress() >> 24) == 127 ? INADDR_LOOPBACK : INADDR_ANY);
    local.sin_port = 0;
    if (bind(m_hSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        const int error = WSAGetLastError();
        Close();
        ReportError(this, 1, 12, PIPE_ERROR_WRITE, static_cast<DWORD>(error), IDS_PIPE_WRITE_FAILED,
                    address.GetString());
    }
    // The runtime's connect: non-blocking, polled every 100 ms up to the
    // connect time-out; a refusal ends the wait at once.
    const int error = ConnectSocket(htonl(config.GetAddress()), static_cast<WORD>(config.GetPort()));
    if (error != 0) {
        Close();
        ReportError(this, 1, 12, PIPE_ERROR_READ, static_cast<DWORD>(error), IDS_PIPE_READ_FAILED,
                    address.GetString());
    }
    // Requests are small and wait for their replies: no coalescing delay.
    int noDelay = 1;
    setsockopt(m_hSocket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    return CPipe::Open();
}
