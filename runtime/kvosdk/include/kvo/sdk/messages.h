// The runtime's message log: where exception information, device errors and
// device messages go besides the station's own event interfaces. Standard
// error by default; the station and tests install their own sink.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kvo/win/types.h"

namespace kvo::sdk {

enum class MessageKind {
    ExceptionInfo,   // CSDKException::ReportInfo
    DeviceError,     // CDevice::ReportDeviceError (code = the error)
    DeviceMessage,   // CDevice::ReportDeviceMessage (code = the message kind)
    SubDeviceEvent,  // CSubDevice::ReportMessage (code = the string id)
    Audit,           // CSubDevice::WriteAuditMessage (code = the audit kind)
};

struct RuntimeMessage {
    MessageKind kind = MessageKind::ExceptionInfo;
    long code = 0;
    unsigned long systemError = 0;
    std::wstring text;
    std::wstring source;
    long severity = 0;  // device errors: the station's severity
    long devNo = -1;    // device messages and errors: the device
};

// "sdk: <kind> <code>[ (system error <n>)][ at <source>]: <text>" in UTF-8,
// without a line end.
KVO_API std::string formatRuntimeMessage(const RuntimeMessage& message);

using MessageSink = std::function<void(const RuntimeMessage&)>;
// Installs `sink` (an empty function restores standard error) and answers
// the one it replaces (empty for the default). Messages are delivered one at
// a time; a replacement waits until a delivery in progress is done, so the
// old sink's owner may go away once this returns. A sink may log further
// messages itself (they are delivered at once, on the same thread).
KVO_API MessageSink setMessageSink(MessageSink sink);
KVO_API void logRuntimeMessage(const RuntimeMessage& message);
// Logs a message of a device or one of its channels.
KVO_API void logDeviceMessage(MessageKind kind, long code, long devNo, std::wstring text, std::wstring source,
                              long severity = 0);

// Collects the messages logged while it lives and puts the previous sink
// back when it goes.
class MessageCapture {
public:
    MessageCapture()
        : previous_(setMessageSink([this](const RuntimeMessage& m) {
              std::lock_guard g(lock_);
              messages_.push_back(m);
          })) {}
    ~MessageCapture() { setMessageSink(std::move(previous_)); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    std::vector<RuntimeMessage> messages() const {
        std::lock_guard g(lock_);
        return messages_;
    }

private:
    mutable std::mutex lock_;
    std::vector<RuntimeMessage> messages_;
    MessageSink previous_;
};

}  // namespace kvo::sdk
