/*
 * Holds the detector settings shared across the device and drives their copying, comparison and
 * storage from one list of keyed fields. Each of these operations runs the base class's part
 * first, then walks the list with its own small visitor. The rate is not in the list, so it is
 * left to the base. A field added to the class but not to the list would be neither copied,
 * compared nor stored.
 */
#include "OrvexDADCommonDetectorMethod.h"

#include "kvobase.h"
#include "orvexdad_texts.h"

namespace {
constexpr LPCTSTR kSource = L"COrvexDADCommonDetectorMethod";
constexpr LPCTSTR kCast = L"dynamic_cast<const COrvexDADCommonDetectorMethod *>(& a)";
}  // namespace

// The weight of the newest line, 2 / (10 T - 1) at five lines a second,
// written out to the last digit: computed in double, three of them (1, 2
// and 4 s) come out one step in the last place lower.
const OrvexDADTimeConstant g_OrvexDADTimeConstants[kOrvexDADTimeConstantCount] = {
    {L"0.3 s", 1.0},
    {L"0.5 s", 0.5},
    {L"0.75 s", 0.3076923076923077},
    {L"1 s", 0.22222222222222224},
    {L"2 s", 0.10526315789473685},
    {L"4 s", 0.05128205128205129},
    {L"8 s", 0.02531645569620253},
    {L"16 s", 0.012578616352201259},
};

const UINT g_nOrvexDADLampStateIds[4] = {IDS_ORVEXDAD_LAMP_KEEP, IDS_ORVEXDAD_LAMP_ON, IDS_ORVEXDAD_LAMP_OFF, 0};

// Index 3 (T = 1 s) gives 2 / (10 - 1) = 0.2222; index 0 gives 1.0, so the newest line replaces
// the smoothed value outright. Indexes -1 and 8 are refused.
bool GetOrvexDADTimeConstantCoefficient(long index, double& coefficient) {
    if (index < 0 || index >= kOrvexDADTimeConstantCount) return false;
    coefficient = g_OrvexDADTimeConstants[index].coefficient;
    return true;
}

// Self is deduced const or not, so one list hands copy and load writable fields, and compare
// read-only ones.
template <class Self, class Other, class Visit>
void COrvexDADCommonDetectorMethod::ForEachSetting(Self& self, Other& other, Visit&& visit) {
    for (int i = 0; i < CHANNELS; ++i) {
        CString key;
        // Index 0 makes "WavelengthA" and 3 makes "WavelengthD"; methods already stored are read
        // back by these names, so they must stay as they are.
        key.Format(L"%s%c", L"Wavelength", static_cast<wchar_t>(L'A' + i));
        visit(key.GetString(), self.m_nWavelength[i], other.m_nWavelength[i]);
    }
    visit(L"TimeConstant", self.m_nTimeConstant, other.m_nTimeConstant);
    visit(L"LampState", self.m_nLampState, other.m_nLampState);
    visit(L"Autozero", self.m_nAutozero, other.m_nAutozero);
}

COrvexDADCommonDetectorMethod::COrvexDADCommonDetectorMethod() { COrvexDADCommonDetectorMethod::SetDefault(); }

COrvexDADCommonDetectorMethod::~COrvexDADCommonDetectorMethod() = default;

void COrvexDADCommonDetectorMethod::SetDefault() {
    m_dRate = kDefaultRate;
    for (long& wavelength : m_nWavelength) wavelength = kDefaultWavelength;
    m_nTimeConstant = kDefaultTimeConstant;
    m_nLampState = LAMP_KEEP;
    m_nAutozero = 0;
}

CCommonMethod& COrvexDADCommonDetectorMethod::operator=(const CCommonMethod& a) {
    CCommonDetectorMethod::operator=(a);
    auto* other = dynamic_cast<const COrvexDADCommonDetectorMethod*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    if (other != this) ForEachSetting(*this, *other, [](LPCTSTR, long& mine, const long& theirs) { mine = theirs; });
    return *this;
}

bool COrvexDADCommonDetectorMethod::operator==(const CCommonMethod& a) const {
    if (!CCommonDetectorMethod::operator==(a)) return false;
    auto* other = dynamic_cast<const COrvexDADCommonDetectorMethod*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    bool equal = true;
    ForEachSetting(*this, *other, [&](LPCTSTR, const long& mine, const long& theirs) { equal = equal && mine == theirs; });
    return equal;
}

void COrvexDADCommonDetectorMethod::Save(CKeyNode* node) {
    if (!node) return;
    CCommonDetectorMethod::Save(node);
    // The object is passed as both sides because the walk needs two; the visitor ignores the
    // second.
    ForEachSetting(*this, *this, [&](LPCTSTR key, const long& mine, const long&) { node->SetValue(key, mine, 0); });
}

bool COrvexDADCommonDetectorMethod::Load(CKeyNode* node) {
    if (!CCommonDetectorMethod::Load(node)) return false;
    bool ok = true;
    // GetValue stands before ok in the condition, so one missing key does not keep the later ones
    // from being read.
    ForEachSetting(*this, *this, [&](LPCTSTR key, long& mine, long&) { ok = node->GetValue(key, &mine) && ok; });
    return ok;
}
