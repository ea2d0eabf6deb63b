#include "Tavra_MathDetectorRWConfig.h"

#include "SubDeviceRWConfigEqual.h"
#include "TavraTexts.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"Tavra_MathDetector\\CTavra_MathDetectorRWConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CTavra_MathDetectorRWConfig *>(&a)";
constexpr LPCTSTR kUnits = L"Units";
}  // namespace

CTavra_MathDetectorRWConfig::CTavra_MathDetectorRWConfig() { CTavra_MathDetectorRWConfig::SetDefault(); }

CTavra_MathDetectorRWConfig::~CTavra_MathDetectorRWConfig() = default;

void CTavra_MathDetectorRWConfig::SetDefault() {
    // The index says which channel the record belongs to; defaults keep it.
    const long index = m_nIndex;
    CSubDeviceRWConfig::SetDefault();
    m_nIndex = index;
    m_TavraUnits.SetDefault();
}

void CTavra_MathDetectorRWConfig::SetDefault(int index) {
    m_nIndex = index;
    SetDefault();
}

bool CTavra_MathDetectorRWConfig::Load(CKeyNode* node) {
    if (!CSubDeviceRWConfig::Load(node)) return false;
    return m_TavraUnits.LoadChild(kUnits, node);
}

bool CTavra_MathDetectorRWConfig::Save(CKeyNode* node) {
    if (!CSubDeviceRWConfig::Save(node)) return false;
    return m_TavraUnits.SaveChild(kUnits, node);
}

CString CTavra_MathDetectorRWConfig::GetTypeText() const {
    // "Math" of the module before the runtime's detector kind.
    CString kind;
    kind.LoadString(IDS_SDK_DETECTOR_KIND);
    const CString math = LoadModuleString(IDS_TAVRA_MATH);
    if (math.IsEmpty()) return kind;
    return math + L" " + kind;
}

CDataClass& CTavra_MathDetectorRWConfig::operator=(const CDataClass& a) {
    CSubDeviceRWConfig::operator=(a);
    auto* other = dynamic_cast<const CTavra_MathDetectorRWConfig*>(&a);
    if (!other)
        KvoAssertFailed(kSource, __LINE__, kCast);
    else
        m_TavraUnits = other->m_TavraUnits;
    return *this;
}

bool CTavra_MathDetectorRWConfig::operator==(const CDataClass& a) const {
    auto* base = dynamic_cast<const CSubDeviceRWConfig*>(&a);
    if (!base || !SubDeviceRWConfigEqual(*this, *base)) return false;
    auto* other = dynamic_cast<const CTavra_MathDetectorRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    return m_TavraUnits == other->m_TavraUnits;
}
