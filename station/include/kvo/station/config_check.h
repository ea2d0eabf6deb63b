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

}  // namespace kvo::station
