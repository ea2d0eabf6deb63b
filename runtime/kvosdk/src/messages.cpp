#include "kvo/sdk/messages.h"

#include <cstdio>
#include <string>

#include "kvo/win/codepage.h"

namespace kvo::sdk {
namespace {

struct Log {
    // Recursive: a sink may log while it is being called.
    std::recursive_mutex lock;
    MessageSink sink;
};

Log& log() {
    // Never destroyed: messages may be logged from other libraries' static
    // destructors. Built in static storage rather than on the heap: this
    // library is unloaded with the last module that uses it, and a block
    // held only by its static data would be lost then.
    union Kept {
        Kept() : log() {}
        ~Kept() {}
        Log log;
    };
    static Kept kept;
    return kept.log;
}

const char* kindName(MessageKind kind) {
    switch (kind) {
    case MessageKind::ExceptionInfo:
        return "exception";
    case MessageKind::DeviceError:
        return "device-error";
    case MessageKind::DeviceMessage:
        return "device-message";
    case MessageKind::SubDeviceEvent:
        return "subdevice-event";
    case MessageKind::Audit:
        return "audit";
    }
    return "message";
}

void writeToStderr(const RuntimeMessage& message) {
    std::string line = formatRuntimeMessage(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

std::string formatRuntimeMessage(const RuntimeMessage& message) {
    std::string out = "sdk: ";
    out += kindName(message.kind);
    out += ' ';
    out += std::to_string(message.code);
    if (message.systemError != 0) {
        out += " (system error " + std::to_string(message.systemError) + ")";
    }
    if (!message.source.empty()) {
        out += " at ";
        out += kvo::win::toUtf8(message.source);
    }
    out += ": ";
    out += kvo::win::toUtf8(message.text);
    return out;
}

MessageSink setMessageSink(MessageSink sink) {
    Log& l = log();
    std::lock_guard g(l.lock);
    MessageSink previous = std::move(l.sink);
    l.sink = std::move(sink);
    return previous;
}

void logRuntimeMessage(const RuntimeMessage& message) {
    Log& l = log();
    std::lock_guard g(l.lock);
    if (l.sink) {
        l.sink(message);
    } else {
        writeToStderr(message);
    }
}

void logDeviceMessage(MessageKind kind, long code, long devNo, std::wstring text, std::wstring source,
                      long severity) {
    RuntimeMessage m;
    m.kind = kind;
    m.code = code;
    m.devNo = devNo;
    m.severity = severity;
    m.text = std::move(text);
    m.source = std::move(source);
    logRuntimeMessage(m);
}

}  // namespace kvo::sdk
