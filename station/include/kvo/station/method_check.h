// The module's own check of a method for one channel, as a run makes it
// before it loads the method and after, and as a method report makes it
// before it prints one: a method the module would refuse to run is neither
// run nor printed as if it were one.
#pragma once

#include <optional>
#include <string>

#include "KvoHost_h.h"

namespace kvo::station {

struct ModuleMethodCheck {
    HRESULT result = S_OK;
    // The module's words, each line after "\n  ", made printable (they may
    // quote the method file's texts).
    std::string lines;

    // The module makes no check of its own.
    bool unchecked() const { return result == E_NOTIMPL; }
    bool refused() const { return FAILED(result) && !unchecked(); }
    // Passed with remarks: told, and the method is used.
    bool passedWithRemarks() const { return SUCCEEDED(result) && !lines.empty(); }
};

// CheckMethodEx of `object` on `method` (a key tree; null: the method in
// force) for channel `channel` of device `devNo`.
ModuleMethodCheck checkMethodWithModule(IKvoBase* object, long devNo, long channel, BYTE* method);

// "the module's method check refused the method of CHANNEL (FILE):" and the
// module's words, or its result's name when it said nothing.
std::string methodRefusalText(const ModuleMethodCheck& check, const std::string& channelName,
                              const std::optional<std::string>& methodFile);

// "station: the module's method check on CHANNEL remarks:" and its words, one line.
std::string methodRemarksText(const ModuleMethodCheck& check, const std::string& channelName);

}  // namespace kvo::station
