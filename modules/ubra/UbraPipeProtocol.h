// The Ubra pump's names for the ASCII line layer (units/AsciiLine):
// CUbraPipeProtocol is the line frame layer as it stands (a frame is
// everything up to its line feed; a reply echoes request bytes 1-3 or is
// "???ERR"), CUbraFormat the runtime's text format. The factory makes the
// pipe protocol for the pipe and the runtime deletes it; a command builds
// the format on the stack, on the command's thread.
//
// UbraTransact is the one exchange every Ubra command is: the request line,
// the runtime's send-and-wait (which serialises the device's exchanges) with
// the command's time-out, and the accepted reply line handed back. The
// device protocol and the pump protocol both stand on it.
#pragma once

#include <string>

#include "AsciiLinePipeProtocol.h"
#include "Format.h"
#include "UbraWire.h"

class CUbraPipeProtocol : public CAsciiLinePipeProtocol {
public:
    CUbraPipeProtocol() = default;
    ~CUbraPipeProtocol() override = default;
};

class CUbraFormat : public CANSIFormat {
public:
    explicit CUbraFormat(CProtocolCommand* protocol) : CANSIFormat(protocol) {}
};

// False when the request cannot be composed, the pump stays silent past
// `timeoutMs`, or the pipe fails; `reply` (when given) is then empty. An
// empty request only waits out its time-out (the runtime's hooks for
// instruments without a user configuration).
template <class Protocol>
bool UbraTransact(Protocol& protocol, const std::string& request, DWORD timeoutMs, std::string* reply = nullptr) {
    if (reply) reply->clear();
    CUbraFormat format(&protocol);
    if (!format.WriteBytes(reinterpret_cast<const BYTE*>(request.data()), static_cast<int>(request.size())))
        return false;
    if (!protocol.SendAndWait(0, timeoutMs, 0)) return false;
    int length = 0;
    const BYTE* data = protocol.GetReplyData(&length);
    if (!data || length <= 0) return false;
    if (reply) reply->assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    return true;
}

// A read: the request "#<command>r\n" and its value; `value` is left alone
// unless the pump answered with its echo and a whole number.
template <class Protocol>
bool UbraReadCommand(Protocol& protocol, const char* command, DWORD timeoutMs, long* value) {
    const std::string request = UbraReadRequest(command);
    std::string reply;
    if (!UbraTransact(protocol, request, timeoutMs, &reply)) return false;
    return UbraReadValue(reply.data(), static_cast<int>(reply.size()), UbraEcho(request), value) == UbraReply::Ok;
}

// A write: the whole request line; true when the pump echoed it without
// "ERR". A pump that said no ("ERR", "???ERR"), or answered what is not the
// echo, leaves the request and its answer as the device's last failed
// exchange: the station names both.
template <class Protocol>
bool UbraWriteCommand(Protocol& protocol, const std::string& request, DWORD timeoutMs) {
    std::string reply;
    if (!UbraTransact(protocol, request, timeoutMs, &reply)) return false;
    const UbraReply result = UbraCheckEcho(reply.data(), static_cast<int>(reply.size()), UbraEcho(request));
    if (result == UbraReply::Ok) return true;
    const CString answered(("the instrument answered " + UbraShownReply(reply)).c_str());
    if (result == UbraReply::Refused || result == UbraReply::UnknownCommand)
        protocol.NoteRefused(answered);
    else
        protocol.NoteUnreadable(answered);
    return false;
}
