// The TCP pipe of the modules whose instruments sit on the network: the
// runtime's socket pipe with an embedded TCP configuration (the
// instrument's IPv4 address and port), a bound socket connected within the
// connect time-out (5000 ms unless set), and the texts by which the runtime
// and the station name the pipe ("TCP_IP a.b.c.d:port").
//
// Every failure goes through CPipe::ReportError, which throws and never
// returns; the runtime's threads catch it.
#pragma once

#include "DataClass.h"
#include "Pipe.h"

class CTCPPipe2 : public CSocketPipe {
public:
    CTCPPipe2();
    ~CTCPPipe2() override;

    CPipeConfig* GetConfig() override { return &m_Config; }
    // Takes a copy of a TCP configuration; false (nothing changed) for any
    // other kind.
    bool SetConfig(CPipeConfig* config) override;
    // The addresses of TCP instruments are not enumerated (discovery is the
    // configuration dialog's); the list stays as it is.
    bool FillPipeList(CPipeList& list) override { return false; }
    // Writes the (empty) "TCP_IP" port list with the configured address
    // selected; false for a null node.
    bool SavePipeList(CKeyNode* node) override;
    CString& GetDescription(CString& text) override;
    // Connects to the configured address: 1047 without a TCP configuration,
    // 1040 when no socket can be made, 1041 when it cannot be bound, 1043
    // with the connect error (10035 after the time-out) when the connection
    // fails; the socket is closed then. An open socket is closed first.
    bool Open() override;
    // "%i.%i.%i.%i:%i": the four octets, most significant first, then the
    // port.
    CString& GetAddressText(CString& text) override;
    CString GetTypeName() const override { return CString(L"TCP_IP"); }

    // The names the modules know the list operations by.
    bool EnumerateAddresses(CPipeList& list) { return FillPipeList(list); }
    using CPipe::WritePortList;
    bool WritePortList(CKeyNode* node) { return SavePipeList(node); }

    // The configuration as a TCP configuration; null when it is another.
    CTCPPipeConfig* GetTCPConfig();
    // 0 on success, else the system's error.
    int SetNonBlocking(bool nonBlocking);

private:
    // The configuration, or the report of a missing one (never returns then).
    CTCPPipeConfig& RequireConfig();

    CTCPPipeConfig m_Config;
};
