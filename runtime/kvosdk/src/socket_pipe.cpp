// The Winsock stand-in must not meet the C library's socket headers in one
// translation unit, so this file includes nothing else that could bring
// them in.
#include <winsock2.h>

#include "DataClass.h"
#include "Pipe.h"
#include "kvo/net/net.h"
#include "kvo/win/codepage.h"
#include "kvo/win/kernel.h"

CSocketPipe::CSocketPipe() : m_hSocket(INVALID_SOCKET), m_hWake(INVALID_SOCKET) {}

CSocketPipe::~CSocketPipe() {
    Close();
    CloseWakeSocket();
}

void CSocketPipe::SetAddress(LPCTSTR address, WORD port) {
    m_strAddress = address ? address : L"";
    m_wPort = port;
}

bool CSocketPipe::IsOpen() { return m_hSocket != INVALID_SOCKET && m_hSocket != 0; }

void CSocketPipe::Close() {
    CloseWakeSocket();
    if (!IsOpen()) {
        m_hSocket = INVALID_SOCKET;
        return;
    }
    closesocket(m_hSocket);
    m_hSocket = INVALID_SOCKET;
    Trace(L"Closed");
}

void CSocketPipe::CloseWakeSocket() {
    std::lock_guard g(m_WakeLock);
    if (m_hWake != INVALID_SOCKET) closesocket(m_hWake);
    m_hWake = INVALID_SOCKET;
    m_bCancelled = false;
}

int CSocketPipe::WaitReadable(DWORD timeoutMs) {
    if (!IsOpen()) return 1;  // Read reports it
    UINT_PTR sockets[2] = {m_hSocket, INVALID_SOCKET};
    {
        std::lock_guard g(m_WakeLock);
        if (m_hWake == INVALID_SOCKET) {
            // Connected to its own address, so that CancelWait's send needs
            // no address and nothing else can reach it.
            SOCKET wake = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
            sockaddr_in self{};
            self.sin_family = AF_INET;
            self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            int length = sizeof self;
            u_long nonBlocking = 1;
            if (wake == INVALID_SOCKET || bind(wake, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0 ||
                getsockname(wake, reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
                connect(wake, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0 ||
                ioctlsocket(wake, FIONBIO, &nonBlocking) != 0) {
                if (wake != INVALID_SOCKET) closesocket(wake);
                return -1;
            }
            m_hWake = wake;
        }
        sockets[1] = m_hWake;
    }
    auto drain = [&] {
        char bytes[16];
        while (recv(sockets[1], bytes, sizeof bytes, 0) > 0) {
        }
    };
    if (m_bCancelled.exchange(false)) {
        drain();
        return 0;
    }
    bool ready[2] = {false, false};
    const int n = kvo::net::waitReadable(sockets, ready, 2, timeoutMs == INFINITE ? -1L : static_cast<long>(timeoutMs));
    if (n == SOCKET_ERROR) return 1;  // Read meets the failure and reports it
    if (ready[1]) {
        // Cleared before the bytes go: a cancel that comes between the two
        // ends the next wait rather than none.
        m_bCancelled = false;
        drain();
        return 0;
    }
    return ready[0] ? 1 : 0;
}

void CSocketPipe::CancelWait() {
    std::lock_guard g(m_WakeLock);
    m_bCancelled = true;
    if (m_hWake != INVALID_SOCKET) send(m_hWake, "w", 1, 0);
}

bool CSocketPipe::SetConfig(CPipeConfig* config) {
    CPipe::SetConfig(config);
    if (auto* tcp = dynamic_cast<CTCPPipeConfig*>(config))
        SetAddress(tcp->GetHostText(), static_cast<WORD>(tcp->GetPort()));
    return true;
}

CString& CSocketPipe::GetAddressText(CString& text) {
    text.Format(L"%s:%u", m_strAddress.GetString(), static_cast<unsigned>(m_wPort));
    return text;
}

int CSocketPipe::ConnectSocket(ULONG addressNetworkOrder, WORD port) {
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = addressNetworkOrder;

    u_long nonBlocking = 1;
    if (ioctlsocket(m_hSocket, FIONBIO, &nonBlocking) != 0) {
        // Without non-blocking mode only a blocking connect is left.
        if (connect(m_hSocket, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0) return 0;
        return WSAGetLastError();
    }
    int error = 0;
    if (connect(m_hSocket, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            const DWORD start = GetTickCount();
            for (;;) {
                fd_set writable;
                fd_set failed;
                FD_ZERO(&writable);
                FD_ZERO(&failed);
                FD_SET(m_hSocket, &writable);
                FD_SET(m_hSocket, &failed);
                timeval zero{0, 0};
                const int n = select(0, nullptr, &writable, &failed, &zero);
                if (n < 0) {
                    error = WSAGetLastError();
                    break;
                }
                if (FD_ISSET(m_hSocket, &writable)) {
                    error = 0;
                    break;
                }
                if (FD_ISSET(m_hSocket, &failed)) {
                    // A refused connection ends the wait at once instead of
                    // running into the time-out.
                    int soError = 0;
                    int len = sizeof soError;
                    getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
                    error = soError ? soError : WSAECONNREFUSED;
                    break;
                }
                if (GetTickCount() - start >= m_dwConnectTimeout) {
                    error = WSAEWOULDBLOCK;
                    break;
                }
                Sleep(kConnectPollInterval);
            }
        }
    }
    u_long blocking = 0;
    ioctlsocket(m_hSocket, FIONBIO, &blocking);
    return error;
}

bool CSocketPipe::Open() {
    Close();
    CString address;
    GetAddressText(address);
    const std::optional<std::uint32_t> remote = kvo::net::parseIPv4(kvo::win::toUtf8(m_strAddress.str()));
    if (!remote) ReportError(this, 1, 12, PIPE_ERROR_CONFIG, 0, IDS_PIPE_WRONG_CONFIG);

    m_hSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_hSocket == INVALID_SOCKET) {
        const int error = WSAGetLastError();
        ReportError(this, 1, 12, PIPE_ERROR_OPEN, static_cast<DWORD>(error), IDS_PIPE_OPEN_FAILED,
                    address.GetString());
    }
    const int error = ConnectSocket(*remote, m_wPort);
    if (error != 0) {
        Close();
        ReportError(this, 1, 12, PIPE_ERROR_READ, static_cast<DWORD>(error), IDS_PIPE_READ_FAILED,
                    address.GetString());
    }
    int noDelay = 1;
    setsockopt(m_hSocket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    return CPipe::Open();
}

bool CSocketPipe::Write(const BYTE* data, DWORD length, DWORD* written) {
    if (written) *written = 0;
    CString address;
    if (!IsOpen()) {
        GetAddressText(address);
        ReportError(this, 1, 12, PIPE_ERROR_WRITE, WSAENOTCONN, IDS_PIPE_WRITE_FAILED, address.GetString());
    }
    DWORD done = 0;
    while (done < length) {
        const int n = send(m_hSocket, reinterpret_cast<const char*>(data + done), static_cast<int>(length - done), 0);
        if (n <= 0) {
            const int error = WSAGetLastError();
            GetAddressText(address);
            ReportError(this, 1, 12, PIPE_ERROR_WRITE, static_cast<DWORD>(error), IDS_PIPE_WRITE_FAILED,
                        address.GetString());
        }
        done += static_cast<DWORD>(n);
    }
    TraceData(PIPE_TRACE_SENT, data, length);
    if (written) *written = done;
    return true;
}

bool CSocketPipe::Read(BYTE* buffer, DWORD capacity, DWORD* read) {
    if (read) *read = 0;
    CString address;
    if (!IsOpen()) {
        GetAddressText(address);
        ReportError(this, 1, 12, PIPE_ERROR_READ, WSAENOTCONN, IDS_PIPE_READ_FAILED, address.GetString());
    }
    if (!buffer || capacity == 0) return true;
    // One blocking receive bounded by the socket's receive time-out: the
    // reader wakes once when bytes come and reads them in the same call,
    // where a wait for readiness and a receive after it cost two system
    // calls on every exchange. A module may connect (and replace) the
    // socket itself, so every read checks the time-out; asking costs no
    // system call.
    DWORD timeout = 0;
    int timeoutLength = sizeof timeout;
    bool timed = getsockopt(m_hSocket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&timeout),
                            &timeoutLength) == 0 &&
                 timeout == kReadWait;
    if (!timed) {
        const DWORD wait = kReadWait;
        timed = setsockopt(m_hSocket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait) == 0;
    }
    int n = -1;
    int error = 0;
    if (timed) {
        n = recv(m_hSocket, reinterpret_cast<char*>(buffer), static_cast<int>(capacity), 0);
        if (n < 0) {
            error = WSAGetLastError();
            if (error == WSAETIMEDOUT) return true;
        }
    }
    if (n < 0 && (error == 0 || error == WSAEWOULDBLOCK)) {
        // A socket the module left non-blocking (or one that took no
        // time-out) waits for readiness first, so the reader never spins.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_hSocket, &readable);
        timeval wait{0, static_cast<LONG>(kReadWait * 1000)};
        const int ready = select(0, &readable, nullptr, nullptr, &wait);
        if (ready == 0) return true;
        error = 0;
        if (ready > 0) {
            n = recv(m_hSocket, reinterpret_cast<char*>(buffer), static_cast<int>(capacity), 0);
            if (n < 0) error = WSAGetLastError();
            if (n < 0 && error == WSAEWOULDBLOCK) return true;
        } else {
            error = WSAGetLastError();
        }
    }
    if (n <= 0) {
        // The peer's orderly close is as final as a reset for an instrument
        // link: nothing more will come on this connection.
        if (n == 0) error = WSAECONNRESET;
        GetAddressText(address);
        ReportError(this, 1, 12, PIPE_ERROR_READ, static_cast<DWORD>(error), IDS_PIPE_READ_FAILED,
                    address.GetString());
    }
    TraceData(PIPE_TRACE_RECEIVED, buffer, static_cast<DWORD>(n));
    if (read) *read = static_cast<DWORD>(n);
    return true;
}
