// The Qor warnings the station was told, by their code (the string id).
#pragma once

#include "QorTexts.h"
#include "kvo/sdk/messages.h"

namespace qor_test {

inline int CountWarnings(const kvo::sdk::MessageCapture& capture, long code) {
    int n = 0;
    for (const auto& m : capture.messages())
        n += m.kind == kvo::sdk::MessageKind::DeviceError && m.code == code && m.severity == QOR_SEVERITY_WARNING;
    return n;
}

}  // namespace qor_test
