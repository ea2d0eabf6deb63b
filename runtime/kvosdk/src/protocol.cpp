/*
 * Takes a command from its request bytes through the device's link to a reply, and records what
 * went wrong on the way. RunTransaction keeps a copy of the request, its name and the device
 * before it hands the command to the link; NoteRefused, NoteUnreadable and the error reports
 * called afterwards use that record to add a reason to the same exchange. Device and sub-device
 * protocols share this path and differ in how they find the device. The line protocol at the end
 * cuts received bytes into frames at line feeds.
 */
#include "Protocol.h"

#include <algorithm>
#include <cstring>

#include "Device.h"
#include "SDKException.h"
#include "SubDevice.h"
#include "kvo/sdk/device_link.h"
#include "kvo/sdk/messages.h"
#include "kvo/win/codepage.h"

// ---- CParseBuffer --------------------------------------------------------------------

CParseBuffer::CParseBuffer() = default;
CParseBuffer::~CParseBuffer() = default;

namespace {
// Null data or a length of zero or less empties the target; data beyond kMaxFrameLength is cut
// off, not refused.
void assignBounded(std::vector<BYTE>& target, const BYTE* data, int length) {
    if (!data || length <= 0) {
        target.clear();
        return;
    }
    const int n = std::min(length, CParseBuffer::kMaxFrameLength);
    target.assign(data, data + n);
}

// Drops all trailing CR and LF bytes: "OK\r\n" has its end at 2. For a lone "\r\n" it is 0, so
// GetLine then returns true with an empty line, while no bytes at all make it return false.
std::size_t lineEnd(const std::vector<BYTE>& bytes) {
    std::size_t end = bytes.size();
    while (end > 0 && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r')) --end;
    return end;
}
}  // namespace

const BYTE* CParseBuffer::PrepareReceivedFrame(int* length) const {
    if (length) *length = GetLength();
    return GetData();
}

bool CParseBuffer::GetLine(CStringA& line) const {
    if (m_Received.empty()) return false;
    line = CStringA(std::string_view(reinterpret_cast<const char*>(m_Received.data()), lineEnd(m_Received)));
    return true;
}

bool CParseBuffer::GetLine(CString& line) const {
    if (m_Received.empty()) return false;
    const std::string_view bytes(reinterpret_cast<const char*>(m_Received.data()), lineEnd(m_Received));
    // The received bytes are read as text in the ANSI code page; the narrow overload hands them
    // out unconverted.
    line = CString(kvo::win::codePageToWide(bytes, kvo::win::ansiCodePage()).c_str());
    return true;
}

void CParseBuffer::SetReceived(const BYTE* data, int length) { assignBounded(m_Received, data, length); }

void CParseBuffer::SetReply(const BYTE* data, int length) { assignBounded(m_Reply, data, length); }

bool CParseBuffer::AppendRequest(const BYTE* data, int length) {
    if (length < 0 || (length > 0 && !data)) return false;
    // Compares with the room left, so no sum can overflow. With 10 bytes of room, 10 fit and 11
    // are refused whole; a request is not cut, unlike a received frame.
    if (static_cast<std::size_t>(length) > kMaxFrameLength - m_Request.size()) return false;
    m_Request.insert(m_Request.end(), data, data + length);
    return true;
}

// ---- CProtocolCommand --------------------------------------------------------------

CProtocolCommand::CProtocolCommand() = default;
CProtocolCommand::~CProtocolCommand() = default;

const BYTE* CProtocolCommand::GetReply(int* length) const {
    if (length) *length = static_cast<int>(m_Reply.size());
    // An empty reply gives a null pointer with length 0, so callers look at the length or the
    // pointer before reading.
    return m_Reply.empty() ? nullptr : m_Reply.data();
}

namespace {
// Counters rather than flags, so that the end of an inner scope does not switch off an outer one.
// Being per thread, a scope affects only the thread that opened it and has to end on that thread.
thread_local int t_repeatLostReplies = 0;
thread_local int t_noWaitForConnection = 0;
}

CRepeatLostReplies::CRepeatLostReplies() { ++t_repeatLostReplies; }
CRepeatLostReplies::~CRepeatLostReplies() { --t_repeatLostReplies; }
bool CRepeatLostReplies::Active() { return t_repeatLostReplies > 0; }

CNoWaitForConnection::CNoWaitForConnection() { ++t_noWaitForConnection; }
CNoWaitForConnection::~CNoWaitForConnection() { --t_noWaitForConnection; }
bool CNoWaitForConnection::Active() { return t_noWaitForConnection > 0; }

bool CProtocolCommand::RunTransaction(CDevice* device, int pipeIndex, DWORD timeoutMs, int flags) {
    m_pLastDevice = device;
    // Copied before the exchange, since NoteFailure needs these bytes later, when the request
    // itself may have been reset.
    m_LastRequest.assign(GetRequest(), GetRequest() + GetRequestLength());
    // The name serves one transaction: it moves to the last name and is then cleared, so a
    // following command that sets none is not filed under this one.
    m_LastCommandName.swap(m_CommandName);
    m_CommandName.clear();
    // Zero means no failure recorded; without the reset, a later error report could add its text
    // to an older exchange.
    m_nLastFailure = 0;
    kvo::sdk::DeviceLink* link = kvo::sdk::DeviceLink::of(device);
    if (!link) {
        // Nothing was sent, so the request is dropped for the next command and no earlier reply is
        // left to pass for an answer.
        ResetRequest();
        ClearReply();
        return false;
    }
    return link->sendAndWait(*this, pipeIndex, timeoutMs, flags, &m_nLastFailure, m_LastCommandName);
}

void CProtocolCommand::NoteFailure(int kind, LPCTSTR text) {
    kvo::sdk::DeviceLink* link = kvo::sdk::DeviceLink::of(m_pLastDevice);
    if (!link) return;
    // Replaces the failure number, so a report made after this adds its reason to the new record.
    m_nLastFailure = link->recordFailure(static_cast<kvo::sdk::FailedExchange::Kind>(kind), m_LastRequest,
                                         m_LastCommandName, text ? kvo::win::toUtf8(text) : std::string());
}

void CProtocolCommand::NoteRefused(LPCTSTR text) {
    NoteFailure(static_cast<int>(kvo::sdk::FailedExchange::Kind::Refused), text);
}

void CProtocolCommand::NoteUnreadable(LPCTSTR text) {
    NoteFailure(static_cast<int>(kvo::sdk::FailedExchange::Kind::Unreadable), text);
}

// ---- CDeviceProtocol -----------------------------------------------------------------

CDeviceProtocol::CDeviceProtocol(CDevice* device) : m_pDevice(device) {}
CDeviceProtocol::~CDeviceProtocol() = default;

IPipeProtocol* CDeviceProtocol::GetPipeProtocol(int index) const {
    kvo::sdk::DeviceLink* link = kvo::sdk::DeviceLink::of(m_pDevice);
    return link ? link->pipeProtocol(index) : nullptr;
}

bool CDeviceProtocol::SendAndWait(int pipeIndex, DWORD timeoutMs, int flags) {
    return RunTransaction(m_pDevice, pipeIndex, timeoutMs, flags);
}

void CDeviceProtocol::ReportDeviceErrorV(CProtocolCommand* protocol, int severity, long code, int, LPCTSTR format,
                                         va_list args) {
    CString text;
    if (format) text.FormatV(format, args);
    // What the module says of the exchange that just failed is the reason
    // the station gives with it.
    if (protocol && protocol->m_nLastFailure)
        if (kvo::sdk::DeviceLink* link = kvo::sdk::DeviceLink::of(protocol->m_pLastDevice))
            link->addFailureReason(protocol->m_nLastFailure, kvo::win::toUtf8(text.GetString()));
    // The two protocol classes reach their device differently. A null protocol fails both casts,
    // and like a command of neither class it ends in the message log below.
    CDevice* device = nullptr;
    if (auto* deviceProtocol = dynamic_cast<CDeviceProtocol*>(protocol))
        device = deviceProtocol->GetDevice();
    else if (auto* subProtocol = dynamic_cast<CSubDeviceProtocol*>(protocol))
        device = subProtocol->GetSubDevice() ? subProtocol->GetSubDevice()->GetDevice() : nullptr;
    if (device) {
        device->ReportDeviceError(severity, code, text);
        return;
    }
    // Without a device the report still reaches the message log.
    kvo::sdk::RuntimeMessage m;
    m.kind = kvo::sdk::MessageKind::ExceptionInfo;
    m.code = code;
    m.text = text.str();
    kvo::sdk::logRuntimeMessage(m);
}

void CDeviceProtocol::ReportDeviceError(CProtocolCommand* protocol, int severity, long code, int reserved,
                                        LPCTSTR format, ...) {
    va_list args;
    va_start(args, format);
    ReportDeviceErrorV(protocol, severity, code, reserved, format, args);
    va_end(args);
}

void ReportDeviceError(CProtocolCommand* protocol, int severity, long code, int reserved, LPCTSTR format, ...) {
    va_list args;
    va_start(args, format);
    CDeviceProtocol::ReportDeviceErrorV(protocol, severity, code, reserved, format, args);
    va_end(args);
}

CIndivisibleDeviceProtocol::CIndivisibleDeviceProtocol(CDevice* device) : CDeviceProtocol(device) {}
CIndivisibleDeviceProtocol::~CIndivisibleDeviceProtocol() = default;

// ---- CSubDeviceProtocol ---------------------------------------------------------------

CSubDeviceProtocol::CSubDeviceProtocol(CSubDevice* subDevice) : m_pSubDevice(subDevice) {}
CSubDeviceProtocol::~CSubDeviceProtocol() = default;

bool CSubDeviceProtocol::SendAndWait(int pipeIndex, DWORD timeoutMs, int flags) {
    return RunTransaction(m_pSubDevice ? m_pSubDevice->GetDevice() : nullptr, pipeIndex, timeoutMs, flags);
}

// 2 while the sub-device is active, 1 when it is not or when there is none; both arguments are
// ignored.
long CSubDeviceProtocol::PollStatus(bool, int) { return m_pSubDevice && m_pSubDevice->IsActive() ? 2 : 1; }

void CSubDeviceProtocol::ReportDeviceError(CProtocolCommand* protocol, int severity, long code, int reserved,
                                           LPCTSTR format, ...) {
    va_list args;
    va_start(args, format);
    CDeviceProtocol::ReportDeviceErrorV(protocol, severity, code, reserved, format, args);
    va_end(args);
}

// ---- frame layers --------------------------------------------------------------------

CPipeProtocol::CPipeProtocol() = default;
CPipeProtocol::~CPipeProtocol() = default;

CLinePipeProtocol::CLinePipeProtocol() = default;
CLinePipeProtocol::~CLinePipeProtocol() = default;

// The line layer adds no framing and no checksum, so here and in StripChecksum the length passes
// through and the bytes stay untouched.
void CLinePipeProtocol::CompleteFrame(BYTE*, int length, int, int* newLength) {
    if (newLength) *newLength = length;
}

void CLinePipeProtocol::StripChecksum(BYTE*, int length, int* outLength) {
    if (outLength) *outLength = length;
}

// On success the cursor stays at the frame's start and the length includes the line feed:
// "OK\r\nX" gives 4. On false, an unmoved cursor means the line is still incomplete, and a changed
// one means bytes were discarded.
bool CLinePipeProtocol::FindFrame(int, int, BYTE** cursor, int length, int* frameLength) {
    if (!cursor || !*cursor || length < 1) return false;
    BYTE* start = *cursor;
    const void* lf = std::memchr(start, '\n', static_cast<std::size_t>(length));
    if (!lf) {
        // A line that cannot end within the limit is noise: drop it.
        if (length > kMaxLineLength) *cursor = nullptr;
        return false;
    }
    const int n = static_cast<int>(static_cast<const BYTE*>(lf) - start) + 1;
    // The line is complete but too long: the cursor moves just past its line feed, to where the
    // next line begins.
    if (n > kMaxLineLength) {
        *cursor = start + n;
        return false;
    }
    if (frameLength) *frameLength = n;
    return true;
}

// Requests and replies are not compared, so whichever frame arrives counts as the answer.
bool CLinePipeProtocol::IsReplyTo(const BYTE*, int, const BYTE*, int) { return true; }
