// `station extension MODEL`: the module's extension connected as the data
// station connects it. The station attaches the device, asks it (device
// text 117) for the class identifiers of its extensions, creates the first
// through the module's class object, connects it to an instrument window of
// the station's (OnConnection), shows what the extension told the window
// (SetExtensionInfo) and disconnects it again (OnDisconnection). The
// window's references must all have come back once the extension is gone.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kvo/station/show_session.h"

namespace kvo::station {

struct ExtensionOptions {
    std::string model;
    // Demo mode unless another target is asked for: the extension needs no
    // instrument.
    InstrumentOptions instrument;
};

struct ParsedExtensionOptions {
    std::optional<ExtensionOptions> options;
    std::string error;
};

ParsedExtensionOptions parseExtensionOptions(const std::vector<std::string>& args);
std::string extensionUsageText();

// The class identifiers in a device's text 117: "{...}" entries separated
// by "|", in order; anything that is no identifier is skipped.
std::vector<CLSID> extensionClassIds(const std::wstring& text);

// Exit codes: 0 connected and disconnected, 1 failure, 2 the module names
// no extension.
int runExtension(const ExtensionOptions& options, std::ostream& out, std::ostream& err);

}  // namespace kvo::station
