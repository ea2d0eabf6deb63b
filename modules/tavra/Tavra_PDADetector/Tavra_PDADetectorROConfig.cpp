/*
 * Loads, saves, assigns and compares a PDA channel's instrument record through the runtime's base
 * class, and adds a check that the other object is of the same kind.
 */
#include "Tavra_PDADetectorROConfig.h"

#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"Tavra_PDADetector\\CTavra_PDADetectorROConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CTavra_PDADetectorROConfig *>(&a)";
}  // namespace

CTavra_PDADetectorROConfig::~CTavra_PDADetectorROConfig() = default;

bool CTavra_PDADetectorROConfig::Load(CKeyNode* node) { return CSubDeviceROConfig::Load(node); }

bool CTavra_PDADetectorROConfig::Save(CKeyNode* node) {
    if (!node) return false;
    return CSubDeviceROConfig::Save(node);
}

CDataClass& CTavra_PDADetectorROConfig::operator=(const CDataClass& a) {
    CSubDeviceROConfig::operator=(a);
    // The base part is already copied here: a wrong kind is reported, but the assignment stands.
    if (!dynamic_cast<const CTavra_PDADetectorROConfig*>(&a)) KvoAssertFailed(kSource, 30, kCast);
    return *this;
}

bool CTavra_PDADetectorROConfig::operator==(const CDataClass& a) const {
    // Differing base parts answer false without an assertion.
    if (!CSubDeviceROConfig::operator==(a)) return false;
    if (!dynamic_cast<const CTavra_PDADetectorROConfig*>(&a)) {
        KvoAssertFailed(kSource, 45, kCast);
        return false;
    }
    return true;
}
