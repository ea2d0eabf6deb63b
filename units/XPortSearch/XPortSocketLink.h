// The XPort search's link over the Winsock stand-in and the LAN operations
// of the discovery unit (DevSearchSocket.h): local addresses from the host
// (KVO_LOCAL_IPV4 lists them in tests), queries to 255.255.255.255 unless a
// broadcast destination is set (a loopback address in tests and demos; the
// platform's KVO_BROADCAST_IPV4 redirects the default). Owned by the search
// that runs on it, on the caller's thread. Sockets must already be started
// in the process.
#pragma once

#include <winsock2.h>

#include "XPortSearchLink.h"

class CXPortSocketLink : public IXPortSearchLink {
public:
    CXPortSocketLink() = default;
    ~CXPortSocketLink() override;
    CXPortSocketLink(const CXPortSocketLink&) = delete;
    CXPortSocketLink& operator=(const CXPortSocketLink&) = delete;

    // Null or empty: 255.255.255.255.
    void SetBroadcastAddress(LPCTSTR address) { m_strBroadcast = address ? address : L""; }
    CString GetBroadcastAddress() const { return m_strBroadcast; }

    CString GetLocalIpAddress(int index) override;
    bool OpenBroadcastSocket(LPCTSTR localAddress, int localPort) override;
    bool SendBroadcast(const BYTE* data, int length, int port) override;
    int PollDatagram() override;
    int ReceiveDatagram(BYTE* buffer, int size, CString& sender) override;
    void CloseSocket() override;
    bool ProbeTcpPort(LPCTSTR address, int port, DWORD timeoutMs) override;
    DWORD NowMs() override;
    void PauseMs(DWORD ms) override;

private:
    SOCKET m_Socket = INVALID_SOCKET;
    CString m_strBroadcast;
};
