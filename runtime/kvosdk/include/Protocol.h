// Protocols: the command layer between a module's instrument code and the
// device's pipes.
//
// CParseBuffer holds the request being composed (formats write into it) and
// the frame last received for this protocol object (the accepted reply, or
// the unsolicited frame being handed over). CProtocolCommand adds the reply
// accessor, CDeviceProtocol the device, send-and-wait and the operations the
// runtime calls on the device's own protocol. Subdevice protocols share the
// device's send-and-wait through their subdevice.
//
// IPipeProtocol is the frame layer a module supplies per pipe: it completes
// outgoing frames, finds frames among received bytes, strips check bytes and
// matches replies to requests. CLinePipeProtocol is the runtime's own layer
// for text lines ended by LF.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CBasePoolMethod;
class CDevice;
class CROConfig;
class CRWConfig;
class CSubDevice;
class IPipe;
class IPipeProtocol;

namespace kvo::sdk {
class DeviceLink;
}

class KVO_API CParseBuffer {
public:
    // Requests and frames are outside input for the frame layers; none of
    // the buffers may grow past this.
    static constexpr int kMaxFrameLength = 65536;

    CParseBuffer();
    virtual ~CParseBuffer();

    // ---- the received frame (a frame that answered no request) ---------------
    // Written by the receive thread just before it calls the unsolicited
    // handler; kept apart from the reply so that a transaction on another
    // thread over the same protocol object does not overwrite it.
    const BYTE* GetData() const { return m_Received.empty() ? nullptr : m_Received.data(); }
    int GetLength() const { return static_cast<int>(m_Received.size()); }
    // The received frame for a handler to decode: its first byte (null when
    // there is none) and, when `length` is given, its length.
    const BYTE* PrepareReceivedFrame(int* length = nullptr) const;
    // The received frame as a text line in the ANSI code page, without its
    // line end (CR, LF); false when there is no frame.
    bool GetLine(CString& line) const;
    bool GetLine(CStringA& line) const;
    void SetReceived(const BYTE* data, int length);
    void ClearReceived() { m_Received.clear(); }

    // ---- the accepted reply of the last transaction ---------------------------
    void SetReply(const BYTE* data, int length);
    void ClearReply() { m_Reply.clear(); }

    // ---- the request being composed ----------------------------------------
    // Appends to the request; false (nothing appended) past kMaxFrameLength.
    bool AppendRequest(const BYTE* data, int length);
    void ResetRequest() { m_Request.clear(); }
    const BYTE* GetRequest() const { return m_Request.data(); }
    int GetRequestLength() const { return static_cast<int>(m_Request.size()); }

protected:
    std::vector<BYTE> m_Reply;

private:
    std::vector<BYTE> m_Received;
    std::vector<BYTE> m_Request;
};

// Flags of SendAndWait.
enum : int {
    // The command starts, stops or moves something: it goes out once even
    // when its reply is lost, since the instrument may have acted on it and
    // a repeat could act twice. Settings and queries go without the flag and
    // are sent again (up to DeviceLink::kReplyRepeats times) when no reply
    // came, where repeats are asked for (CRepeatLostReplies).
    SAW_SEND_ONCE = 0x1,
};

// While one is alive on a thread, that thread's exchanges send a request
// again when its reply is lost: a method transfer, a run's preparation and
// start, the run state given back after a reconnection. Elsewhere a lost
// reply fails at once: identification is asked again by the next connection
// attempt, a poll by the next period, and a user's test, read or monitor
// command is told at once rather than after three time-outs.
class KVO_API CRepeatLostReplies {
public:
    CRepeatLostReplies();
    ~CRepeatLostReplies();
    CRepeatLostReplies(const CRepeatLostReplies&) = delete;
    CRepeatLostReplies& operator=(const CRepeatLostReplies&) = delete;
    static bool Active();
};

// While one is alive on a thread, that thread's exchanges do not wait for a
// connection sequence: one that meets a sequence fails at once, as on a lost
// link. For a worker that keeps what it could not send for its next pass and
// may hold a lock that the sequence needs to give the instrument its method
// back (the gradient runner inside a pump's apply).
class KVO_API CNoWaitForConnection {
public:
    CNoWaitForConnection();
    ~CNoWaitForConnection();
    CNoWaitForConnection(const CNoWaitForConnection&) = delete;
    CNoWaitForConnection& operator=(const CNoWaitForConnection&) = delete;
    static bool Active();
};

class KVO_API CProtocolCommand : public CParseBuffer {
public:
    CProtocolCommand();
    ~CProtocolCommand() override;

    // The accepted reply after the frame layer removed its check bytes
    // (a text line keeps its LF); null when there is none. `length` may be
    // null.
    const BYTE* GetReply(int* length) const;
    const BYTE* GetReplyData(int* length) const { return GetReply(length); }

    // How the user is told the next request ("command 0x1A2"), for layers
    // whose requests are not text; text requests are shown as sent.
    void SetCommandName(const char* name) { m_CommandName = name ? name : ""; }

    // The layer above read the reply of this object's last transaction and
    // found a refusal (the instrument answered no), or a reply it cannot
    // read: the device's last failed exchange says so, with the request.
    // `text` is the instrument's or the module's own reason, when there is one.
    void NoteRefused(LPCTSTR text = nullptr);
    void NoteUnreadable(LPCTSTR text = nullptr);

protected:
    // The send-and-wait behind both protocol kinds, over `device`'s link.
    bool RunTransaction(CDevice* device, int pipeIndex, DWORD timeoutMs, int flags);

private:
    friend class CDeviceProtocol;
    void NoteFailure(int kind, LPCTSTR text);

    std::string m_CommandName;
    // The last transaction: its device, the request as composed and its
    // name, and the serial of its failure record (0: it did not fail).
    CDevice* m_pLastDevice = nullptr;
    std::vector<BYTE> m_LastRequest;
    std::string m_LastCommandName;
    std::uint64_t m_nLastFailure = 0;
};

class KVO_API CDeviceProtocol : public CProtocolCommand {
public:
    explicit CDeviceProtocol(CDevice* device);
    ~CDeviceProtocol() override;

    CDevice* GetDevice() const { return m_pDevice; }
    // The frame layer of pipe `index` of the device, null when the device
    // has no such pipe (yet).
    IPipeProtocol* GetPipeProtocol(int index) const;

    // Sends the composed request over pipe `pipeIndex` and waits up to
    // `timeoutMs` for the frame that IsReplyTo accepts; 0 returns once the
    // request is written. False on time-out, on a pipe failure, without a
    // device link, and in demo mode (where a time-out of 0 answers true).
    // The request is consumed either way. One transaction runs at a time
    // per device, across all its protocol objects.
    bool SendAndWait(int pipeIndex, DWORD timeoutMs, int flags);

    // ---- operations the runtime calls on the device's protocol ----------
    virtual long QueryZero() { return 0; }
    virtual void Idle() {}
    // Reads the instrument's identity into the RO configuration (null: the
    // device's own); called once the pipes are open.
    virtual bool Connect(CROConfig* config) { return true; }
    virtual bool ReadUserConfig(CRWConfig* config) { return true; }
    virtual bool WriteUserConfig(CRWConfig* config) { return true; }
    // A frame that answers no pending request, in this object's received
    // buffer; called on the receive thread. The default hands it to
    // ParseStream.
    virtual bool OnUnsolicitedFrame(int pipeIndex) { return ParseStream(pipeIndex); }
    virtual void OnPipeOpened(int pipeIndex) {}
    virtual void OnPipeClosed(int pipeIndex) {}
    virtual bool ReadDigitalInputs(BYTE* inputs) { return false; }
    virtual bool ReadDigitalOutputs(BYTE* outputs) { return false; }
    virtual bool WriteDigitalOutputs(BYTE value) { return false; }
    virtual bool UnsupportedOperation(int argument) { return false; }
    // Starts and stops the instrument's own data (subscriptions, streams)
    // after connecting and before disconnecting.
    virtual bool OpenStream(int argument) { return true; }
    virtual bool CloseStream(int argument) { return true; }
    // The stream parser of text-line modules (see OnUnsolicitedFrame).
    virtual bool ParseStream(int pipeIndex) { return false; }

    // Reports an instrument error or warning of the protocol's device to the
    // station: the text is `format` with the arguments in the MSVC
    // conventions. `reserved` is 0.
    static void ReportDeviceError(CProtocolCommand* protocol, int severity, long code, int reserved, LPCTSTR format,
                                  ...);
    static void ReportDeviceErrorV(CProtocolCommand* protocol, int severity, long code, int reserved,
                                   LPCTSTR format, va_list args);

private:
    CDevice* m_pDevice;
};

// The protocol base of indivisible devices; modules build it on the stack
// over the device for one exchange, or embed it in their device.
class KVO_API CIndivisibleDeviceProtocol : public CDeviceProtocol {
public:
    explicit CIndivisibleDeviceProtocol(CDevice* device);
    ~CIndivisibleDeviceProtocol() override;
};

// Free form of the device error report used by some modules.
KVO_API void ReportDeviceError(CProtocolCommand* protocol, int severity, long code, int reserved, LPCTSTR format,
                               ...);

// ---- frame layers ---------------------------------------------------------

class KVO_API IPipeProtocol {
public:
    virtual ~IPipeProtocol() = default;
    // Completes an outgoing frame in place (checksum, sequence number);
    // `capacity` bytes are writable; *newLength receives the length to send.
    virtual void CompleteFrame(BYTE* frame, int length, int capacity, int* newLength) = 0;
    // *outLength receives the frame's length without its check bytes.
    virtual void StripChecksum(BYTE* frame, int length, int* outLength) = 0;
    // Looks for one frame in the `length` bytes at *cursor. On return
    // *cursor is where the next search starts (bytes before it are
    // discarded; null discards everything); on success the frame starts
    // there and is *frameLength bytes long. The two leading numbers are the
    // pipe index and 1 while a request waits for its reply, else 0.
    virtual bool FindFrame(int pipeIndex, int requestPending, BYTE** cursor, int length, int* frameLength) = 0;
    virtual bool IsReplyTo(const BYTE* request, int requestLength, const BYTE* reply, int replyLength) = 0;
    // A frame that belongs to a data stream and never answers a request.
    virtual bool IsStreamFrame(const BYTE* frame, int length) = 0;
    virtual void SetFirstProperty(int value) = 0;
    virtual int GetFirstProperty() = 0;
    virtual void SetSecondProperty(int value) = 0;
    virtual int GetSecondProperty() = 0;
    virtual bool FindFrameIn(BYTE** cursor, int length, int* frameLength) = 0;
    // The pipe this layer works on (set by the runtime).
    virtual IPipe* GetPipe() = 0;
    virtual void SetPipe(IPipe* pipe) = 0;
};

class KVO_API CPipeProtocol : public IPipeProtocol {
public:
    CPipeProtocol();
    ~CPipeProtocol() override;

    bool FindFrame(int pipeIndex, int requestPending, BYTE** cursor, int length, int* frameLength) override {
        return FindFrameIn(cursor, length, frameLength);
    }
    void SetFirstProperty(int value) override { m_nFirstProperty = value; }
    int GetFirstProperty() override { return m_nFirstProperty; }
    void SetSecondProperty(int value) override { m_nSecondProperty = value; }
    int GetSecondProperty() override { return m_nSecondProperty; }
    bool FindFrameIn(BYTE** cursor, int length, int* frameLength) override { return false; }
    IPipe* GetPipe() override { return m_pPipe; }
    void SetPipe(IPipe* pipe) override { m_pPipe = pipe; }

protected:
    int m_nFirstProperty = 0;
    int m_nSecondProperty = 0;
    IPipe* m_pPipe = nullptr;
};

// Text lines: a frame is everything up to and including the first LF, a
// request goes out as written, and the first line after a request is its
// reply. Lines longer than kMaxLineLength without an LF are discarded.
class KVO_API CLinePipeProtocol : public CPipeProtocol {
public:
    static constexpr int kMaxLineLength = 4096;

    CLinePipeProtocol();
    ~CLinePipeProtocol() override;

    void CompleteFrame(BYTE* frame, int length, int capacity, int* newLength) override;
    void StripChecksum(BYTE* frame, int length, int* outLength) override;
    bool FindFrame(int pipeIndex, int requestPending, BYTE** cursor, int length, int* frameLength) override;
    bool IsReplyTo(const BYTE* request, int requestLength, const BYTE* reply, int replyLength) override;
    bool IsStreamFrame(const BYTE* frame, int length) override { return false; }
};

// ---- subdevice protocols ----------------------------------------------------

// What the station's operations on a subdevice reach its instrument through.
// `master` is true for the subdevice that speaks for the whole instrument.
class KVO_API ISubDeviceProtocol {
public:
    virtual ~ISubDeviceProtocol() = default;
    virtual bool RefreshIdentification(bool master) = 0;
    virtual bool PrepareRun(bool master, CBasePoolMethod* method) = 0;
    virtual bool QueryReady(bool master) = 0;
    virtual bool ReadMethodFromInstrument(bool master, CBasePoolMethod* method) = 0;
    virtual bool WriteMethodToInstrument(bool master, CBasePoolMethod* method) = 0;
    virtual bool SpareRequest1(int argument) = 0;
    virtual bool SpareRequest2(int argument) = 0;
    // The periodic status poll on the polling thread: 1 when the subdevice
    // is inactive or the poll failed, 2 when it was handled or skipped.
    virtual long PollStatus(bool master, int reserved = 0) = 0;
};

// The detector view: the state's detector value (non-zero) handed to the
// instrument after a state refresh.
// The base of the modules' subdevice protocols: a command layer of its own
// whose transactions run over its subdevice's device.
class KVO_API CSubDeviceProtocol : public CProtocolCommand, public ISubDeviceProtocol {
public:
    explicit CSubDeviceProtocol(CSubDevice* subDevice);
    ~CSubDeviceProtocol() override;

    CSubDevice* GetSubDevice() const { return m_pSubDevice; }
    // As CDeviceProtocol::SendAndWait, on the subdevice's device.
    bool SendAndWait(int pipeIndex, DWORD timeoutMs, int flags);
    // The runtime's poll for modules that have none: 2 for an active
    // subdevice, 1 otherwise; nothing is exchanged.
    long PollStatus(bool master, int reserved = 0) override;

    static void ReportDeviceError(CProtocolCommand* protocol, int severity, long code, int reserved, LPCTSTR format,
                                  ...);

private:
    CSubDevice* m_pSubDevice;
};

class KVO_API IDetectorProtocol {
public:
    virtual ~IDetectorProtocol() = default;
    virtual bool ApplyDetectorValue(bool master, long value) = 0;
};

class KVO_API IPDADetectorProtocol {
public:
    virtual ~IPDADetectorProtocol() = default;
};
