/*
 * Leaves the stored data to CSubDeviceROConfig and adds the class check to copying and comparing,
 * so that records of different channel kinds are reported when mixed.
 */
#include "Tavra_MathDetectorROConfig.h"

#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"Tavra_MathDetector\\CTavra_MathDetectorROConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CTavra_MathDetectorROConfig *>(&a)";
}  // namespace

CTavra_MathDetectorROConfig::~CTavra_MathDetectorROConfig() = default;

bool CTavra_MathDetectorROConfig::Load(CKeyNode* node) { return CSubDeviceROConfig::Load(node); }

bool CTavra_MathDetectorROConfig::Save(CKeyNode* node) {
    // A null node is answered with false before the base class sees it.
    if (!node) return false;
    return CSubDeviceROConfig::Save(node);
}

// The base values are already taken over when an operand of another class is reported.
CDataClass& CTavra_MathDetectorROConfig::operator=(const CDataClass& a) {
    CSubDeviceROConfig::operator=(a);
    if (!dynamic_cast<const CTavra_MathDetectorROConfig*>(&a)) KvoAssertFailed(kSource, 30, kCast);
    return *this;
}

bool CTavra_MathDetectorROConfig::operator==(const CDataClass& a) const {
    if (!CSubDeviceROConfig::operator==(a)) return false;
    // Equal base parts are not enough: an operand of another class is reported and counts as
    // different.
    if (!dynamic_cast<const CTavra_MathDetectorROConfig*>(&a)) {
        KvoAssertFailed(kSource, 45, kCast);
        return false;
    }
    return true;
}
