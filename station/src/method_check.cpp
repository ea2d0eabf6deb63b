/*
 * Asks a module to check a method and turns its answer into text for the user. The module's two
 * error texts are cut into indented lines, and either a refusal or a remark is worded from them.
 */
#include "kvo/station/method_check.h"

#include <oleauto.h>

#include "kvo/station/event_sinks.h"
#include "kvo/station/hresult_text.h"
#include "kvo/station/text.h"

namespace kvo::station {

ModuleMethodCheck checkMethodWithModule(IKvoBase* object, long devNo, long channel, BYTE* method) {
    SHORT value = 0;
    BSTR errors = nullptr, methodErrors = nullptr;
    ModuleMethodCheck check;
    check.result = object->CheckMethodEx(devNo, channel, method, &value, 0, 0, 0, 0, 0, 0, 0.0, 0.0, nullptr, &errors,
                                         nullptr, 0, 0, 0, 0.0, 0.0, &methodErrors);
    // The general errors come before the method's own, so the lines keep that order.
    for (BSTR part : {errors, methodErrors}) {
        const std::string lines = bstrText(part);
        std::size_t at = 0;
        while (at < lines.size()) {
            std::size_t end = lines.find('\n', at);
            if (end == std::string::npos) end = lines.size();
            std::string line = lines.substr(at, end - at);
            // Both line endings are taken: "a\r\nb" gives "a" and "b", and blank lines are
            // dropped.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Each line brings its own leading newline, so the texts below add none before the
            // list.
            if (!line.empty()) check.lines += "\n  " + printable(line);
            at = end + 1;
        }
    }
    SysFreeString(errors);
    SysFreeString(methodErrors);
    return check;
}

// Without any lines from the module, the HRESULT's text is the only reason given.
std::string methodRefusalText(const ModuleMethodCheck& check, const std::string& channelName,
                              const std::optional<std::string>& methodFile) {
    return "the module's method check refused the method of " + channelName +
           (methodFile ? " (" + printable(*methodFile) + ")" : std::string()) +
           (check.lines.empty() ? ": " + hresultText(check.result) : ":" + check.lines);
}

// The result is not looked at here; with no lines the text ends right after "remarks:".
std::string methodRemarksText(const ModuleMethodCheck& check, const std::string& channelName) {
    return "station: the module's method check on " + channelName + " remarks:" + check.lines + "\n";
}

}  // namespace kvo::station
