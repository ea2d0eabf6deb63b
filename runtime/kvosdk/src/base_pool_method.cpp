// The data operations of a method pool, on whatever parts GetCommon and
// GetSpecific answer (the common part may be the device's shared one, so a
// copy into it is seen by every pool attached there).
#include "DataClass.h"
#include "kvobase.h"

namespace {
// The pool's reports carry the name of the unit the modules know them by.
constexpr LPCTSTR kSource = L"CCommonMethods";
// Reports a failed condition and hands it back, so the caller decides whether to skip one part,
// give up or carry on.
bool check(bool ok, int line, LPCTSTR expression) {
    if (!ok) KvoAssertFailed(kSource, line, expression);
    return ok;
}
}  // namespace

CBasePoolMethod::CBasePoolMethod(BOOL bSharedCommon) : m_bSharedCommon(bSharedCommon) {}

CBasePoolMethod::~CBasePoolMethod() = default;

void CBasePoolMethod::Reset() {
    m_pSubDevice = nullptr;
    m_nDeviceIndex = -1;
}

bool CBasePoolMethod::TakeLoaded(CBasePoolMethod& loaded, CKeyNode*) {
    *this = loaded;
    return true;
}

// The two parts are reset independently, so a missing one is reported without keeping the other
// from its defaults.
void CBasePoolMethod::SetDefault() {
    CMethod::SetDefault();
    CCommonMethod* common = GetCommon();
    CSpecificMethod* specific = GetSpecific();
    if (check(common != nullptr, 431, L"pCommon")) common->SetDefault();
    if (check(specific != nullptr, 432, L"pSpecific")) specific->SetDefault();
}

CDataClass& CBasePoolMethod::operator=(const CDataClass& a) {
    CMethod::operator=(a);
    auto* t = dynamic_cast<const CBasePoolMethod*>(&a);
    if (!check(t != nullptr, 444, L"dynamic_cast<const CBasePoolMethod *>(& a)")) return *this;
    if (t == this) return *this;
    CCommonMethod* common = GetCommon();
    CCommonMethod* otherCommon = t->GetCommon();
    CSpecificMethod* specific = GetSpecific();
    CSpecificMethod* otherSpecific = t->GetSpecific();
    // These checks only report. The null tests below decide what is copied, so a missing common
    // part does not stop the specific one.
    check(common != nullptr, 447, L"GetCommon()");
    check(otherCommon != nullptr, 448, L"t.GetCommon()");
    check(specific != nullptr, 449, L"GetSpecific()");
    check(otherSpecific != nullptr, 450, L"t.GetSpecific()");
    // Two pools of one device may answer the same shared common part, and then there is nothing to
    // copy.
    if (common && otherCommon && common != otherCommon) *common = *otherCommon;
    if (specific && otherSpecific) *specific = *otherSpecific;
    return *this;
}

bool CBasePoolMethod::operator==(const CDataClass& a) const {
    auto* t = dynamic_cast<const CBasePoolMethod*>(&a);
    if (!check(t != nullptr, 463, L"dynamic_cast<const CBasePoolMethod *>(& a)")) return false;
    CCommonMethod* common = GetCommon();
    CCommonMethod* otherCommon = t->GetCommon();
    CSpecificMethod* specific = GetSpecific();
    CSpecificMethod* otherSpecific = t->GetSpecific();
    // Unlike the assignment, comparing needs all four parts: if one is missing the pools count as
    // unequal, even when both lack the same part.
    if (!check(common != nullptr, 466, L"GetCommon()")) return false;
    if (!check(otherCommon != nullptr, 467, L"t.GetCommon()")) return false;
    if (!check(specific != nullptr, 468, L"GetSpecific()")) return false;
    if (!check(otherSpecific != nullptr, 469, L"t.GetSpecific()")) return false;
    return CMethod::operator==(a) && *common == *otherCommon && *specific == *otherSpecific;
}

bool CBasePoolMethod::Save(CKeyNode* node) {
    if (!node) return false;
    // The base, the common and the specific part all get this same node, not a child each, and
    // Load reads them back the same way.
    CMethod::Save(node);
    CCommonMethod* common = GetCommon();
    CSpecificMethod* specific = GetSpecific();
    if (check(common != nullptr, 491, L"pCommon")) common->Save(node);
    if (check(specific != nullptr, 492, L"pSpecific")) specific->Save(node);
    return true;
}

bool CBasePoolMethod::Load(CKeyNode* node) {
    if (!node) return false;
    bool result = CMethod::Load(node);
    // A failed base load ends here, before either part is touched.
    if (!result) return false;
    CCommonMethod* common = GetCommon();
    CSpecificMethod* specific = GetSpecific();
    check(common != nullptr, 511, L"pCommon");
    check(specific != nullptr, 512, L"pSpecific");
    // The result is true at this point, so overwriting it loses nothing. If the common part then
    // fails and the specific one loads, the answer is false although the specific values were
    // read.
    if (common) result = common->Load(node);
    // The specific part loads whatever the common part answered.
    if (specific) result = specific->Load(node) && result;
    return result;
}
