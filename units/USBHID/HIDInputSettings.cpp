/*
 * Moves the input names, filter times and thresholds between the object and a configuration node,
 * and compares two such sets. Loading and saving build their keys from the same helpers and
 * constants, so a value is read back from the key it was written under.
 */
#include "HIDInputSettings.h"

#include "ConfigKeys.h"
#include "EqualWithin.h"
#include "KeyNode.h"

namespace {
constexpr LPCTSTR kUpThreshold = L"Input3UpThreshold";
constexpr LPCTSTR kDownThreshold = L"Input3DownThreshold";
constexpr double kTolerance = 1e-6;

CString NameKey(int i) { return NumberedConfigKey(L"DigitalInput%i", i); }
CString FilterKey(int i) {
    CString key;
    key.Format(L"%s%d", L"InputFilter", i);
    return key;
}
}  // namespace

void CHIDInputSettings::SetDefaultInputTimes() {
    for (double& filter : m_dInputFilter) filter = kDefaultFilterTime;
    m_dInput3UpThreshold = kDefaultUpThreshold;
    m_dInput3DownThreshold = kDefaultDownThreshold;
}

bool CHIDInputSettings::LoadInputSettings(CKeyNode* node) {
    // Without a node the fields keep their values and the load counts as failed.
    if (!node) return false;
    bool ok = true;
    // GetValue stands left of && so that it runs even after an earlier key has failed; the other
    // order would skip the remaining keys.
    for (int i = 0; i < kInputs; ++i) ok = node->GetValue(NameKey(i), m_strDigitalInput[i]) && ok;
    ok = node->GetValue(kUpThreshold, m_dInput3UpThreshold) && ok;
    ok = node->GetValue(kDownThreshold, m_dInput3DownThreshold) && ok;
    for (int i = 0; i < kInputs; ++i) ok = node->GetValue(FilterKey(i), m_dInputFilter[i]) && ok;
    return ok;
}

void CHIDInputSettings::SaveInputSettings(CKeyNode* node) const {
    if (!node) return;
    for (int i = 0; i < kInputs; ++i) node->SetValue(NameKey(i), m_strDigitalInput[i]);
    node->SetValue(kUpThreshold, m_dInput3UpThreshold);
    node->SetValue(kDownThreshold, m_dInput3DownThreshold);
    for (int i = 0; i < kInputs; ++i) node->SetValue(FilterKey(i), m_dInputFilter[i]);
}

bool CHIDInputSettings::InputSettingsEqual(const CHIDInputSettings& other) const {
    for (int i = 0; i < kInputs; ++i) {
        if (!ConfigTextsEqual(m_strDigitalInput[i], other.m_strDigitalInput[i])) return false;
        // A time of 40.0 matches 40.0000005 but not 40.001.
        if (!IsEqualWithin(m_dInputFilter[i], other.m_dInputFilter[i], kTolerance)) return false;
    }
    return IsEqualWithin(m_dInput3UpThreshold, other.m_dInput3UpThreshold, kTolerance) &&
           IsEqualWithin(m_dInput3DownThreshold, other.m_dInput3DownThreshold, kTolerance);
}
