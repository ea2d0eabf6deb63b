// The Ulvo common method part: the exact keys and defaults it saves, round
// trips through the key tree and the station's JSON, loads of partial and
// damaged trees, copies and comparisons with their tolerances, and misuse
// with another class of part.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KeyNode.h"
#include "UlvoCommonDetectorMethod.h"
#include "kvo/base/assert.h"
#include "kvo/base/keytree_json.h"

namespace {

// The settings' keys in the order they are written, after the rate.
const wchar_t* const kUlvoMethodKeys[] = {
    L"DB_DriverVer",   L"PriLamp",     L"SecLamp",     L"TimeConst",  L"NegativeRange",     L"ThresholdA",
    L"ThresholdB",     L"WlChgAutozero", L"LampsPreheatTime", L"LampUse", L"LampsTurnMode", L"OptFilterUse",
    L"Brightness",     L"AbsUnits",    L"AbsPrecision", L"FanMode",   L"FanSpeed",          L"FanVoltage",
    L"IlluminatorTemper", L"ARange",   L"ARatio",      L"AOffset",    L"BeepMask",          L"LeakMode",
    L"KeyLock",        L"AInCfg",      L"DIn1Cfg",     L"DIn2Cfg",    L"DOutCfg",           L"StartAutozero",
};

// The NaN start value compares unequal to every number, so if GetValue leaves it alone for a key
// that is not there, the caller's EXPECT_EQ fails as well as the check here.
double realAt(const CKeyNode& node, const wchar_t* key) {
    double v = NAN;
    EXPECT_TRUE(node.GetValue(key, &v)) << std::wstring(key);
    return v;
}
// The start value -12345 is none of the integers expected in this file, so a read that stores
// nothing cannot pass for a real setting.
long integerAt(const CKeyNode& node, const wchar_t* key) {
    long v = -12345;
    EXPECT_TRUE(node.GetValue(key, &v)) << std::wstring(key);
    return v;
}

// Appends behind the rows in use. Row n is filled while the count is still n, which works because
// GetRow also hands out rows past the count; SetCount then takes the row into use. The caller must
// leave room, since nothing here checks for a full table.
void addRow(CUlvoCommonDetectorMethod& m, double minutes, double nm) {
    const int n = m.m_WLTable.GetCount();
    m.m_WLTable.GetRow(n).m_dTime = minutes;
    m.m_WLTable.GetRow(n).m_dWavelength = nm;
    m.m_WLTable.SetCount(n + 1);
}

TEST(UlvoCommonMethod, DefaultsSaveUnderTheExactKeys) {
    CUlvoCommonDetectorMethod m;
    CKeyNode node(L"m");
    m.Save(&node);
    // The rate, then the settings in order, then the table.
    ASSERT_EQ(node.GetChildCount(), 1 + 30 + 1);
    EXPECT_EQ(std::wstring(node.GetChild(0)->GetName()), L"MET_DBTREE_dRate");
    // Names are compared by position, so moving or inserting a setting fails here even when every
    // key is still present. Child 0 is the rate, which puts setting i at child i + 1 and the table
    // at 31.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(std::wstring(node.GetChild(1 + i)->GetName()), kUlvoMethodKeys[i]) << i;
    EXPECT_EQ(std::wstring(node.GetChild(31)->GetName()), L"WLTTable");

    EXPECT_EQ(realAt(node, L"MET_DBTREE_dRate"), 10.0);
    EXPECT_EQ(integerAt(node, L"DB_DriverVer"), 305);
    EXPECT_EQ(realAt(node, L"TimeConst"), 1.0);
    EXPECT_EQ(realAt(node, L"FanVoltage"), 12.0);
    EXPECT_EQ(realAt(node, L"IlluminatorTemper"), 40.0);
    // These 26 integers, the driver version and the three reals above make up the 30 settings. The
    // flags are among them, written as the integers 0 or 1.
    const struct {
        const wchar_t* key;
        long value;
    } integers[] = {
        {L"PriLamp", 0},    {L"SecLamp", 0},   {L"NegativeRange", 0}, {L"ThresholdA", 1000}, {L"ThresholdB", 2000},
        {L"WlChgAutozero", 0}, {L"LampsPreheatTime", 10}, {L"LampUse", 0}, {L"LampsTurnMode", 0},
        {L"OptFilterUse", 0}, {L"Brightness", 3}, {L"AbsUnits", 2}, {L"AbsPrecision", 3}, {L"FanMode", 2},
        {L"FanSpeed", 4000}, {L"ARange", 0},  {L"ARatio", 6},     {L"AOffset", 0},      {L"BeepMask", 15},
        {L"LeakMode", 1},   {L"KeyLock", 0},   {L"AInCfg", 0},     {L"DIn1Cfg", 0},      {L"DIn2Cfg", 0},
        {L"DOutCfg", 1},    {L"StartAutozero", 0},
    };
    for (const auto& i : integers) EXPECT_EQ(integerAt(node, i.key), i.value) << std::wstring(i.key);

    const CKeyNode* table = node.FindChild(L"WLTTable");
    ASSERT_TRUE(table);
    EXPECT_EQ(integerAt(*table, L"MethodTabRows"), 0);
    // One child for the row count and 100 for the steps. Rows are written whether in use or not,
    // so an empty program still saves 100 steps of zeros.
    ASSERT_EQ(table->GetChildCount(), 101);
    for (int row = 0; row < 100; ++row) {
        CString key;
        key.Format(L"MethodTabStep%d", row);
        const CKeyNode* step = table->FindChild(key);
        ASSERT_TRUE(step) << row;
        EXPECT_EQ(step->GetChildCount(), 2) << row;
        EXPECT_EQ(realAt(*step, L"MethodWLItemTime"), 0.0);
        EXPECT_EQ(realAt(*step, L"MethodWLItemWL"), 0.0);
    }
}

// The shared sample for the tests below, which rely on its numbers: three rows in use at 0, 5 and
// 10.25 minutes, and a negative threshold. Settings not named here keep their defaults, so a new
// test that needs a changed value must set it.
CUlvoCommonDetectorMethod changedMethod() {
    CUlvoCommonDetectorMethod m;
    m.m_dRate = 50.0;
    m.m_nPriLamp = 1;
    m.m_nSecLamp = 2;
    m.m_dTimeConst = 0.05;
    m.m_nThresholdA = -150;
    m.m_bWlChgAutozero = true;
    m.m_nFanMode = 3;
    m.m_dFanVoltage = 7.5;
    m.m_dIlluminatorTemper = 35.5;
    m.m_nDOutCfg = 9;
    m.m_bStartAutozero = true;
    addRow(m, 0.0, 254.0);
    addRow(m, 5.0, 280.0);
    addRow(m, 10.25, 220.0);
    m.m_WLTable.GetRow(40).m_dWavelength = 333.0;  // behind the count: kept all the same
    return m;
}

TEST(UlvoCommonMethod, RoundTripThroughTheTreeAndJson) {
    const CUlvoCommonDetectorMethod original = changedMethod();
    CKeyNode node(L"m");
    CUlvoCommonDetectorMethod(original).Save(&node);
    const auto parsed = kvo::base::parseKeyTreeJson(kvo::base::keyTreeToJson(node));
    ASSERT_TRUE(parsed);
    // The same checks run on the tree as saved and on the one parsed back from JSON, so a failure
    // on the second pass alone points to the JSON step and not to Save or Load.
    for (const CKeyNode* tree : {&node, parsed.get()}) {
        CUlvoCommonDetectorMethod loaded;
        ASSERT_TRUE(loaded.Load(const_cast<CKeyNode*>(tree)));
        EXPECT_TRUE(loaded == original);
        EXPECT_EQ(loaded.m_WLTable.GetCount(), 3);
        EXPECT_EQ(loaded.m_WLTable.GetRow(2).m_dTime, 10.25);
        // Equality leaves out rows past the count, so the check of the whole part above would not
        // notice a lost row 40. It has to be read by itself.
        EXPECT_EQ(loaded.m_WLTable.GetRow(40).m_dWavelength, 333.0);
        EXPECT_TRUE(loaded.m_bWlChgAutozero);
        EXPECT_EQ(loaded.m_nThresholdA, -150);
    }
}

TEST(UlvoCommonMethod, PartialTreesReadEveryKeyAndFail) {
    const CUlvoCommonDetectorMethod original = changedMethod();
    // Without one setting: the others are read, the missing one keeps the
    // value it had, the load fails.
    for (const wchar_t* key : kUlvoMethodKeys) {
        CKeyNode node(L"m");
        CUlvoCommonDetectorMethod(original).Save(&node);
        ASSERT_TRUE(node.RemoveChild(key));
        CUlvoCommonDetectorMethod loaded;
        const bool ok = loaded.Load(&node);
        // The version is the one key whose absence does not fail the load. It also plays no part
        // in equality, so the loaded part equals the original, and the comparison with defaults
        // below is skipped.
        if (std::wstring(key) == L"DB_DriverVer") {
            EXPECT_TRUE(ok) << "the version is not needed";
            EXPECT_TRUE(loaded == original);
            continue;
        }
        EXPECT_FALSE(ok) << std::wstring(key);
        // The missing setting keeps the freshly built part's default: the
        // same tree with the default's key in its place loads the same.
        CKeyNode defaults(L"d");
        // Builds the expected result without a list of defaults in the test: the damaged tree is
        // copied and the one key is filled in from a freshly built part's own save.
        CUlvoCommonDetectorMethod().Save(&defaults);
        CKeyNode one(L"o");
        one.CopyFrom(node);
        const CKeyNode* source = defaults.FindChild(key);
        ASSERT_TRUE(source);
        CKeyNode* copy = one.AddChild(key);
        copy->CopyFrom(*source);
        CUlvoCommonDetectorMethod rebuilt;
        ASSERT_TRUE(rebuilt.Load(&one)) << std::wstring(key);
        // For FanMode, the sample holds 3 and the key is removed. The loaded part keeps its
        // built-in 2, the rebuilt one reads 2 from the borrowed key, and both agree on everything
        // else.
        EXPECT_TRUE(loaded == rebuilt) << std::wstring(key);
    }
    // Without the program: every setting is read, the load fails.
    CKeyNode node(L"m");
    CUlvoCommonDetectorMethod(original).Save(&node);
    ASSERT_TRUE(node.RemoveChild(L"WLTTable"));
    CUlvoCommonDetectorMethod loaded;
    EXPECT_FALSE(loaded.Load(&node));
    // The time constant and the autozero flag, the last setting in the saved order, both arrive,
    // which shows that the settings are read although the table is absent. The count stays at the
    // fresh part's 0.
    EXPECT_EQ(loaded.m_dTimeConst, 0.05);
    EXPECT_TRUE(loaded.m_bStartAutozero);
    EXPECT_EQ(loaded.m_WLTable.GetCount(), 0);
    // Without the rate nothing else is read.
    CKeyNode noRate(L"m");
    CUlvoCommonDetectorMethod(original).Save(&noRate);
    ASSERT_TRUE(noRate.RemoveChild(L"MET_DBTREE_dRate"));
    CUlvoCommonDetectorMethod untouched;
    EXPECT_FALSE(untouched.Load(&noRate));
    // The tree holds 1 for this lamp, so the 0 is the default left in place: a failed rate ends
    // the load before the settings. A null node fails as well.
    EXPECT_EQ(untouched.m_nPriLamp, 0);
    EXPECT_FALSE(untouched.Load(nullptr));
}

// The stored numbers 7 and -1 are not valid flag values, yet the load succeeds and takes anything
// but zero as set. Saving the part again writes a plain 1, so odd values do not survive a round
// trip.
TEST(UlvoCommonMethod, FlagsLoadAsZeroOrOne) {
    CKeyNode node(L"m");
    CUlvoCommonDetectorMethod().Save(&node);
    node.SetValue(L"WlChgAutozero", 7L);
    node.SetValue(L"StartAutozero", -1L);
    CUlvoCommonDetectorMethod loaded;
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded.m_bWlChgAutozero);
    EXPECT_TRUE(loaded.m_bStartAutozero);
    CKeyNode saved(L"s");
    loaded.Save(&saved);
    EXPECT_EQ(integerAt(saved, L"WlChgAutozero"), 1);
    EXPECT_EQ(integerAt(saved, L"StartAutozero"), 1);
}

TEST(UlvoCommonMethod, StoredRowCountOutsideTheTableFailsAndIsClamped) {
    const struct {
        long stored;
        bool ok;
        int count;
    } cases[] = {{-1, false, 0}, {0, true, 0}, {3, true, 3}, {100, true, 100}, {101, false, 100},
                 {1L << 40, false, 100}, {-(1L << 40), false, 0}};
    // A count outside 0 to 100 fails the load but still leaves a usable count: -1 becomes 0 and
    // 101 becomes 100. The cases of 2 to the power 40 have 32 zero low bits, so cutting them to an
    // int before the range check would make them look like a valid 0. They need a long of 64 bits.
    for (const auto& c : cases) {
        CKeyNode node(L"m");
        changedMethod().Save(&node);
        node.FindChild(L"WLTTable")->SetValue(L"MethodTabRows", c.stored);
        CUlvoCommonDetectorMethod loaded;
        EXPECT_EQ(loaded.Load(&node), c.ok) << c.stored;
        EXPECT_EQ(loaded.m_WLTable.GetCount(), c.count) << c.stored;
        EXPECT_EQ(loaded.m_WLTable.m_nCount, c.count) << c.stored;
        // Walks over the rows in use stay inside the table: the last row in
        // use answers a time after every row.
        double nm = -1.0;
        // The sample's rows are in the tree, so a count of 3 answers 220.0 and a count of 100
        // answers the 0.0 of row 99. With a count of 0 nothing is found and nm keeps its -1.0.
        EXPECT_EQ(loaded.GetWavelengthAt(1e9, nm), c.count > 0) << c.stored;
        const double last = c.count > 0 ? loaded.m_WLTable.GetRow(c.count - 1).m_dWavelength : -1.0;
        EXPECT_EQ(nm, last) << c.stored;
    }
}

TEST(UlvoCommonMethod, SetDefaultEmptiesTheWholeProgram) {
    CUlvoCommonDetectorMethod m = changedMethod();
    m.SetDefault();
    EXPECT_EQ(m.m_WLTable.GetCount(), 0);
    // Walks all the rows and not just those in use, because the sample also has a wavelength in
    // row 40, which a reset of the count alone would leave behind.
    for (int row = 0; row < CWLTable::kRows; ++row) {
        EXPECT_EQ(m.m_WLTable.GetRow(row).m_dTime, 0.0) << row;
        EXPECT_EQ(m.m_WLTable.GetRow(row).m_dWavelength, 0.0) << row;
    }
    EXPECT_TRUE(m == CUlvoCommonDetectorMethod());
    CKeyNode a(L"m"), b(L"m");
    m.Save(&a);
    CUlvoCommonDetectorMethod().Save(&b);
    // The saved trees hold all 100 rows, so this comparison is stricter than the one between the
    // parts, which stops at the count.
    EXPECT_TRUE(a == b);
}

TEST(UlvoCommonMethod, EqualityTolerances) {
    using M = CUlvoCommonDetectorMethod;
    // Real settings and row values may differ by up to about 1e-6, while the rate, integers, flags
    // and row count must match exactly: a rate of 50.0 plus 1e-9 is already a different method.
    // Row 3 is the first one past the count of three, so its 500.0 is not compared.
    const struct {
        const char* name;
        void (*change)(M&);
        bool equal;
    } cases[] = {
        {"time constant within 1e-6", [](M& m) { m.m_dTimeConst += 5e-7; }, true},
        {"time constant off by 2e-6", [](M& m) { m.m_dTimeConst += 2e-6; }, false},
        {"fan voltage within", [](M& m) { m.m_dFanVoltage -= 9e-7; }, true},
        {"fan voltage off", [](M& m) { m.m_dFanVoltage -= 1e-5; }, false},
        {"temperature within", [](M& m) { m.m_dIlluminatorTemper += 1e-7; }, true},
        {"temperature off", [](M& m) { m.m_dIlluminatorTemper = 40.1; }, false},
        {"rate exactly only", [](M& m) { m.m_dRate += 1e-9; }, false},
        {"an integer", [](M& m) { m.m_nBeepMask = 14; }, false},
        {"a flag", [](M& m) { m.m_bWlChgAutozero = false; }, false},
        {"row time within", [](M& m) { m.m_WLTable.GetRow(1).m_dTime += 5e-7; }, true},
        {"row wavelength off", [](M& m) { m.m_WLTable.GetRow(2).m_dWavelength += 1.0; }, false},
        {"a row behind the count", [](M& m) { m.m_WLTable.GetRow(3).m_dWavelength = 500.0; }, true},
        {"row count", [](M& m) { m.m_WLTable.SetCount(2); }, false},
    };
    for (const auto& c : cases) {
        M base = changedMethod();
        M other = changedMethod();
        c.change(other);
        EXPECT_EQ(base == other, c.equal) << c.name;
        // Asked in both directions, because the tolerance must not depend on which part stands on
        // the left.
        EXPECT_EQ(other == base, c.equal) << c.name;
    }
}

TEST(UlvoCommonMethod, CopyTakesEverySettingAndTheWholeTable) {
    const CUlvoCommonDetectorMethod original = changedMethod();
    CUlvoCommonDetectorMethod copy;
    copy = original;
    EXPECT_TRUE(copy == original);
    EXPECT_EQ(copy.m_WLTable.GetRow(40).m_dWavelength, 333.0);
    CKeyNode a(L"m"), b(L"m");
    copy.Save(&a);
    CUlvoCommonDetectorMethod(original).Save(&b);
    // Comparing the saved trees covers the rows past the count, which the parts' own equality
    // passes over.
    EXPECT_TRUE(a == b);
}

TEST(UlvoCommonMethod, AnotherClassOfPartIsReported) {
    CCommonDetectorMethod other;
    other.m_dRate = 20.0;
    CUlvoCommonDetectorMethod m = changedMethod();
    kvo::base::AssertCapture capture;
    // The cast picks the assignment that takes any common part. It looks for the Ulvo class with a
    // dynamic_cast, and when that fails it reports the fact and copies no more than the base does.
    m = static_cast<const CCommonMethod&>(other);
    EXPECT_EQ(m.m_dRate, 20.0);  // the base's part is copied
    EXPECT_EQ(m.m_nPriLamp, 1);  // the rest stays
    m.m_dRate = 10.0;
    EXPECT_FALSE(m == static_cast<const CCommonMethod&>(CCommonDetectorMethod()));
    // One report from the assignment and one from the comparison, in that order. Their source,
    // expression and position are compared exactly, so a change to the reporting code has to be
    // followed here.
    ASSERT_EQ(capture.count(), 2u);
    for (const auto& r : capture.reports()) {
        EXPECT_EQ(r.source, L"CUlvoCommonMethods");
        EXPECT_EQ(r.expression, L"dynamic_cast<const CUlvoCommonDetectorMethod *>(& a)");
    }
    EXPECT_EQ(capture.reports()[0].line, 74);
    EXPECT_EQ(capture.reports()[1].line, 178);
}

}  // namespace
