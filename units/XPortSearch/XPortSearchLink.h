// The network and the clock under the XPort search: one UDP socket at a
// time, the TCP probe, and the waits. The search owns no socket itself, so
// tests run its pairing, filter and probe rules over a scripted link with a
// clock of their own; CXPortSocketLink is the real one. A link serves one
// search at a time, on that search's (the caller's) thread.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class IXPortSearchLink {
public:
    virtual ~IXPortSearchLink() = default;

    // The index-th local IPv4 address, dotted; empty past the last one.
    virtual CString GetLocalIpAddress(int index) = 0;
    // A UDP socket bound to (address, port) with address reuse and
    // broadcasting on; false (nothing left open) when a step fails.
    virtual bool OpenBroadcastSocket(LPCTSTR localAddress, int localPort) = 0;
    // One datagram to the broadcast destination on `port`; true when it
    // went out.
    virtual bool SendBroadcast(const BYTE* data, int length, int port) = 0;
    // Without waiting: 1 when a datagram is ready, 0 when none, -1 when the
    // socket cannot be polled.
    virtual int PollDatagram() = 0;
    // The next datagram into `buffer`: its length, or -1 for a receive error
    // (a datagram longer than `size` is one). `sender` gets its address.
    virtual int ReceiveDatagram(BYTE* buffer, int size, CString& sender) = 0;
    // Closes the open socket, if any.
    virtual void CloseSocket() = 0;
    // Whether a TCP connection to (address, port) is made within the time.
    virtual bool ProbeTcpPort(LPCTSTR address, int port, DWORD timeoutMs) = 0;
    // Milliseconds since an arbitrary origin (wraps), and a pause.
    virtual DWORD NowMs() = 0;
    virtual void PauseMs(DWORD ms) = 0;
};
