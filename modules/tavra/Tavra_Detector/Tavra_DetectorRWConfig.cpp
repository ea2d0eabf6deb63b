#include "Tavra_DetectorRWConfig.h"

#include "SubDeviceRWConfigEqual.h"
#include "TavraTexts.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"Tavra_Detector\\CTavra_DetectorRWConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CTavra_DetectorRWConfig *>(&a)";
constexpr LPCTSTR kUnits = L"Units";
}  // namespace

CTavra_DetectorRWConfig::CTavra_DetectorRWConfig() { CTavra_DetectorRWConfig::SetDefault(); }

CTavra_DetectorRWConfig::~CTavra_DetectorRWConfig() = default;

void CTavra_DetectorRWConfig::SetDefault() {
    // The index says which channel the record belongs to; defaults keep it.
    const long index = m_nIndex;
    CSubDeviceRWConfig::SetDefault();
    m_nIndex = index;
    m_TavraUnits.SetDefault();
    m_strName.Format(L"%s %c", GetTypeText().GetString(), static_cast<wchar_t>(L'A' + index));
}

void CTavra_DetectorRWConfig::SetDefault(int index) {
    m_nIndex = index;
    SetDefault();
}

bool CTavra_DetectorRWConfig::Load(CKeyNode* node) {
    if (!CSubDeviceRWConfig::Load(node)) return false;
    return m_TavraUnits.LoadChild(kUnits, node);
}

bool CTavra_DetectorRWConfig::Save(CKeyNode* node) {
    if (!CSubDeviceRWConfig::Save(node)) return false;
    return m_TavraUnits.SaveChild(kUnits, node);
}

CString CTavra_DetectorRWConfig::GetTypeText() const {
    // The detector kind's name is the runtime's text.
    CString text;
    text.LoadString(IDS_SDK_DETECTOR_KIND);
    return text;
}

CDataClass& CTavra_DetectorRWConfig::operator=(const CDataClass& a) {
    CSubDeviceRWConfig::operator=(a);
    auto* other = dynamic_cast<const CTavra_DetectorRWConfig*>(&a);
    if (!other)
        KvoAssertFailed(kSource, 61, kCast);
    else
        m_TavraUnits = other->m_TavraUnits;
    return *this;
}

bool CTavra_DetectorRWConfig::operator==(const CDataClass& a) const {
    auto* base = dynamic_cast<const CSubDeviceRWConfig*>(&a);
    if (!base || !SubDeviceRWConfigEqual(*this, *base)) return false;
    auto* other = dynamic_cast<const CTavra_DetectorRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, 78, kCast);
        return false;
    }
    return m_TavraUnits == other->m_TavraUnits;
}
