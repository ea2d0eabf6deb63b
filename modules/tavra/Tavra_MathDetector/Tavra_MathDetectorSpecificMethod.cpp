/*
 * Adds one byte of sign flags to the base detector method and carries it through defaulting,
 * copying, comparing and loading. The base class does its part first in each of these steps, and
 * the flags follow.
 */
#include "Tavra_MathDetectorSpecificMethod.h"

#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"Tavra_MathDetector\\CTavra_MathDetectorMethod";
constexpr LPCTSTR kCast = L"dynamic_cast<const CTavra_MathDetectorSpecificMethod *>(&a)";
constexpr LPCTSTR kInstrument = L"m_Instrument";
constexpr LPCTSTR kExtSign = L"m_ExtSign";

// The low byte of the integer stored under `key`, whole; a missing key
// leaves `value` alone.
bool LoadBoolValue(const CKeyNode* node, LPCTSTR key, BYTE& value) {
    // Only the low byte survives: a stored 257 (0x101) gives 1, and 256 gives 0.
    long stored = 0;
    if (!node->GetValue(key, &stored)) return false;
    value = static_cast<BYTE>(stored & 0xFF);
    return true;
}
}  // namespace

CTavra_MathDetectorSpecificMethod::~CTavra_MathDetectorSpecificMethod() = default;

void CTavra_MathDetectorSpecificMethod::SetDefault() {
    CDetectorSpecificMethod::SetDefault();
    m_nSignFlags = kDefaultSignFlags;
}

// With an operand of another class the base part is still copied, the assertion is reported and
// the flags keep their old value.
CSpecificMethod& CTavra_MathDetectorSpecificMethod::operator=(const CSpecificMethod& a) {
    CDetectorSpecificMethod::operator=(a);
    auto* other = dynamic_cast<const CTavra_MathDetectorSpecificMethod*>(&a);
    if (!other)
        KvoAssertFailed(kSource, __LINE__, kCast);
    else
        m_nSignFlags = other->m_nSignFlags;
    return *this;
}

bool CTavra_MathDetectorSpecificMethod::operator==(const CSpecificMethod& a) const {
    if (!CDetectorSpecificMethod::operator==(a)) return false;
    auto* other = dynamic_cast<const CTavra_MathDetectorSpecificMethod*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    return CompareModeFlags(m_nSignFlags, other->m_nSignFlags);
}

void CTavra_MathDetectorSpecificMethod::Save(CKeyNode* node) {
    if (!node) return;
    CDetectorSpecificMethod::Save(node);
}

bool CTavra_MathDetectorSpecificMethod::Load(CKeyNode* node) {
    if (!CDetectorSpecificMethod::Load(node)) return false;
    // When the instrument node exists, the flags key decides the result: if it is missing, loading
    // fails and the flags stay unchanged. When the whole node is absent, the flags take their
    // default and loading succeeds.
    if (const CKeyNode* instrument = node->FindChild(kInstrument)) return LoadBoolValue(instrument, kExtSign, m_nSignFlags);
    m_nSignFlags = kDefaultSignFlags;
    return true;
}
