/*
 * Keeps the user's settings of a PDA channel by passing load, save, copy and compare to the
 * runtime's subdevice part. It adds a default name, taken from the PDA kind's text, and a check of
 * the other object's kind.
 */
#include "Tavra_PDADetectorRWConfig.h"

#include "SubDeviceRWConfigEqual.h"
#include "TavraTexts.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"Tavra_PDADetector\\CTavra_PDADetectorRWConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CTavra_PDADetectorRWConfig *>(&a)";
}  // namespace

// Virtual calls in a constructor do not reach a derived class, and the qualified name makes that
// plain.
CTavra_PDADetectorRWConfig::CTavra_PDADetectorRWConfig() { CTavra_PDADetectorRWConfig::SetDefault(); }

CTavra_PDADetectorRWConfig::~CTavra_PDADetectorRWConfig() = default;

void CTavra_PDADetectorRWConfig::SetDefault() {
    // The base goes first, so that its defaults cannot overwrite the name set next.
    CSubDeviceRWConfig::SetDefault();
    m_strName = GetTypeText();
}

bool CTavra_PDADetectorRWConfig::Load(CKeyNode* node) { return CSubDeviceRWConfig::Load(node); }

bool CTavra_PDADetectorRWConfig::Save(CKeyNode* node) { return CSubDeviceRWConfig::Save(node); }

CString CTavra_PDADetectorRWConfig::GetTypeText() const {
    // The PDA detector kind's name is the runtime's text.
    CString text;
    text.LoadString(IDS_SDK_PDA_KIND);
    return text;
}

CDataClass& CTavra_PDADetectorRWConfig::operator=(const CDataClass& a) {
    CSubDeviceRWConfig::operator=(a);
    if (!dynamic_cast<const CTavra_PDADetectorRWConfig*>(&a)) KvoAssertFailed(kSource, __LINE__, kCast);
    return *this;
}

bool CTavra_PDADetectorRWConfig::operator==(const CDataClass& a) const {
    auto* base = dynamic_cast<const CSubDeviceRWConfig*>(&a);
    // Another type of object or differing settings are simply unequal; the assertion below is kept
    // for equal settings in a record of another kind.
    if (!base || !SubDeviceRWConfigEqual(*this, *base)) return false;
    if (!dynamic_cast<const CTavra_PDADetectorRWConfig*>(&a)) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    return true;
}
