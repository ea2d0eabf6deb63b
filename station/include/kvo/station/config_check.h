// The user configuration a run or a window session is about to hand the
// module, checked where the user made it (--config FILE, --config-set):
// a key the module's own configuration does not hold (a typo such as
// "EnablePAD" would otherwise be dropped without a word) and a value
// outside what the module's setup dialog lets a user choose are refused
// before the instrument is reached, each named with what is allowed.
#pragma once

#include <string>
#include <vector>

#include "KeyNode.h"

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

// A method the user gave (`given`, the node of one subdevice class, named
// `where`) against the module's own (`own`, as the module builds it before
// any method is set), both ways, node by node:
// - a key the module does not know, in a node that holds every key of the
//   module's, is passed over by the module's load (one a later version
//   saves, a comment a lab added): the method runs and the key is told,
//   "Detector/NoSuchKey is not a key of the Tavra method; ignored";
// - a node that lacks keys of the module's and holds keys the module does
//   not know was mistyped: refused, each unknown key named with the missing
//   key nearest to it, "LC/MaxPresure is not a key of the Gantu method: is
//   it LC/MaxPressure?";
// - a key the file lacks, with no unknown key beside it (a method an older
//   version saved), takes the module's value: the method runs and the key
//   is told with the value, "LC/MaxPressure is not in the method; the
//   module's 40 MPa is used";
// - a value of another kind than the module's is refused, "LC/MaxPressure
//   holds the text "5,0" where the Gantu method wants a number";
// - an entry beyond a list's count ("Row4" of a table of "RowCount" 4) is
//   told as ignored.
// An entry a user adds to a list ("Row3" beside the module's "Row0") is
// judged against the module's first entry of that list (a key it lacks is
// the module's check to refuse); entries of a list the module keeps empty
// are not judged. A method of which the module knows fewer keys than it
// does not is another model's, whatever its class names say: refused,
// "this is not a method of MODEL (...)", and nothing else said.
struct MethodKeyCheck {
    std::string refusal;               // not empty: the method as a whole is no method of the module
    std::vector<std::string> refused;  // one line per key that stops the method
    std::vector<std::string> told;     // one line per key passed over or taken from the module
};
MethodKeyCheck checkMethodKeys(const CKeyNode& given, const CKeyNode& own, const std::string& where,
                               const std::string& model, const std::string& moduleTitle);

// The kind of a key tree's value in words ("a number", "text"), and whether
// a module reads a value of the kind `have` as one of the kind `want`
// without loss (an integer as a number, a number as a truth value).
const char* valueKindText(CKeyNode::Kind kind);
bool valueReadableAs(CKeyNode::Kind have, CKeyNode::Kind want);

}  // namespace kvo::station
