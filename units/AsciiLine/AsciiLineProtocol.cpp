/*
 * Carries out one request and reply at a time and judges the answer. ReadCommand and WriteCommand
 * build the line and its expected echo, Transact chooses the time-out and tests the reply, and
 * Exchange does the transfer. The reply stays in m_Reply, and LastReply is only a view of it, so
 * fields must be read before the next transaction.
 */
#include "AsciiLineProtocol.h"

#include <cstring>

bool ReplyAccepted(CANSIFormat& format, LPCTSTR code) {
    if (!code || !format.ReplyStartsWith(code)) return false;
    const int position = format.GetReadPos();
    const bool refused = format.ReplyStartsWith(L"ERR") != FALSE;
    // The test for a refusal is not a read: the caller goes on behind the code.
    format.SetReadPos(position);
    return !refused;
}

bool LineAccepted(const CAsciiLine& line, const char* echo) {
    if (!echo || !line.StartsWith(echo)) return false;
    // Only an "ERR" directly behind the echo refuses, as at position 3 of "SFwERR"; further back
    // it is payload.
    return !line.HasAt(static_cast<int>(std::strlen(echo)), "ERR");
}

CAsciiLineProtocol::CAsciiLineProtocol(CDevice* device, DWORD replyTimeoutMs)
    : CIndivisibleDeviceProtocol(device), m_dwReplyTimeout(replyTimeoutMs) {}

CAsciiLineProtocol::~CAsciiLineProtocol() = default;

CAsciiLine CAsciiLineProtocol::LastReply() const {
    return CAsciiLine(std::string_view(m_Reply));
}

bool CAsciiLineProtocol::Exchange(const std::string& request, DWORD timeoutMs) {
    // Cleared before anything can fail, so a failed exchange leaves no earlier reply to be read as
    // new.
    m_Reply.clear();
    CANSIFormat format(this);
    if (!format.WriteBytes(reinterpret_cast<const BYTE*>(request.data()), static_cast<int>(request.size())))
        return false;
    if (!SendAndWait(0, timeoutMs, 0)) return false;
    // Nothing was waited for, so true means only that the request was sent.
    if (timeoutMs == 0) return true;
    int length = 0;
    const BYTE* reply = GetReplyData(&length);
    if (!reply || length <= 0) return false;
    m_Reply.assign(reinterpret_cast<const char*>(reply), static_cast<size_t>(length));
    return true;
}

bool CAsciiLineProtocol::Transact(const std::string& request, const char* success, DWORD timeoutMs) {
    // Here 0 selects the default time-out, whereas in Exchange it means sending without waiting.
    const DWORD timeout = timeoutMs ? timeoutMs : m_dwReplyTimeout;
    m_bRefused = false;
    if (!Exchange(request, timeout)) return false;
    // The echo is the request's three letters; "T" behind it may be part of
    // what success asks for.
    const std::string echo = request.size() >= 4 ? request.substr(1, 3) : std::string();
    const CAsciiLine reply = LastReply();
    // Both tests are needed: "SFwERR" does begin with the success text "SFw".
    if (!LineAccepted(reply, echo.c_str()) || !reply.StartsWith(success)) {
        // The frame layer takes only the echo or "???ERR" for a reply: this
        // one is the instrument's no (an error, or not the success asked for).
        NoteRefused(CString(("the instrument answered " + ShownReply()).c_str()));
        // Emptied only after the note, because ShownReply quotes m_Reply.
        m_Reply.clear();
        m_bRefused = true;
        return false;
    }
    return true;
}

std::string CAsciiLineProtocol::ShownReply() const {
    std::string shown;
    for (char c : m_Reply) {
        if (c == '\r' || c == '\n') break;
        shown += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    constexpr size_t kLimit = 40;
    if (shown.size() > kLimit) shown = shown.substr(0, kLimit) + "...";
    return "\"" + shown + "\"";
}

bool CAsciiLineProtocol::ReplyUnreadable() {
    NoteUnreadable(CString(("the instrument answered " + ShownReply()).c_str()));
    m_Reply.clear();
    return false;
}

bool CAsciiLineProtocol::ReadCommand(const char* command, int minLength) {
    const std::string echo = std::string(command) + "r";
    if (!Transact("#" + echo + "\n", echo.c_str())) return false;
    // The size includes the line feed: "SFr10\n" counts 6. A short reply leaves LastRefused false.
    if (static_cast<int>(m_Reply.size()) < minLength) {
        NoteUnreadable(CString(("too short: " + ShownReply()).c_str()));
        m_Reply.clear();
        return false;
    }
    return true;
}

// Command "SF" with arguments "10" sends "#SFw10\n" and expects "SFw".
bool CAsciiLineProtocol::WriteCommand(const char* command, const std::string& arguments, DWORD timeoutMs) {
    const std::string echo = std::string(command) + "w";
    return Transact("#" + echo + arguments + "\n", echo.c_str(), timeoutMs);
}
