/*
 * Adds the module's own class identity and a default wavelength step to the framework's PDA
 * method; values are stored, loaded, copied and compared by the base class.
 */
#include "Tavra_PDADetectorSpecificMethod.h"

#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"Tavra_PDADetector\\CTavra_PDADetectorMethod";
constexpr LPCTSTR kCast = L"dynamic_cast<const CTavra_PDADetectorSpecificMethod *>(&a)";
}  // namespace

CTavra_PDADetectorSpecificMethod::~CTavra_PDADetectorSpecificMethod() = default;

void CTavra_PDADetectorSpecificMethod::SetDefault() {
    CPDADetectorSpecificMethod::SetDefault();
    // Must follow the base call, which would otherwise be free to overwrite the step.
    m_dStep = 1.0;
}

CSpecificMethod& CTavra_PDADetectorSpecificMethod::operator=(const CSpecificMethod& a) {
    CPDADetectorSpecificMethod::operator=(a);
    // The base part is already copied here; a foreign class is only reported.
    if (!dynamic_cast<const CTavra_PDADetectorSpecificMethod*>(&a)) KvoAssertFailed(kSource, __LINE__, kCast);
    return *this;
}

bool CTavra_PDADetectorSpecificMethod::operator==(const CSpecificMethod& a) const {
    // A difference in the base part returns false first, so no class mismatch is reported then.
    if (!CPDADetectorSpecificMethod::operator==(a)) return false;
    if (!dynamic_cast<const CTavra_PDADetectorSpecificMethod*>(&a)) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    return true;
}

void CTavra_PDADetectorSpecificMethod::Save(CKeyNode* node) {
    if (!node) return;
    CPDADetectorSpecificMethod::Save(node);
}

bool CTavra_PDADetectorSpecificMethod::Load(CKeyNode* node) { return CPDADetectorSpecificMethod::Load(node); }
