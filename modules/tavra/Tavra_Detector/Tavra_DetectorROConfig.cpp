/*
 * Carries out loading, saving, copying and comparing through CSubDeviceROConfig and adds no data
 * here. Copy and compare also check that the other operand is of this class.
 */
#include "Tavra_DetectorROConfig.h"

#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"Tavra_Detector\\CTavra_DetectorROConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CTavra_DetectorROConfig *>(&a)";
}  // namespace

CTavra_DetectorROConfig::~CTavra_DetectorROConfig() = default;

bool CTavra_DetectorROConfig::Load(CKeyNode* node) { return CSubDeviceROConfig::Load(node); }

bool CTavra_DetectorROConfig::Save(CKeyNode* node) {
    if (!node) return false;
    return CSubDeviceROConfig::Save(node);
}

// The base part is copied before the class check, so an operand of another class is reported only
// after that copy.
CDataClass& CTavra_DetectorROConfig::operator=(const CDataClass& a) {
    CSubDeviceROConfig::operator=(a);
    if (!dynamic_cast<const CTavra_DetectorROConfig*>(&a)) KvoAssertFailed(kSource, 33, kCast);
    return *this;
}

// The assertion is reached only when the base parts are already equal; an operand of another class
// then still compares unequal.
bool CTavra_DetectorROConfig::operator==(const CDataClass& a) const {
    if (!CSubDeviceROConfig::operator==(a)) return false;
    if (!dynamic_cast<const CTavra_DetectorROConfig*>(&a)) {
        KvoAssertFailed(kSource, 48, kCast);
        return false;
    }
    return true;
}
