/*
 * Keeps a method's instrument settings together with its wavelength program, and looks rates and
 * time constants up in fixed lists. One walker, ForEachSetting, pairs each setting's key with its
 * member; saving, loading, copying and comparing differ mainly in the visitor they pass to it. The
 * wavelength table is outside that walk, so each of these operations handles it separately, after
 * the base class part and the settings. Overloaded helpers choose storage and comparison by the
 * setting's type. The free functions at the end need no method object.
 */
#include "UlvoCommonDetectorMethod.h"

#include <cmath>

#include "EqualWithin.h"
#include "NearestRate.h"
#include "UlvoTexts.h"
#include "kvobase.h"
#include "ulvo_texts.h"

namespace {
constexpr LPCTSTR kSource = L"CUlvoCommonMethods";
constexpr LPCTSTR kCast = L"dynamic_cast<const CUlvoCommonDetectorMethod *>(& a)";
constexpr LPCTSTR kDriverVersionKey = L"DB_DriverVer";
constexpr LPCTSTR kTableKey = L"WLTTable";
// The lines the assertion reports name, the same in every build of the module.
constexpr int kAssignLine = 74, kCompareLine = 178;

// Flags are kept in the tree as the integers 0 and 1.
bool readSetting(const CKeyNode* node, LPCTSTR key, bool& flag) { return node->GetValue(key, &flag); }
bool readSetting(const CKeyNode* node, LPCTSTR key, long& value) { return node->GetValue(key, &value); }
bool readSetting(const CKeyNode* node, LPCTSTR key, double& value) { return node->GetValue(key, &value); }

void writeSetting(CKeyNode* node, LPCTSTR key, bool flag) { node->SetValue(key, static_cast<long>(flag ? 1 : 0), 0); }
void writeSetting(CKeyNode* node, LPCTSTR key, long value) { node->SetValue(key, value, 0); }
void writeSetting(CKeyNode* node, LPCTSTR key, double value) { node->SetValue(key, value, 0); }

// Overload resolution prefers this non-template for doubles, while longs and flags fall to the
// exact template below. Thus 1.0 and 1.0000005 count as the same time constant, but thresholds
// 1000 and 1001 differ.
bool sameSetting(double a, double b) { return IsEqualWithin(a, b, CUlvoCommonDetectorMethod::kTolerance); }
template <class T>
bool sameSetting(T a, T b) {
    return a == b;
}

// Snaps the value to a list entry and reports its position, so 20.0 in the rate list gives index
// 4. A negative index from the search means refusal; returning before either assignment keeps both
// arguments as they were.
bool findNearest(double& value, int& index, const double* list, LPCTSTR refusal) {
    const long best = NearestRateIndex(value, list);
    if (best < 0) {
        KvoAssertFailed(kSource, __LINE__, refusal);
        return false;
    }
    value = list[best];
    index = static_cast<int>(best);
    return true;
}
}  // namespace

// A setting without a line here is neither saved, loaded, copied nor compared, and one without a
// line in SetDefault starts uninitialised. Self and Other are deduced separately, so the same list
// serves const and writable objects. The key strings are the stored names: changing one makes Load
// miss the value in methods already saved.
template <class Self, class Other, class Visit>
void CUlvoCommonDetectorMethod::ForEachSetting(Self& self, Other& other, Visit&& visit) {
    using M = CUlvoCommonDetectorMethod;
    auto one = [&](LPCTSTR key, auto member) { visit(key, self.*member, other.*member); };
    one(L"PriLamp", &M::m_nPriLamp);
    one(L"SecLamp", &M::m_nSecLamp);
    one(L"TimeConst", &M::m_dTimeConst);
    one(L"NegativeRange", &M::m_nNegativeRange);
    one(L"ThresholdA", &M::m_nThresholdA);
    one(L"ThresholdB", &M::m_nThresholdB);
    one(L"WlChgAutozero", &M::m_bWlChgAutozero);
    one(L"LampsPreheatTime", &M::m_nLampsPreheatTime);
    one(L"LampUse", &M::m_nLampUse);
    one(L"LampsTurnMode", &M::m_nLampsTurnMode);
    one(L"OptFilterUse", &M::m_nOptFilterUse);
    one(L"Brightness", &M::m_nBrightness);
    one(L"AbsUnits", &M::m_nAbsUnits);
    one(L"AbsPrecision", &M::m_nAbsPrecision);
    one(L"FanMode", &M::m_nFanMode);
    one(L"FanSpeed", &M::m_nFanSpeed);
    one(L"FanVoltage", &M::m_dFanVoltage);
    one(L"IlluminatorTemper", &M::m_dIlluminatorTemper);
    one(L"ARange", &M::m_nARange);
    one(L"ARatio", &M::m_nARatio);
    one(L"AOffset", &M::m_nAOffset);
    one(L"BeepMask", &M::m_nBeepMask);
    one(L"LeakMode", &M::m_nLeakMode);
    one(L"KeyLock", &M::m_nKeyLock);
    one(L"AInCfg", &M::m_nAInCfg);
    one(L"DIn1Cfg", &M::m_nDIn1Cfg);
    one(L"DIn2Cfg", &M::m_nDIn2Cfg);
    one(L"DOutCfg", &M::m_nDOutCfg);
    one(L"StartAutozero", &M::m_bStartAutozero);
}

// The members have no initialisers of their own, so this call gives them their first values. The
// qualified name shows that no derived override runs during construction.
CUlvoCommonDetectorMethod::CUlvoCommonDetectorMethod() { CUlvoCommonDetectorMethod::SetDefault(); }

CUlvoCommonDetectorMethod::~CUlvoCommonDetectorMethod() = default;

void CUlvoCommonDetectorMethod::SetDefault() {
    CCommonDetectorMethod::SetDefault();
    m_nPriLamp = LAMP_KEEP;
    m_nSecLamp = LAMP_KEEP;
    m_dTimeConst = 1.0;
    m_nNegativeRange = 0;
    m_nThresholdA = 1000;
    m_nThresholdB = 2000;
    m_bWlChgAutozero = false;
    m_nLampsPreheatTime = 10;
    m_nLampUse = 0;
    m_nLampsTurnMode = 0;
    m_nOptFilterUse = 0;
    m_nBrightness = 3;
    m_nAbsUnits = 2;
    m_nAbsPrecision = 3;
    m_nFanMode = 2;
    m_nFanSpeed = 4000;
    m_dFanVoltage = 12.0;
    m_dIlluminatorTemper = 40.0;
    m_nARange = 0;
    m_nARatio = 6;
    m_nAOffset = 0;
    m_nBeepMask = 15;
    m_nLeakMode = 1;
    m_nKeyLock = 0;
    m_nAInCfg = 0;
    m_nDIn1Cfg = 0;
    m_nDIn2Cfg = 0;
    m_nDOutCfg = 1;
    m_bStartAutozero = false;
    m_WLTable.SetDefault();
}

// The base part is assigned before the cast, which is why a foreign class still passes something
// on. The pointer form of dynamic_cast yields null instead of throwing, so the mismatch can be
// reported here.
CCommonMethod& CUlvoCommonDetectorMethod::operator=(const CCommonMethod& a) {
    CCommonDetectorMethod::operator=(a);
    auto* other = dynamic_cast<const CUlvoCommonDetectorMethod*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, kAssignLine, kCast);
        return *this;
    }
    if (other == this) return *this;
    ForEachSetting(*this, *other, [](LPCTSTR, auto& mine, const auto& theirs) { mine = theirs; });
    m_WLTable = other->m_WLTable;
    return *this;
}

bool CUlvoCommonDetectorMethod::operator==(const CCommonMethod& a) const {
    if (!CCommonDetectorMethod::operator==(a)) return false;
    auto* other = dynamic_cast<const CUlvoCommonDetectorMethod*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, kCompareLine, kCast);
        return false;
    }
    bool equal = true;
    // The walk cannot be stopped early; once one pair differs, the short circuit merely skips the
    // remaining comparisons.
    ForEachSetting(*this, *other, [&](LPCTSTR, const auto& mine, const auto& theirs) {
        equal = equal && sameSetting(mine, theirs);
    });
    return equal && m_WLTable == static_cast<const CDataClass&>(other->m_WLTable);
}

void CUlvoCommonDetectorMethod::Save(CKeyNode* node) {
    if (!node) return;
    CCommonDetectorMethod::Save(node);
    node->SetValue(kDriverVersionKey, kDriverVersion, 0);
    // The walker wants two objects, so this one stands on both sides and the visitor ignores the
    // second.
    ForEachSetting(*this, *this, [&](LPCTSTR key, const auto& mine, const auto&) { writeSetting(node, key, mine); });
    m_WLTable.SaveChild(kTableKey, node);
}

// Settings are read straight into the members, so a false result can leave a mixture of loaded and
// earlier values; nothing is rolled back.
bool CUlvoCommonDetectorMethod::Load(CKeyNode* node) {
    if (!CCommonDetectorMethod::Load(node)) return false;
    // Which module version wrote the method changes nothing in how it reads.
    long driverVersion = 0;
    node->GetValue(kDriverVersionKey, &driverVersion);
    bool ok = true;
    // The read stands left of && so that it runs even after an earlier key failed. With the
    // operands swapped, the first missing key would stop all later ones from loading. The table's
    // load below comes first for the same reason.
    ForEachSetting(*this, *this, [&](LPCTSTR key, auto& mine, auto&) { ok = readSetting(node, key, mine) && ok; });
    return m_WLTable.LoadChild(kTableKey, node) && ok;
}

// Searches backwards from the last row. With rows at 0 min (254 nm) and 5 min (280 nm), 4.9 gives
// 254, while 5.0 and 60 both give 280. Of rows with equal times the later one wins. The count is
// tested first because an empty table has no row 0 to look at.
bool CUlvoCommonDetectorMethod::GetWavelengthAt(double minutes, double& wavelength) const {
    const int count = m_WLTable.GetCount();
    // The comparison is written so that a time that is no number answers nothing.
    if (count == 0 || !(minutes >= m_WLTable.GetRow(0).m_dTime)) return false;
    // The rows run in ascending order of time (the pages keep them so).
    int row = count - 1;
    while (row > 0 && m_WLTable.GetRow(row).m_dTime > minutes) --row;
    // Reaching row 0 needs no further test, since the guard above has already shown that it starts
    // at or before the requested time.
    wavelength = m_WLTable.GetRow(row).m_dWavelength;
    return true;
}

bool FindNearestRate(double& rate, int& index) { return findNearest(rate, index, s_dUlvoRates, L"dRate>0"); }

bool FindNearestTimeConstant(double& timeConstant, int& index) {
    return findNearest(timeConstant, index, s_dUlvoTimeConstants, L"dTC>0");
}

// Stops at the terminating 0 before comparing it, so a rate of 0 is not accepted. NaN fails each
// comparison and gives false.
bool IsUlvoRate(double rate) {
    for (const double* r = s_dUlvoRates; *r != 0.0; ++r)
        if (std::fabs(rate - *r) <= 1e-6) return true;
    return false;
}

// Built from the table itself, so the message follows any change to the list. The %g format drops
// trailing zeros, turning 10.0 into "10".
CString UlvoRateListText() {
    CString list;
    for (const double* r = s_dUlvoRates; *r != 0.0; ++r) {
        CString entry;
        entry.Format(L"%g", *r);
        if (!list.IsEmpty()) list += L", ";
        list += entry;
    }
    return list;
}

CString FormatMinPeakWidth(int index) {
    return FormatMinPeakWidthHint(LoadUlvoString(IDS_ULVO_MIN_PEAK_WIDTH), s_dUlvoRates, index);
}
