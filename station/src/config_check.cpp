#include "kvo/station/config_check.h"

#include "KeyNode.h"
#include "kvo/station/text.h"

namespace kvo::station {

namespace {

// What the modules' setup dialogs let a user choose for the whole numbers
// of their user configurations, by the configuration's class name: counts
// of channels in use, the connection kind and the on/off flags.
struct AllowedRange {
    const wchar_t* configClass;
    const wchar_t* key;
    long low;
    long high;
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
};

std::string path(const std::string& where, const CKeyNode& node) {
    return where.empty() ? narrow(node.GetName()) : where + "/" + narrow(node.GetName());
}

// The keys that hold values: what a user sets (the records below them are
// named by the module and rarely mistyped).
std::string keyList(const CKeyNode& own) {
    std::string keys;
    for (int i = 0; i < own.GetChildCount(); ++i)
        if (own.GetChild(i)->HasValue()) keys += (keys.empty() ? "" : ", ") + narrow(own.GetChild(i)->GetName());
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

}  // namespace

std::vector<std::string> configurationRefusals(const CKeyNode& given, const CKeyNode& own) {
    std::vector<std::string> refusals;
    unknownKeys(given, own, "", refusals);
    std::wstring configClass;
    if (!own.GetValue(L"ClassName", &configClass)) return refusals;
    for (const AllowedRange& range : kAllowed) {
        if (configClass != range.configClass) continue;
        long value = 0;
        if (!given.GetValue(range.key, &value)) continue;
        if (value >= range.low && value <= range.high) continue;
        refusals.push_back(narrow(range.key) + " is " + std::to_string(value) + "; the setup dialog allows " +
                           std::to_string(range.low) + (range.high == range.low + 1 ? " or " : " to ") +
                           std::to_string(range.high));
    }
    return refusals;
}

}  // namespace kvo::station
