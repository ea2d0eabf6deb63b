// Information texts and the stored configuration in a method's key tree.
#include "InfoTexts.h"

#include <string>

#include "CtrlApp.h"

namespace {
const wchar_t kInfoTexts[] = L"InfoTexts";
const wchar_t kTextMap[] = L"TextMap";
const wchar_t kStoredConfig[] = L"StoredConfig";
const wchar_t kIndex[] = L"SubDeviceIndex";
const wchar_t kFlag[] = L"SubDeviceFlag";
const wchar_t kRW[] = L"RWConfig";
const wchar_t kRO[] = L"ROConfig";

// A fresh child: what an earlier save left there must not survive.
CKeyNode* replaceChild(CKeyNode* tree, LPCTSTR name) {
    tree->RemoveChild(name);
    return tree->AddChild(name);
}

// A null config means the caller does not want this part and counts as success; a wanted part
// whose node is absent fails.
bool loadChild(CKeyNode* stored, LPCTSTR name, CDataClass* config) {
    if (!config) return true;
    CKeyNode* node = stored->FindChild(name);
    return node && config->Load(node);
}
}  // namespace

bool ReadInfoTexts(CKeyNode* tree, CInfoTextMap& map) {
    CKeyNode* texts = tree ? tree->FindChild(kInfoTexts) : nullptr;
    if (!texts || !texts->FindChild(kTextMap)) return false;
    // Cleared only once both nodes are known to exist, so a false return leaves the caller's map
    // as it was.
    map.RemoveAll();
    ReadTextMap(texts, map);
    return true;
}

bool WriteInfoTexts(CKeyNode* tree, const CInfoTextMap& map, int flags) {
    if (!tree) return false;
    CKeyNode* texts = replaceChild(tree, kInfoTexts)->AddChild(kTextMap);
    for (const auto& [id, text] : map) {
        // With the flag set, an id whose text is empty gets no value at all; without it the empty
        // text is stored.
        if ((flags & KVO_INFOTEXTS_SKIP_EMPTY) && text.IsEmpty()) continue;
        // The id in decimal is the value's name: 12 is stored under "12".
        texts->SetValue(std::to_wstring(id).c_str(), text);
    }
    return true;
}

bool ReadStoredConfig(CKeyNode* tree, int& subDeviceIndex, bool& subDeviceFlag, CRWConfig* rw, CROConfig* ro) {
    CKeyNode* stored = tree ? tree->FindChild(kStoredConfig) : nullptr;
    if (!stored) return false;
    long index = subDeviceIndex;
    // Index and flag do not affect the result; without a stored index the caller's stays.
    if (stored->GetValue(kIndex, index)) subDeviceIndex = static_cast<int>(index);
    stored->GetValue(kFlag, subDeviceFlag);
    // Both are loaded before the results are combined, so a failed rw does not keep ro from being
    // read.
    const bool rwRead = loadChild(stored, kRW, rw);
    const bool roRead = loadChild(stored, kRO, ro);
    return rwRead && roRead;
}

bool WriteStoredConfig(CKeyNode* tree, int subDeviceIndex, bool subDeviceFlag, CRWConfig* rw, CROConfig* ro) {
    if (!tree) return false;
    CKeyNode* stored = replaceChild(tree, kStoredConfig);
    stored->SetValue(kIndex, static_cast<long>(subDeviceIndex));
    stored->SetValue(kFlag, subDeviceFlag);
    bool saved = true;
    // Save stands left of && so that ro is still written after rw failed.
    if (rw) saved = rw->Save(stored->AddChild(kRW)) && saved;
    if (ro) saved = ro->Save(stored->AddChild(kRO)) && saved;
    return saved;
}
