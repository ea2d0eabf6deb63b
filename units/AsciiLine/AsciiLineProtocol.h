// CAsciiLineProtocol: the request-and-reply transactions of the line
// instruments, between the runtime's device protocol and a module's command
// wrappers. A wrapper composes one request line, the transaction sends it
// with the runtime's send-and-wait and hands back the accepted reply as a
// bounded line; the wrapper then reads its fields at their positions.
//
// Contract of every transaction: false on no reply within the time-out, on a
// pipe failure, on a refusal (the echo followed by "ERR"), on "???ERR" and on
// a reply that does not begin with the expected echo; the reply is then
// empty. Reads also fail on a reply shorter than the command's length.
// A refusal, a short reply and one whose fields a wrapper cannot read
// (ReplyUnreadable) are noted as the device's last failed exchange, with the
// reply, for the station's words.
//
// Built by the device (its own protocol) or on the stack of whoever needs a
// command (subdevice protocols, monitors, dialogs); the runtime serialises
// the transactions of all protocol objects of a device. Runs on the calling
// thread; holds the last reply for that thread only.
#pragma once

#include <cstdio>
#include <string>

#include "AsciiLineFields.h"
#include "Format.h"
#include "Protocol.h"

// True when the format's unread reply begins with `code` and what follows it
// does not begin with "ERR"; moves the read position behind `code`.
bool ReplyAccepted(CANSIFormat& format, LPCTSTR code);
// The same test on a received line.
bool LineAccepted(const CAsciiLine& line, const char* echo);

class CAsciiLineProtocol : public CIndivisibleDeviceProtocol {
public:
    CAsciiLineProtocol(CDevice* device, DWORD replyTimeoutMs);
    ~CAsciiLineProtocol() override;

    DWORD GetReplyTimeout() const { return m_dwReplyTimeout; }
    // The accepted reply of the last transaction (empty after a failure).
    CAsciiLine LastReply() const;
    // The last transaction failed on the instrument's answer (a refusal, or
    // not the success asked for), not on a lost reply or the link: sending
    // it again gets the same answer.
    bool LastRefused() const { return m_bRefused; }

protected:
    // Sends `request` (a whole line, LF included) and waits up to
    // `timeoutMs`; a time-out of 0 only sends. On success the reply is kept
    // (empty for a time-out of 0). The one place that reaches the runtime.
    virtual bool Exchange(const std::string& request, DWORD timeoutMs);

    // "#" + command + "r\n"; accepted echo command + "r" and at least
    // `minLength` bytes (line feed counted).
    bool ReadCommand(const char* command, int minLength);
    // "#" + command + "w" + arguments + "\n"; accepted echo command + "w".
    bool WriteCommand(const char* command, const std::string& arguments, DWORD timeoutMs = 0);
    // `request` sent as it stands; the reply must begin with `success`
    // (an echo, or an echo and "T") and not with the echo and "ERR".
    bool Transact(const std::string& request, const char* success, DWORD timeoutMs = 0);

    // The printf form of a request or its arguments (numbers and letters:
    // what a request line holds is short).
    template <class... Args>
    static std::string Printf(const char* format, Args... args) {
        char buffer[96];
        const int n = std::snprintf(buffer, sizeof buffer, format, args...);
        const int kept = n < int(sizeof buffer) ? n : int(sizeof buffer) - 1;
        return std::string(buffer, kept > 0 ? static_cast<size_t>(kept) : 0u);
    }

    // The reply came but a field of it cannot be read (a stray character, a
    // mark out of place): noted as the device's last failed exchange with
    // the reply, so that the station names the reply and not the link; the
    // reply is emptied. Answers false, for a wrapper to return.
    bool ReplyUnreadable();

    std::string m_Reply;

private:
    // The reply as a failure shows it: quoted, printable, bounded.
    std::string ShownReply() const;

    const DWORD m_dwReplyTimeout;
    bool m_bRefused = false;
};
