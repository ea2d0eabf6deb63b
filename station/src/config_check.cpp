#include "kvo/station/config_check.h"

#include <charconv>
#include <optional>

#include "KeyNode.h"
#include "kvo/station/text.h"

namespace kvo::station {

namespace {

// What the modules' setup dialogs let a user choose for the numbers of their
// user configurations, by the configuration's class name: counts of channels
// in use, the connection kind, the entries of a list, the on/off flags and
// the signal boxes' debounce times (ms) and input-3 thresholds (mV).
struct AllowedRange {
    const wchar_t* configClass;
    const wchar_t* key;
    double low;
    double high;
};

constexpr AllowedRange kAllowed[] = {
    {L"TavraRWConfig", L"DB_Interface", 0, 1},
    {L"TavraRWConfig", L"Channels", 1, 8},
    {L"TavraRWConfig", L"MathChannels", 0, 2},
    {L"TavraRWConfig", L"EnablePDA", 0, 1},
    {L"TavraRWConfig", L"EnableMonPDA", 0, 1},
    {L"TavraRWConfig", L"DB_StopLamps", 0, 1},
    {L"QorRWConfig", L"DB_Interface", 0, 1},
    {L"QorRWConfig", L"AvailChannels", 1, 4},
    {L"QorRWConfig", L"Channels", 1, 4},
    {L"QorRWConfig", L"IsPDA", 0, 1},
    {L"QorRWConfig", L"EnablePDA", 0, 1},
    {L"QorRWConfig", L"EnableMonPDA", 0, 1},
    {L"QorRWConfig", L"DB_StopLamps", 0, 1},
    {L"QorRWConfig", L"DB_UseDID", 0, 1},
    {L"ORVEXDADRWConfig", L"Model", 0, 1},
    {L"ORVEXDADRWConfig", L"Channels", 1, 4},
    {L"ORVEXDADRWConfig", L"EnablePDA", 0, 1},
    {L"ORVEXDADRWConfig", L"EnableMonPDA", 0, 1},
    {L"PemraRWConfig", L"DB_Interface", 0, 1},
    {L"UlvoRWConfig", L"DB_Interface", 0, 1},
    {L"UlvoRWConfig", L"DB_StopLamps", 0, 1},
    // The model list has eleven entries.
    {L"ULMARDADRWConfig", L"Model", 0, 10},
    {L"GantuRWConfig", L"DB_Interface", 0, 1},
    {L"GantuRWConfig", L"DB_LCCount", 1, 4},
    // An index into the list "Auto", "1", "2", "4".
    {L"GantuRWConfig", L"DB_GradCycles", 0, 3},
    {L"GantuRWConfig", L"DB_AuxPump", 0, 1},
    {L"GantuRWConfig", L"DB_AuxMonitor", 0, 1},
    {L"GantuRWConfig", L"KeepLCRunningOnInstrumentClose", 0, 1},
    {L"UbraRWConfig", L"AuxMonitor", 0, 1},
    {L"UbraRWConfig", L"KeepLCRunningOnInstrumentClose", 0, 1},
    {L"HeliqRWConfig", L"DB_Interface", 0, 1},
    {L"HeliqRWConfig", L"DB_KeepRunning", 0, 1},
    {L"NerioRWConfig", L"LCModel", 0, 2},
    {L"NerioRWConfig", L"FCType", 0, 2},
    {L"NerioRWConfig", L"InputFilter0", 0, 10000},
    {L"NerioRWConfig", L"InputFilter1", 0, 10000},
    {L"NerioRWConfig", L"InputFilter2", 0, 10000},
    {L"NerioRWConfig", L"Input3UpThreshold", 0, 4096},
    {L"NerioRWConfig", L"Input3DownThreshold", 0, 4096},
    {L"RILOHIDRWConfig", L"InputFilter0", 0, 10000},
    {L"RILOHIDRWConfig", L"InputFilter1", 0, 10000},
    {L"RILOHIDRWConfig", L"InputFilter2", 0, 10000},
    {L"RILOHIDRWConfig", L"Input3UpThreshold", 0, 4096},
    {L"RILOHIDRWConfig", L"Input3DownThreshold", 0, 4096},
};

// Pairs of values whose dialog refuses the first above the second: the
// signal boxes' input 3 switches off at the down threshold, so it cannot lie
// above the one that switches it on.
struct AllowedOrder {
    const wchar_t* configClass;
    const wchar_t* lower;
    const wchar_t* upper;
};

constexpr AllowedOrder kOrdered[] = {
    {L"NerioRWConfig", L"Input3DownThreshold", L"Input3UpThreshold"},
    {L"RILOHIDRWConfig", L"Input3DownThreshold", L"Input3UpThreshold"},
};

// Whole numbers as whole numbers, the rest in the shortest decimal text that
// reads back the same.
std::string number(double value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    return std::string(text, end);
}

// A number the user gave: integers as they are; a value held as text or
// bytes is the module's to refuse.
std::optional<double> givenNumber(const CKeyNode& node, const wchar_t* key) {
    double value = 0;
    if (node.GetValue(key, &value)) return value;
    long whole = 0;
    // An integer too large to be exact as a double is out of every range.
    if (node.GetValue(key, &whole)) return static_cast<double>(whole);
    return std::nullopt;
}

std::string path(const std::string& where, const CKeyNode& node) {
    // A name from the user's file: escaped and bounded before any message shows it.
    const std::string name = printable(std::wstring_view(node.GetName()));
    return where.empty() ? name : where + "/" + name;
}

// The keys that hold values: what a user sets (the records below them are
// named by the module and rarely mistyped).
std::string keyList(const CKeyNode& own) {
    std::string keys;
    for (int i = 0; i < own.GetChildCount(); ++i)
        if (own.GetChild(i)->HasValue()) keys += (keys.empty() ? "" : ", ") + printable(std::wstring_view(own.GetChild(i)->GetName()));
    return keys;
}

void unknownKeys(const CKeyNode& given, const CKeyNode& own, const std::string& where, std::vector<std::string>& out) {
    for (int i = 0; i < given.GetChildCount(); ++i) {
        const CKeyNode& key = *given.GetChild(i);
        const CKeyNode* known = own.FindChild(key.GetName());
        if (!known) {
            out.push_back(path(where, key) + " is not a key the module knows (" +
                          (where.empty() ? "its keys" : "keys of " + where) + ": " + keyList(own) + ")");
            continue;
        }
        unknownKeys(key, *known, path(where, key), out);
    }
}

// The name without its trailing digits, and whether there were any.
std::wstring stemOf(const std::wstring& name, bool& numbered) {
    std::size_t end = name.size();
    while (end > 0 && name[end - 1] >= L'0' && name[end - 1] <= L'9') --end;
    numbered = end < name.size();
    return name.substr(0, end);
}

// The module's first entry of the list `key` would be an entry of: its
// first child of the same name but for the number ("Row0" for "Row3").
const CKeyNode* firstEntryLike(const CKeyNode& key, const CKeyNode& own) {
    bool numbered = false;
    const std::wstring stem = stemOf(key.GetName(), numbered);
    if (!numbered) return nullptr;
    for (int i = 0; i < own.GetChildCount(); ++i) {
        bool ownNumbered = false;
        if (stemOf(own.GetChild(i)->GetName(), ownNumbered) == stem && ownNumbered) return own.GetChild(i);
    }
    return nullptr;
}

// An entry a user adds to a list the module keeps empty: any key of a list
// without children, or beside the count alone ("Count", "DB_FCTableCnt").
bool isEntryOfEmptyList(const CKeyNode& own) {
    if (own.GetChildCount() == 0) return !own.HasValue();
    for (int i = 0; i < own.GetChildCount(); ++i) {
        const std::wstring name = own.GetChild(i)->GetName();
        for (const std::wstring end : {L"Count", L"Cnt"})
            if (name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) return true;
    }
    return false;
}

// Counts the value keys of `given` the module keeps and those it does not,
// and lists the latter by their paths. An entry a user adds to a list is
// judged against the module's first entry of that list; the entries of a
// list the module keeps empty cannot be judged.
void unknownMethodKeys(const CKeyNode& given, const CKeyNode& own, const std::string& where,
                       std::vector<std::string>& out, int& known, int& unknown) {
    for (int i = 0; i < given.GetChildCount(); ++i) {
        const CKeyNode& key = *given.GetChild(i);
        if (key.GetName() == std::wstring(L"ClassName")) continue;
        const CKeyNode* mine = own.FindChild(key.GetName());
        if (!mine) mine = firstEntryLike(key, own);
        if (!mine) {
            if (isEntryOfEmptyList(own)) continue;
            ++unknown;
            out.push_back(path(where, key));
            continue;
        }
        if (key.HasValue()) ++known;
        unknownMethodKeys(key, *mine, path(where, key), out, known, unknown);
    }
}

}  // namespace

bool isConfigurationTree(const CKeyNode& tree) {
    auto configurationName = [](const std::wstring& name) {
        for (const std::wstring end : {L"RWConfig", L"ROConfig"})
            if (name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) return true;
        return false;
    };
    std::wstring className;
    if (configurationName(tree.GetName())) return true;
    if (tree.GetValue(L"ClassName", &className) && configurationName(className)) return true;
    return tree.FindChild(L"RWConfig") != nullptr || tree.FindChild(L"ROConfig") != nullptr;
}

MethodKeyCheck checkMethodKeys(const CKeyNode& given, const CKeyNode& own, const std::string& where,
                               const std::string& model, const std::string& moduleTitle) {
    MethodKeyCheck check;
    std::vector<std::string> paths;
    int known = 0, unknown = 0;
    unknownMethodKeys(given, own, where, paths, known, unknown);
    if (unknown > known) {
        check.refusal = "this is not a method of " + model + " (the module knows " + std::to_string(known) +
                        " of its " + std::to_string(known + unknown) + " keys)";
        return check;
    }
    for (const std::string& key : paths)
        check.ignored.push_back(key + " is not a key of the " + moduleTitle + " method; ignored");
    return check;
}

std::vector<std::string> configurationRefusals(const CKeyNode& given, const CKeyNode& own) {
    std::vector<std::string> refusals;
    unknownKeys(given, own, "", refusals);
    std::wstring configClass;
    if (!own.GetValue(L"ClassName", &configClass)) return refusals;
    for (const AllowedRange& range : kAllowed) {
        if (configClass != range.configClass) continue;
        const std::optional<double> value = givenNumber(given, range.key);
        if (!value || (*value >= range.low && *value <= range.high)) continue;
        refusals.push_back(narrow(range.key) + " is " + number(*value) + "; the setup dialog allows " +
                           number(range.low) + (range.high == range.low + 1 ? " or " : " to ") + number(range.high));
    }
    for (const AllowedOrder& order : kOrdered) {
        if (configClass != order.configClass) continue;
        // A value the user left out is the module's own.
        const std::optional<double> givenLower = givenNumber(given, order.lower);
        const std::optional<double> givenUpper = givenNumber(given, order.upper);
        if (!givenLower && !givenUpper) continue;
        const std::optional<double> lower = givenLower ? givenLower : givenNumber(own, order.lower);
        const std::optional<double> upper = givenUpper ? givenUpper : givenNumber(own, order.upper);
        if (!lower || !upper || *lower <= *upper) continue;
        refusals.push_back(narrow(order.lower) + " is " + number(*lower) + ", above " + narrow(order.upper) + " (" +
                           number(*upper) + "); the setup dialog allows it up to " + narrow(order.upper));
    }
    return refusals;
}

}  // namespace kvo::station
