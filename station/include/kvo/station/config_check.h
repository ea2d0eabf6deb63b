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
// class, named `where`) that the module's own method (`own`, as GetMethod
// hands it out) does not hold, one line each as a configuration's are:
// "Detector/NoSuchKey is not a key the module knows (keys of Detector:
// ...)". Entries a user adds to a list are no such keys: a row or element
// numbered as one the module keeps ("Row3" beside "Row0"), or any in a list
// the module keeps empty. A method of which the module knows fewer keys than
// it does not is another model's, whatever its class names say: one line,
// "this is not a method of MODEL (...)".
std::vector<std::string> methodKeyRefusals(const CKeyNode& given, const CKeyNode& own, const std::string& where,
                                           const std::string& model);

}  // namespace kvo::station
