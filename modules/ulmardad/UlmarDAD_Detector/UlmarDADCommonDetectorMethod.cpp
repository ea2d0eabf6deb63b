/*
 * Keeps the detector settings that all channels share, and defaults, copies, compares, saves and
 * loads them. One visitor, ForEachInteger, names the integer fields with their stored keys, and
 * copy, compare, save and load each pass it a small lambda. The threshold is a double and is
 * handled beside the visitor in each of them. The base class part goes first every time, and in
 * compare and load its failure ends the work.
 */
#include "UlmarDADCommonDetectorMethod.h"

#include "EqualWithin.h"
#include "UlmarDADMethodFields.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kUlmarDADCommonSource = L"UlmarDAD_Detector\\CUlmarDADCommonDetectorMethod";
constexpr LPCTSTR kUlmarDADCommonCast = L"dynamic_cast<const CUlmarDADCommonDetectorMethod *>(& a)";
constexpr LPCTSTR kUlmarDADThresholdKey = L"DThreshold";
}  // namespace

// Self and Other are deduced separately, so the same list serves a const compare and a writing
// load. An integer added here joins copy, compare, save and load, but SetDefault needs its own
// line for it. The strings are the stored keys: renaming one makes Load miss the value in methods
// already saved.
template <class Self, class Other, class Visit>
void CUlmarDADCommonDetectorMethod::ForEachInteger(Self& self, Other& other, Visit&& visit) {
    visit(L"TimeConstant", self.m_nTimeConstant, other.m_nTimeConstant);
    visit(L"HalfWidth", self.m_nHalfWidth, other.m_nHalfWidth);
    visit(L"LampState", self.m_nLampState, other.m_nLampState);
    visit(L"Autozero", self.m_nAutozero, other.m_nAutozero);
    visit(L"DFunction", self.m_nDFunction, other.m_nDFunction);
}

// The fields have no initialisers, so they are indeterminate until this call.
CUlmarDADCommonDetectorMethod::CUlmarDADCommonDetectorMethod() { CUlmarDADCommonDetectorMethod::SetDefault(); }

CUlmarDADCommonDetectorMethod::~CUlmarDADCommonDetectorMethod() = default;

void CUlmarDADCommonDetectorMethod::SetDefault() {
    CCommonDetectorMethod::SetDefault();
    m_nTimeConstant = kDefaultTimeConstant;
    m_nHalfWidth = kDefaultHalfWidth;
    m_nLampState = ULMARDAD_LAMP_KEEP;
    m_nAutozero = 0;
    m_nDFunction = ULMARDAD_DFUNC_D;
    m_dDThreshold = kDefaultDThreshold;
}

CCommonMethod& CUlmarDADCommonDetectorMethod::operator=(const CCommonMethod& a) {
    CCommonDetectorMethod::operator=(a);
    auto* other = dynamic_cast<const CUlmarDADCommonDetectorMethod*>(&a);
    if (!other) {
        KvoAssertFailed(kUlmarDADCommonSource, __LINE__, kUlmarDADCommonCast);
        return *this;
    }
    if (other == this) return *this;
    ForEachInteger(*this, *other, [](LPCTSTR, long& mine, const long& theirs) { mine = theirs; });
    m_dDThreshold = other->m_dDThreshold;
    return *this;
}

bool CUlmarDADCommonDetectorMethod::operator==(const CCommonMethod& a) const {
    if (!CCommonDetectorMethod::operator==(a)) return false;
    auto* other = dynamic_cast<const CUlmarDADCommonDetectorMethod*>(&a);
    if (!other) {
        KvoAssertFailed(kUlmarDADCommonSource, __LINE__, kUlmarDADCommonCast);
        return false;
    }
    bool equal = true;
    ForEachInteger(*this, *other,
                   [&](LPCTSTR, const long& mine, const long& theirs) { equal = equal && mine == theirs; });
    return equal && IsEqualWithin(m_dDThreshold, other->m_dDThreshold, kTolerance);
}

void CUlmarDADCommonDetectorMethod::Save(CKeyNode* node) {
    if (!node) return;
    CCommonDetectorMethod::Save(node);
    // The visitor wants two objects; saving needs one, so the object stands in for both and the
    // second value is ignored.
    ForEachInteger(*this, *this, [&](LPCTSTR key, const long& mine, const long&) { node->SetValue(key, mine, 0); });
    node->SetValue(kUlmarDADThresholdKey, m_dDThreshold, 0);
}

bool CUlmarDADCommonDetectorMethod::Load(CKeyNode* node) {
    if (!CCommonDetectorMethod::Load(node)) return false;
    bool ok = true;
    // GetValue stands left of the && so that it still runs after an earlier key has failed; the
    // other way round, the first missing key would stop the reading of the rest.
    ForEachInteger(*this, *this, [&](LPCTSTR key, long& mine, long&) { ok = node->GetValue(key, &mine) && ok; });
    return node->GetValue(kUlmarDADThresholdKey, &m_dDThreshold) && ok;
}
