// Pipes: the byte channels between a device and its instrument (TCP
// socket, serial line, USB HID in a module, and the demo pipe that reaches
// nothing).
//
// A pipe reports failures with CPipe::ReportError, which throws a
// CSDKException* and never returns; the runtime's threads and send-and-wait
// catch it. Reads wait a bounded time for at least one byte and answer true
// with nothing read when none came, so that a reading thread notices a stop
// request within that time; a pipe that offers WaitReadable lets its reader
// sleep without a bound instead, and wakes it with CancelWait.
//
// A pipe object is driven by one thread at a time for opening and closing;
// reading (the receive thread) and writing (the thread in a transaction) may
// overlap while it is open. The device link takes care of both.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CKeyNode;
class CPipeConfig;
class CPipeList;

// Pipe kinds (IPipe::GetType).
enum : int { PIPE_TYPE_TCP = 1, PIPE_TYPE_SERIAL = 2, PIPE_TYPE_DEMO = 3, PIPE_TYPE_HID = 4 };

// Error codes of CPipe::ReportError and the runtime messages that go with
// them (each takes the pipe's address text as its one argument, except the
// configuration message, which takes none).
enum : LONG {
    PIPE_ERROR_OPEN = 1040,
    PIPE_ERROR_WRITE = 1041,
    PIPE_ERROR_READ = 1043,
    PIPE_ERROR_CONFIG = 1047,
};
enum : UINT {
    IDS_PIPE_OPEN_FAILED = 0x2040,
    IDS_PIPE_WRITE_FAILED = 0x2041,
    IDS_PIPE_READ_FAILED = 0x2043,
    IDS_PIPE_WRONG_CONFIG = 0x2094,
};

// Direction argument of TraceData.
enum : int { PIPE_TRACE_SENT = 0, PIPE_TRACE_RECEIVED = 1 };

class KVO_API IPipe {
public:
    virtual ~IPipe() = default;
    virtual CPipeConfig* GetConfig() = 0;
    virtual bool SetConfig(CPipeConfig* config) = 0;
    // The addresses this kind of pipe can reach now (ports, devices).
    virtual bool FillPipeList(CPipeList& list) = 0;
    // Writes those addresses into the "Ports" part of a key tree.
    virtual bool SavePipeList(CKeyNode* node) = 0;
    virtual CString& GetDescription(CString& text) = 0;
    virtual bool Write(const BYTE* data, DWORD length, DWORD* written) = 0;
    // Waits a bounded time for at least one byte; true with *read = 0 when
    // none came.
    virtual bool Read(BYTE* buffer, DWORD capacity, DWORD* read) = 0;
    virtual LONG_PTR GetHandleValue() = 0;
    virtual bool Open() = 0;
    virtual bool IsOpen() = 0;
    virtual void Close() = 0;
    virtual CString& GetAddressText(CString& text) = 0;
    virtual bool Flush() = 0;
    virtual int GetType() = 0;
    virtual void Trace(LPCTSTR text) = 0;
    virtual void TraceData(int direction, const BYTE* data, DWORD length) = 0;
    // HID report lengths (report-id byte included); other pipes answer false.
    virtual bool GetReportLengths(int* output, int* input, int* feature) = 0;
    virtual int GetInputReportLength() = 0;
    // A reader that only waits for the instrument need not wake every
    // bounded read: it waits here until bytes (or a failure) are there for
    // Read, `timeoutMs` passes (INFINITE: no limit) or another thread calls
    // CancelWait. 1: Read will not wait; 0: timed out or cancelled; -1:
    // this pipe cannot wait so (the default), Read's bounded wait is all.
    virtual int WaitReadable(DWORD timeoutMs) { return -1; }
    // Ends the WaitReadable running on another thread, or else the next one,
    // at once.
    virtual void CancelWait() {}
};

// The base of every pipe, with the defaults the kinds keep.
class KVO_API CPipe : public IPipe {
public:
    CPipe();
    ~CPipe() override;
    CPipe(const CPipe&) = delete;
    CPipe& operator=(const CPipe&) = delete;

    CPipeConfig* GetConfig() override { return m_pConfig; }
    // Remembers the configuration (not owned).
    bool SetConfig(CPipeConfig* config) override;
    bool FillPipeList(CPipeList& list) override { return false; }
    bool SavePipeList(CKeyNode* node) override { return false; }
    // "<type name> <address text>", or the address text alone.
    CString& GetDescription(CString& text) override;
    bool Write(const BYTE* data, DWORD length, DWORD* written) override;
    bool Read(BYTE* buffer, DWORD capacity, DWORD* read) override;
    LONG_PTR GetHandleValue() override { return -1; }
    // The common last step of every kind's Open: notes the opening in the
    // trace and answers true.
    bool Open() override;
    bool IsOpen() override { return false; }
    void Close() override {}
    CString& GetAddressText(CString& text) override;
    bool Flush() override { return true; }
    int GetType() override { return 0; }
    void Trace(LPCTSTR text) override;
    void TraceData(int direction, const BYTE* data, DWORD length) override;
    bool GetReportLengths(int* output, int* input, int* feature) override { return false; }
    int GetInputReportLength() override { return 0; }

    // The kind's name in descriptions ("TCP_IP", "COM", "DEMO"); empty here.
    virtual CString GetTypeName() const { return CString(); }

    // Formats runtime message `messageId` with the arguments, puts it into
    // the pipe's trace and throws it as a CSDKException* carrying `code`,
    // `systemError` and the pipe's description as its source. The two
    // leading numbers are the report's class and severity (callers pass 1
    // and 12); they are kept in the trace line. Never returns.
    [[noreturn]] static void ReportError(CPipe* pipe, int reportClass, int severity, LONG code, DWORD systemError,
                                         UINT messageId, ...);

    // Writes the list under node/"Ports"/<typeName> as children "0", "1",
    // ... with the values "Key" (the address key), "Text" (its display
    // text) and "Selected" (1 for the entry whose value equals `selected`,
    // else 0). False for a null node or type name.
    static bool WritePortList(CKeyNode* node, CPipeList& list, LPCTSTR typeName, long selected);

    // Where the pipe's trace lines go (none by default). The sink runs on
    // the thread that traces; it must not call back into the pipe.
    using TraceSink = std::function<void(const std::wstring& line)>;
    void SetTraceSink(TraceSink sink);
    // Whether sent and received bytes are traced (as hex) besides the lines.
    void SetTraceData(bool on);

protected:
    CPipeConfig* m_pConfig = nullptr;

private:
    std::mutex m_TraceLock;
    TraceSink m_TraceSink;
    bool m_bTraceData = false;
};

// A TCP client. The socket handle is a Winsock SOCKET (UINT_PTR); modules
// derive their TCP pipe and may do their own connect on it.
class KVO_API CSocketPipe : public CPipe {
public:
    static constexpr DWORD kDefaultConnectTimeout = 5000;
    static constexpr DWORD kConnectPollInterval = 100;
    static constexpr DWORD kReadWait = 50;

    CSocketPipe();
    ~CSocketPipe() override;

    // A TCP configuration (CTCPPipeConfig) gives the address and port.
    bool SetConfig(CPipeConfig* config) override;
    // The remote address (dotted IPv4 text) and port Open connects to.
    void SetAddress(LPCTSTR address, WORD port);
    void SetConnectTimeout(DWORD milliseconds) { m_dwConnectTimeout = milliseconds; }
    DWORD GetConnectTimeout() const { return m_dwConnectTimeout; }

    // Creates a socket, connects it within the connect time-out (polling
    // every 100 ms) and answers true; reports 1040 when no socket can be
    // created, 1043 with the connect error (10035 after a time-out) when
    // the connection fails. An open socket is closed first.
    bool Open() override;
    bool IsOpen() override;
    void Close() override;
    // Sends everything; a failed send reports 1041.
    bool Write(const BYTE* data, DWORD length, DWORD* written) override;
    // Waits up to 50 ms for data (a receive time-out the read puts on the
    // socket, also on one the module connected itself); a failed receive or
    // the peer's close reports 1043.
    bool Read(BYTE* buffer, DWORD capacity, DWORD* read) override;
    // Waits on the socket and on a datagram socket of the pipe's own that
    // CancelWait sends a byte to (made at the first wait, closed with the
    // pipe); -1 when that socket cannot be made.
    int WaitReadable(DWORD timeoutMs) override;
    void CancelWait() override;
    LONG_PTR GetHandleValue() override { return static_cast<LONG_PTR>(m_hSocket); }
    CString& GetAddressText(CString& text) override;
    bool Flush() override { return true; }
    int GetType() override { return PIPE_TYPE_TCP; }
    CString GetTypeName() const override { return CString(L"TCP_IP"); }

    UINT_PTR m_hSocket;  // INVALID_SOCKET when closed

protected:
    // Connects the socket in m_hSocket to the IPv4 address (network byte
    // order) and port; answers 0 or the Winsock error.
    int ConnectSocket(ULONG addressNetworkOrder, WORD port);

    CString m_strAddress;
    WORD m_wPort = 0;
    DWORD m_dwConnectTimeout = kDefaultConnectTimeout;

private:
    void CloseWakeSocket();

    // The waker: a UDP socket connected to itself on the loopback. Made and
    // closed under m_WakeLock, which CancelWait takes to send on it.
    std::mutex m_WakeLock;
    UINT_PTR m_hWake;
    std::atomic<bool> m_bCancelled{false};
};

// A serial line over the platform's COM ports (devices, pseudo-terminals or
// the in-process pair, as the setting KVO_COM<n> maps port n).
class KVO_API CSerialPipe : public CPipe {
public:
    static constexpr DWORD kReadWait = 50;

    CSerialPipe();
    ~CSerialPipe() override;

    // A serial configuration (CBaseSerialPipeConfig) gives port and line.
    bool SetConfig(CPipeConfig* config) override;
    // Port number (COM n) and line parameters as the serial configuration
    // holds them: parity NOPARITY.., data bits, stop bits ONESTOPBIT...
    void SetLine(int port, DWORD baudRate, BYTE parity = 0, BYTE dataBits = 8, BYTE stopBits = 0);
    int GetPort() const { return m_nPort; }

    // Opens COM n (reports 1040 with the system error when it cannot) and
    // runs SetupLines; a failed line set-up closes the port and reports
    // 1040 as well.
    bool Open() override;
    bool IsOpen() override;
    void Close() override;
    // A failed write reports 1041, a failed read 1043.
    bool Write(const BYTE* data, DWORD length, DWORD* written) override;
    bool Read(BYTE* buffer, DWORD capacity, DWORD* read) override;
    LONG_PTR GetHandleValue() override { return reinterpret_cast<LONG_PTR>(m_hPort); }
    CString& GetAddressText(CString& text) override;  // "COM<n>"
    bool Flush() override;
    int GetType() override { return PIPE_TYPE_SERIAL; }
    CString GetTypeName() const override { return CString(L"COM"); }

    // The line set-up after the port opened: baud rate, framing, no flow
    // control, the read time-outs. Modules extend it (modem lines).
    virtual bool SetupLines();
    // True while the module runs in demo mode: no port operation then.
    bool IsDemo() const;

    HANDLE m_hPort;  // INVALID_HANDLE_VALUE when closed

protected:
    int m_nPort = -1;
    DWORD m_dwBaudRate = 19200;
    BYTE m_nParity = 0;
    BYTE m_nDataBits = 8;
    BYTE m_nStopBits = 0;
};

// The pipe of demo mode: always open, swallows writes, never has data.
class KVO_API CDemoPipe : public CPipe {
public:
    CDemoPipe();
    ~CDemoPipe() override;
    bool Open() override;
    bool IsOpen() override { return true; }
    void Close() override {}
    bool Write(const BYTE* data, DWORD length, DWORD* written) override;
    // Waits the usual bounded time and answers nothing.
    bool Read(BYTE* buffer, DWORD capacity, DWORD* read) override;
    CString& GetAddressText(CString& text) override;  // "DEMO"
    int GetType() override { return PIPE_TYPE_DEMO; }
    CString GetTypeName() const override { return CString(L"DEMO"); }
};

// What the device hands out for one of its pipe slots: the pipe in use there
// now (the configured one, or the demo pipe in demo mode), null before
// communication first started.
class KVO_API CPipeProxy {
public:
    CPipeProxy() = default;
    virtual ~CPipeProxy() = default;
    IPipe* GetPipe() const;
    void SetPipe(IPipe* pipe);

private:
    mutable std::mutex m_Lock;
    IPipe* m_pPipe = nullptr;
};

// One reachable address of a pipe kind: its key (narrow, as stored in the
// configuration), the text shown to the user and a kind number.
class KVO_API CPipeAddress {
public:
    CPipeAddress() = default;
    CPipeAddress(const char* key, LPCTSTR text, long kind = 0, long value = 0);
    virtual ~CPipeAddress() = default;

    std::string m_strKey;
    CString m_strText;
    long m_nKind = 0;
    // The number a configuration selects this address by (a port number,
    // an index); compared with the "selected" value of WritePortList.
    long m_nValue = 0;
};

// An owning list of addresses.
class KVO_API CPipeList {
public:
    explicit CPipeList(int blockSize = 10);
    ~CPipeList();
    CPipeList(const CPipeList&) = delete;
    CPipeList& operator=(const CPipeList&) = delete;

    // Takes ownership; a null address is ignored.
    void Add(CPipeAddress* address);
    int GetCount() const { return static_cast<int>(m_Items.size()); }
    CPipeAddress* GetAt(int index) const;
    void RemoveAll();

private:
    std::vector<std::unique_ptr<CPipeAddress>> m_Items;
};
