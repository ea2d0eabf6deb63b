/*
 * Keeps a channel's five identity texts through one table of keys and member pointers, which the
 * default, load, save, copy and compare methods each walk. Load, save, copy and comparison let the
 * runtime's base class do its part first and stop if it fails or differs; SetDefault touches the
 * texts alone. A text added to the class but not to the table would be left out of all five.
 */
#include "Gantu_LCROConfig.h"

#include <iterator>

#include "ConfigKeys.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"

namespace {

constexpr LPCTSTR kSource = L"Gantu_LC\\CGantu_LCROConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CGantu_LCROConfig *>(& a)";

// The five texts with their keys: one table for defaults, load, save, copy
// and comparison.
struct TextField {
    LPCTSTR key;
    CString CGantu_LCROConfig::*text;
};
// The keys are the names under which the texts are stored, so renaming one makes Load miss it in
// configurations already saved.
constexpr TextField kTexts[] = {
    {L"m_strModel", &CGantu_LCROConfig::m_strModel},
    {L"m_strSerialNumber", &CGantu_LCROConfig::m_strSerialNumber},
    {L"m_strFirmware", &CGantu_LCROConfig::m_strFirmware},
    {L"m_strFwDate", &CGantu_LCROConfig::m_strFwDate},
    {L"m_strASpec", &CGantu_LCROConfig::m_strASpec},
};

}  // namespace

CString CGantu_LCROConfig::GetKeyName(int index) const { return SubDeviceRecordKeyName(*this, index); }

void CGantu_LCROConfig::SetDefault() {
    for (const TextField& f : kTexts) (this->*f.text).Empty();
}

bool CGantu_LCROConfig::Load(CKeyNode* node) {
    if (!CSubDeviceROConfig::Load(node)) return false;
    bool ok = true;
    // GetValue stands before `&& ok`, so one missing key does not keep the later texts from being
    // read.
    for (const TextField& f : kTexts) ok = node->GetValue(f.key, this->*f.text) && ok;
    return ok;
}

bool CGantu_LCROConfig::Save(CKeyNode* node) {
    if (!node || !CSubDeviceROConfig::Save(node)) return false;
    for (const TextField& f : kTexts) node->SetValue(f.key, this->*f.text, 0);
    return true;
}

CDataClass& CGantu_LCROConfig::operator=(const CDataClass& a) {
    auto* other = dynamic_cast<const CGantu_LCROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    if (other == this) return *this;
    // The qualified call copies the runtime's part; unqualified, it would call this operator
    // again.
    CSubDeviceROConfig::operator=(a);
    for (const TextField& f : kTexts) this->*f.text = other->*f.text;
    return *this;
}

bool CGantu_LCROConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CGantu_LCROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    if (!CSubDeviceROConfig::operator==(a)) return false;
    for (const TextField& f : kTexts)
        if (!ConfigTextsEqual(this->*f.text, other->*f.text)) return false;
    return true;
}
