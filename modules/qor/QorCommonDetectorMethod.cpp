/*
 * Holds the instrument settings that the Qor methods share and stores, loads, copies and compares
 * them. ForEachSetting walks one list of keys and members, and Save, Load, assignment and
 * comparison each pass it a small visitor; the readSetting, writeSetting and sameSetting overloads
 * then choose the handling by the member's type. Each of those four operations runs the base
 * class's version first, and the base rate m_dRate is not in the list. SnapToDetectorRate stands
 * apart and fits a rate to the list of offered rates.
 */
#include "QorCommonDetectorMethod.h"

#include "ConfigKeys.h"
#include "NearestRate.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"CQorCommonMethods";
constexpr LPCTSTR kCast = L"dynamic_cast<const CQorCommonDetectorMethod *>(&a)";

// "DB_WavelengthA", "DB_DInCfg1": a key stem and one letter or digit.
CString indexedKey(LPCTSTR stem, wchar_t first, int entry) {
    CString key;
    // Adds the entry to the character code: L'A' with entry 2 gives "DB_WavelengthC", L'1' with
    // entry 1 gives "DB_DInCfg2". The suffix is a single character, so a stem counted from L'1'
    // has room for nine entries.
    key.Format(L"%s%c", stem, static_cast<wchar_t>(first + entry));
    return key;
}

// Flags are kept in the tree as the integers 0 and 1.
bool readSetting(const CKeyNode* node, LPCTSTR key, bool& flag) { return node->GetValue(key, &flag); }
bool readSetting(const CKeyNode* node, LPCTSTR key, LONG& value) { return node->GetValue(key, value); }
bool readSetting(const CKeyNode* node, LPCTSTR key, double& value) { return node->GetValue(key, value); }

void writeSetting(CKeyNode* node, LPCTSTR key, bool flag) { node->SetValue(key, static_cast<long>(flag ? 1 : 0), 0); }
void writeSetting(CKeyNode* node, LPCTSTR key, LONG value) { node->SetValue(key, static_cast<long>(value), 0); }
void writeSetting(CKeyNode* node, LPCTSTR key, double value) { node->SetValue(key, value, 0); }

// Chosen for doubles only. LONG and bool match the template below exactly; without it they would
// convert to double and be compared with the tolerance.
bool sameSetting(double a, double b) {
    return IsEqualWithin(a, b, CQorCommonDetectorMethod::kThresholdTolerance);
}
template <class T>
bool sameSetting(T a, T b) {
    return a == b;
}
}  // namespace

// A new setting needs an entry here and a default in SetDefault; without the entry it is neither
// saved, loaded, copied nor compared. Self and Other are deduced, so a const object hands the
// visitor const members, as the comparison needs. The visitor must accept LONG, bool and double.
template <class Self, class Other, class Visit>
void CQorCommonDetectorMethod::ForEachSetting(Self& self, Other& other, Visit&& visit) {
    auto one = [&](LPCTSTR key, auto member) { visit(key, self.*member, other.*member); };
    auto each = [&](LPCTSTR stem, wchar_t first, auto member, int count) {
        // The key string is a temporary that lives only for this call, so a visitor must not keep
        // the pointer.
        for (int i = 0; i < count; ++i)
            visit(indexedKey(stem, first, i).GetString(), (self.*member)[i], (other.*member)[i]);
    };
    one(L"DB_SampleRate", &CQorCommonDetectorMethod::m_nSampleRate);
    one(L"DB_LampState", &CQorCommonDetectorMethod::m_nLampState);
    one(L"DB_TimeConstIdx", &CQorCommonDetectorMethod::m_nTimeConstIdx);
    one(L"DB_BandWidth", &CQorCommonDetectorMethod::m_nBandWidth);
    one(L"DB_AutoLampMode", &CQorCommonDetectorMethod::m_bAutoLampMode);
    one(L"DB_DFunc", &CQorCommonDetectorMethod::m_nDFunc);
    one(L"DB_DThreshold", &CQorCommonDetectorMethod::m_dDThreshold);
    one(L"DB_StartAutozero", &CQorCommonDetectorMethod::m_bStartAutozero);
    each(L"DB_Wavelength", L'A', &CQorCommonDetectorMethod::m_nWavelength, CHANNELS);
    one(L"DB_WLStart", &CQorCommonDetectorMethod::m_nWLStart);
    one(L"DB_WLEnd", &CQorCommonDetectorMethod::m_nWLEnd);
    one(L"DB_BeepMask", &CQorCommonDetectorMethod::m_nBeepMask);
    one(L"DB_NegativeRange", &CQorCommonDetectorMethod::m_nNegativeRange);
    one(L"DB_LeakMode", &CQorCommonDetectorMethod::m_nLeakMode);
    one(L"DB_ChanSel", &CQorCommonDetectorMethod::m_nChanSel);
    one(L"DB_Brightness", &CQorCommonDetectorMethod::m_nBrightness);
    one(L"DB_RemoteKeyLock", &CQorCommonDetectorMethod::m_nRemoteKeyLock);
    each(L"DB_DInCfg", L'1', &CQorCommonDetectorMethod::m_nDInCfg, DIGITAL_INPUTS);
    each(L"DB_DOutCfg", L'1', &CQorCommonDetectorMethod::m_nDOutCfg, DIGITAL_OUTPUTS);
    each(L"DB_DOThresh", L'A', &CQorCommonDetectorMethod::m_nDOThresh, DIGITAL_OUTPUTS);
    // Each analog output is a pair: its ratio, then its offset.
    for (int i = 0; i < ANALOG_OUTPUTS; ++i) {
        visit(indexedKey(L"DB_ARatio", L'A', i).GetString(), self.m_nARatio[i], other.m_nARatio[i]);
        visit(indexedKey(L"DB_AOffset", L'A', i).GetString(), self.m_nAOffset[i], other.m_nAOffset[i]);
    }
}

// The qualified name states which SetDefault runs: during construction a virtual call would not
// reach a derived class's override anyway.
CQorCommonDetectorMethod::CQorCommonDetectorMethod() { CQorCommonDetectorMethod::SetDefault(); }

CQorCommonDetectorMethod::~CQorCommonDetectorMethod() = default;

void CQorCommonDetectorMethod::SetDefault() {
    // The base's own default is not called: the rate is set here with the
    // rest, so the two can never disagree.
    m_dRate = kDefaultRate;
    m_nSampleRate = 10;
    m_nLampState = LAMP_KEEP;
    m_nTimeConstIdx = kDefaultTimeConstIdx;
    m_nBandWidth = 8;
    m_bAutoLampMode = false;
    m_nDFunc = 0;
    m_dDThreshold = 1.0;
    m_bStartAutozero = false;
    constexpr LONG wavelengths[CHANNELS] = {230, 254, 298, 380};
    for (int i = 0; i < CHANNELS; ++i) m_nWavelength[i] = wavelengths[i];
    m_nWLStart = 200;
    m_nWLEnd = 400;
    // 14 is 2 + 4 + 8: bits 1, 2 and 3 are set, bits 0 and 4 are clear.
    m_nBeepMask = 14;
    m_nNegativeRange = 0;
    m_nLeakMode = 2;
    m_nChanSel = 0;
    m_nBrightness = 3;
    m_nRemoteKeyLock = 1;
    for (int i = 0; i < DIGITAL_INPUTS; ++i) m_nDInCfg[i] = 0;
    for (int i = 0; i < DIGITAL_OUTPUTS; ++i) m_nDOutCfg[i] = 1;
    m_nDOThresh[0] = 1000;
    m_nDOThresh[1] = 2000;
    for (int i = 0; i < ANALOG_OUTPUTS; ++i) m_nARatio[i] = m_nAOffset[i] = 0;
}

CCommonMethod& CQorCommonDetectorMethod::operator=(const CCommonMethod& a) {
    CCommonDetectorMethod::operator=(a);
    auto* other = dynamic_cast<const CQorCommonDetectorMethod*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    // The visitor ignores the key and assigns member by member, array entries included.
    if (other != this) ForEachSetting(*this, *other, [](LPCTSTR, auto& mine, const auto& theirs) { mine = theirs; });
    return *this;
}

bool CQorCommonDetectorMethod::operator==(const CCommonMethod& a) const {
    if (!CCommonDetectorMethod::operator==(a)) return false;
    auto* other = dynamic_cast<const CQorCommonDetectorMethod*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    bool equal = true;
    ForEachSetting(*this, *other, [&](LPCTSTR, const auto& mine, const auto& theirs) {
        // Once one setting differs, the remaining ones are still visited but no longer compared.
        equal = equal && sameSetting(mine, theirs);
    });
    return equal;
}

void CQorCommonDetectorMethod::Save(CKeyNode* node) {
    if (!node) return;
    CCommonDetectorMethod::Save(node);
    // The object is passed as both sides because the walk always takes two; the second value is
    // ignored.
    ForEachSetting(*this, *this, [&](LPCTSTR key, const auto& mine, const auto&) { writeSetting(node, key, mine); });
}

bool CQorCommonDetectorMethod::Load(CKeyNode* node) {
    if (!CCommonDetectorMethod::Load(node)) return false;
    bool ok = true;
    // The read stands before "&& ok" on purpose: the other way round, the first missing key would
    // stop all later ones from being read.
    ForEachSetting(*this, *this, [&](LPCTSTR key, auto& mine, auto&) { ok = readSetting(node, key, mine) && ok; });
    return ok;
}

// A rate of 0 is looked up as 1.0, which is the last offered rate, so the caller gets rate 1 and
// index 4.
void SnapToDetectorRate(LONG& rate, int& index) {
    double r = static_cast<double>(rate);
    if (r <= 0.0) r = 1.0;
    const long best = NearestRateIndex(r, s_dQor_DetectorRates);
    // The count leaves out the 0 that ends the list, so that entry is never accepted as a rate. On
    // failure both rate and index keep the caller's values.
    if (best < 0 || best >= kQorDetectorRateCount) {
        KvoAssertFailed(kSource, __LINE__, L"nIndex >= 0 && nIndex < _countof(s_dQor_DetectorRates)");
        return;
    }
    index = static_cast<int>(best);
    rate = static_cast<LONG>(s_dQor_DetectorRates[best]);
}
