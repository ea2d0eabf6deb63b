// The user configuration a run or a window session is about to hand the
// module, checked where the user made it (--config FILE, --config-set):
// a key the module's own configuration does not hold (a typo such as
// "EnablePAD" would otherwise be dropped without a word) and a value
// outside what the module's setup dialog lets a user choose are refused
// before the instrument is reached, each named with what is allowed.
#pragma once

#include <string>
#include <vector>

class CKeyNode;

namespace kvo::station {

// One line per refused key, "Channels is 9; the setup dialog allows 1 to 8"
// or "EnablePAD is not a key the module knows (its keys: ...)"; none when
// `given` can be applied. `own` is the module's user configuration as it
// reports it (the "RWConfig" node of GetConfig).
std::vector<std::string> configurationRefusals(const CKeyNode& given, const CKeyNode& own);

// Whether a key tree read as a method is a configuration: a user or
// read-only configuration ("RWConfig", "ROConfig", a class name that ends
// so) or the whole configuration of a device that holds one.
bool isConfigurationTree(const CKeyNode& tree);

// The keys of a method the user gave (`given`, the node of one subdevice
// class, named `where`) that the module's own method (`own`, as the module
// builds it before any method is set) does not hold. The module's load
// passes over such a key (one a later version of the module saves, a
// comment a lab added), so the method runs and each key is told once:
// "Detector/NoSuchKey is not a key of the Tavra method; ignored". An entry
// a user adds to a list ("Row3" beside the module's "Row0") is judged
// against the module's first entry of that list; entries of a list the
// module keeps empty are not judged. A method of which the module knows
// fewer keys than it does not is another model's, whatever its class names
// say: refused, "this is not a method of MODEL (...)".
struct MethodKeyCheck {
    std::string refusal;               // empty: the method may go
    std::vector<std::string> ignored;  // one line per key the module passes over
};
MethodKeyCheck checkMethodKeys(const CKeyNode& given, const CKeyNode& own, const std::string& where,
                               const std::string& model, const std::string& moduleTitle);

}  // namespace kvo::station
