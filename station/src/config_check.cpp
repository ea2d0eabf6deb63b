#include "kvo/station/config_check.h"

#include <algorithm>
#include <charconv>
#include <cwctype>
#include <optional>
#include <tuple>

#include "KeyNode.h"
#include "Units.h"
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

// The key that counts a list's entries ("RowCount", "Count",
// "DB_FCTableCnt") in the module's node of the list; none for another node.
const CKeyNode* countKeyOf(const CKeyNode& own) {
    for (int i = 0; i < own.GetChildCount(); ++i) {
        const CKeyNode& key = *own.GetChild(i);
        const std::wstring name = key.GetName();
        if (!key.HasValue()) continue;
        for (const std::wstring end : {L"Count", L"Cnt"})
            if (name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0)
                return &key;
    }
    return nullptr;
}

// The number an entry's name ends in ("Row12": 12); -1 for none.
long entryNumber(const std::wstring& name) {
    bool numbered = false;
    const std::size_t digits = name.size() - stemOf(name, numbered).size();
    if (!numbered || digits > 9) return -1;
    return std::stol(name.substr(name.size() - digits));
}

// An entry of a list, whose absence the list's length says: a numbered
// record ("Row3", "MethodTabStep7"), or a numbered value of a counted list.
bool isListEntry(const CKeyNode& key, bool counted) {
    return entryNumber(key.GetName()) >= 0 && (!key.HasValue() || counted);
}

bool contains(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

// The unit a method keeps a value in, where the key's name says which:
// pressures in the unit of the method's "PressureUnits" (the file's where
// it holds one), flows in ml/min, as every method keeps them; none known
// for the rest.
std::string unitOf(const CKeyNode& key, const CKeyNode* given, const CKeyNode& own) {
    if (key.GetKind() != CKeyNode::Kind::Real) return {};
    const std::wstring name = key.GetName();
    if (contains(name, L"Pressure") || contains(name, L"PLimit")) {
        long unit = 0;
        if (!(given && given->GetValue(L"PressureUnits", &unit)) && !own.GetValue(L"PressureUnits", &unit)) return {};
        return narrow(PressureUnitText(unit).GetString());
    }
    if (contains(name, L"Flow")) return narrow(FlowUnitText(CFlow::fu_mlmin).GetString());
    return {};
}

// A value as a message shows it: numbers as written, text quoted.
std::string valueText(const CKeyNode& key) {
    std::int64_t whole = 0;
    double real = 0.0;
    bool flag = false;
    switch (key.GetKind()) {
    case CKeyNode::Kind::Integer: return key.GetIntegerValue(whole) ? std::to_string(whole) : std::string("?");
    case CKeyNode::Kind::Real: return key.GetRealValue(real) ? number(real) : std::string("?");
    case CKeyNode::Kind::Bool: return key.GetBoolValue(flag) && flag ? "true" : "false";
    case CKeyNode::Kind::Text: return "\"" + printable(std::wstring_view(*key.GetTextValue())) + "\"";
    case CKeyNode::Kind::Bytes: return std::to_string(key.GetBytesValue()->size()) + " bytes";
    case CKeyNode::Kind::None: break;
    }
    return "keys of its own";
}

// What a key of the user's file holds: "the text "5,0"", "the integer 5".
std::string heldText(const CKeyNode& key) {
    switch (key.GetKind()) {
    case CKeyNode::Kind::Integer: return "the integer " + valueText(key);
    case CKeyNode::Kind::Real: return "the number " + valueText(key);
    case CKeyNode::Kind::Bool: return "the truth value " + valueText(key);
    case CKeyNode::Kind::Text: return "the text " + valueText(key);
    case CKeyNode::Kind::Bytes:
    case CKeyNode::Kind::None: break;
    }
    return valueText(key);
}

// Letters to change, add or drop to make one name the other, whatever their case.
std::size_t editDistance(const std::wstring& a, const std::wstring& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const bool same = std::towlower(a[i - 1]) == std::towlower(b[j - 1]);
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The method of the user's file against the module's own, both ways.
struct MethodWalk {
    const std::string& title;  // the module's, as "the Gantu method"
    std::vector<std::string> refused, told;
    int known = 0, unknown = 0;

    std::string notOurs(const std::string& key) const { return key + " is not a key of the " + title + " method"; }

    // A key the file lacks takes the module's value: said with that value,
    // each value key of a record the file lacks as a whole too.
    void tellMissing(const CKeyNode& mine, const CKeyNode* given, const CKeyNode& own, const std::string& where) {
        const std::string key = path(where, mine);
        if (!mine.HasValue()) {
            const bool counted = countKeyOf(mine) != nullptr;
            for (int i = 0; i < mine.GetChildCount(); ++i) {
                const CKeyNode& inner = *mine.GetChild(i);
                if (inner.GetName() != std::wstring(L"ClassName") && !isListEntry(inner, counted))
                    tellMissing(inner, nullptr, mine, key);
            }
            return;
        }
        const std::string unit = unitOf(mine, given, own);
        told.push_back(key + " is not in the method; the module's " +
                       (mine.GetKind() == CKeyNode::Kind::Bytes ? std::string("own value")
                                                                : valueText(mine) + (unit.empty() ? "" : " " + unit)) +
                       " is used");
    }

    // `inEntry`: `given` is an entry a user added to a list, judged against
    // the module's first entry, whose values are no defaults of its own (the
    // module's check judges an entry that lacks one).
    void compare(const CKeyNode& given, const CKeyNode& own, const std::string& where, bool inEntry) {
        const CKeyNode* count = countKeyOf(own);
        long length = -1;
        if (count && !given.GetValue(count->GetName(), &length)) length = -1;
        std::vector<const CKeyNode*> strangers, missing;
        for (int i = 0; i < given.GetChildCount(); ++i) {
            const CKeyNode& key = *given.GetChild(i);
            if (key.GetName() == std::wstring(L"ClassName")) continue;
            const long entry = entryNumber(key.GetName());
            if (count && entry >= 0 && length >= 0 && entry >= length) {
                // The module reads as many entries as the count says.
                told.push_back(path(where, key) + " lies beyond " + path("", *count) + " " + std::to_string(length) +
                               "; ignored");
                continue;
            }
            const CKeyNode* mine = own.FindChild(key.GetName());
            const bool judgedAsFirst = !mine && (mine = firstEntryLike(key, own)) != nullptr;
            if (!mine) {
                // Entries of a list the module keeps empty cannot be judged.
                if ((count && entry >= 0) || (own.GetChildCount() == 0 && !own.HasValue())) continue;
                ++unknown;
                strangers.push_back(&key);
                continue;
            }
            if (key.HasValue()) ++known;
            const bool sameKind = mine->HasValue() ? valueReadableAs(key.GetKind(), mine->GetKind())
                                                   : !key.HasValue();
            if (!sameKind) {
                refused.push_back(path(where, key) + " holds " + heldText(key) + " where the " + title +
                                  " method wants " +
                                  (mine->HasValue() ? valueKindText(mine->GetKind()) : "keys of its own"));
                continue;
            }
            compare(key, *mine, path(where, key), inEntry || judgedAsFirst);
        }
        for (int i = 0; i < own.GetChildCount(); ++i) {
            const CKeyNode& mine = *own.GetChild(i);
            if (mine.GetName() != std::wstring(L"ClassName") && !given.FindChild(mine.GetName()) &&
                !isListEntry(mine, count != nullptr))
                missing.push_back(&mine);
        }
        if (!strangers.empty() && !missing.empty()) {
            refuseLikelyMisspellings(strangers, missing, where);
            return;
        }
        for (const CKeyNode* key : strangers) told.push_back(notOurs(path(where, *key)) + "; ignored");
        if (!inEntry)
            for (const CKeyNode* mine : missing) tellMissing(*mine, &given, own, where);
    }

    // A node that lacks keys of the module's and holds keys the module does
    // not know was mistyped: each unknown key is named with the missing key
    // nearest to it, the closest pairs first.
    void refuseLikelyMisspellings(const std::vector<const CKeyNode*>& strangers,
                                  const std::vector<const CKeyNode*>& missing, const std::string& where) {
        std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> pairs;
        for (std::size_t s = 0; s < strangers.size(); ++s)
            for (std::size_t m = 0; m < missing.size(); ++m)
                pairs.emplace_back(editDistance(strangers[s]->GetName(), missing[m]->GetName()), s, m);
        std::stable_sort(pairs.begin(), pairs.end());
        std::vector<const CKeyNode*> meant(strangers.size(), nullptr);
        std::vector<bool> taken(missing.size(), false);
        for (const auto& [distance, s, m] : pairs) {
            if (meant[s] || taken[m]) continue;
            meant[s] = missing[m];
            taken[m] = true;
        }
        for (std::size_t s = 0; s < strangers.size(); ++s)
            refused.push_back(notOurs(path(where, *strangers[s])) +
                              (meant[s] ? ": is it " + path(where, *meant[s]) + "?" : std::string()));
    }
};

}  // namespace

const char* valueKindText(CKeyNode::Kind kind) {
    switch (kind) {
    case CKeyNode::Kind::None: return "no value";
    case CKeyNode::Kind::Integer: return "an integer";
    case CKeyNode::Kind::Real: return "a number";
    case CKeyNode::Kind::Bool: return "a truth value";
    case CKeyNode::Kind::Text: return "text";
    case CKeyNode::Kind::Bytes: return "bytes";
    }
    return "?";
}

// Kinds a module's reads convert between without loss (see CKeyNode).
bool valueReadableAs(CKeyNode::Kind have, CKeyNode::Kind want) {
    using K = CKeyNode::Kind;
    if (have == want) return true;
    if (want == K::Real) return have == K::Integer || have == K::Bool;
    if (want == K::Integer) return have == K::Bool || have == K::Real;
    if (want == K::Bool) return have == K::Integer || have == K::Real;
    return false;
}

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
    MethodWalk walk{moduleTitle, {}, {}};
    walk.compare(given, own, where, false);
    MethodKeyCheck check;
    if (walk.unknown > walk.known) {
        check.refusal = "this is not a method of " + model + " (the module knows " + std::to_string(walk.known) +
                        " of its " + std::to_string(walk.known + walk.unknown) + " keys)";
        return check;
    }
    check.refused = std::move(walk.refused);
    check.told = std::move(walk.told);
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
