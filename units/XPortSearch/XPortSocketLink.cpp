// The Winsock stand-in must not meet the C library's socket headers in one
// translation unit: nothing here may bring them in.
#include <winsock2.h>

#include "XPortSocketLink.h"

#include <windows.h>

#include "DevSearchSocket.h"

// Carries the search's network calls over one member socket, with INVALID_SOCKET meaning that none
// is open. Opening closes the previous socket first, while sending, polling and receiving fail at
// once when there is none. Local addresses and the TCP probe go to the free functions of the same
// names and leave the member alone. Destruction closes whatever a caller left open.
CXPortSocketLink::~CXPortSocketLink() { CloseSocket(); }

CString CXPortSocketLink::GetLocalIpAddress(int index) { return ::GetLocalIpAddress(index); }

bool CXPortSocketLink::OpenBroadcastSocket(LPCTSTR localAddress, int localPort) {
    CloseSocket();
    m_Socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (m_Socket == INVALID_SOCKET) return false;
    // Either step failing falls through to the close below, so false leaves the member at
    // INVALID_SOCKET.
    if (BindSocketToAddress(m_Socket, localAddress, localPort) && SetSocketBroadcast(m_Socket, true)) return true;
    CloseSocket();
    return false;
}

bool CXPortSocketLink::SendBroadcast(const BYTE* data, int length, int port) {
    if (m_Socket == INVALID_SOCKET) return false;
    return ::SendBroadcast(m_Socket, data, length, port, m_strBroadcast.IsEmpty() ? nullptr : m_strBroadcast.GetString());
}

int CXPortSocketLink::PollDatagram() {
    if (m_Socket == INVALID_SOCKET) return -1;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(m_Socket, &readable);
    timeval zero{0, 0};
    // A zero timeout makes select return at once; Winsock ignores its first argument.
    const int ready = select(0, &readable, nullptr, nullptr, &zero);
    if (ready == SOCKET_ERROR) return -1;
    return ready > 0 && FD_ISSET(m_Socket, &readable) ? 1 : 0;
}

int CXPortSocketLink::ReceiveDatagram(BYTE* buffer, int size, CString& sender) {
    if (m_Socket == INVALID_SOCKET || !buffer || size <= 0) return -1;
    sockaddr_in from{};
    int fromLength = sizeof from;
    // A datagram longer than the buffer fails with WSAEMSGSIZE (and is
    // gone): it is no reply of ours.
    const int received =
        recvfrom(m_Socket, reinterpret_cast<char*>(buffer), size, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // An empty datagram is no error: recvfrom gives 0, which goes back to the caller as a length.
    if (received == SOCKET_ERROR) return -1;
    sender = CString(inet_ntoa(from.sin_addr));
    return received;
}

void CXPortSocketLink::CloseSocket() {
    // Lets the destructor and OpenBroadcastSocket close without asking whether anything is open.
    if (m_Socket == INVALID_SOCKET) return;
    closesocket(m_Socket);
    m_Socket = INVALID_SOCKET;
}

bool CXPortSocketLink::ProbeTcpPort(LPCTSTR address, int port, DWORD timeoutMs) {
    return ::ProbeTcpPort(address, port, timeoutMs);
}

DWORD CXPortSocketLink::NowMs() { return GetTickCount(); }

void CXPortSocketLink::PauseMs(DWORD ms) { Sleep(ms); }
