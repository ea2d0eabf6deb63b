// The Qor common method: its keys, defaults, round trip, the threshold
// tolerance, a method missing a key, misuse; the rate matching of the
// method pages, the real-number comparison, and the smoothing weights of the
// time constants.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "KeyNode.h"
#include "QorCommonDetectorMethod.h"
#include "QorTimeConstants.h"
#include "kvo/base/assert.h"
#include "kvo/base/keytree_json.h"

namespace {

using Method = CQorCommonDetectorMethod;

// The start value -12345 appears in none of the expected defaults, so a read that fails and writes
// nothing also fails the caller's comparison. A failure message identifies the key only by its
// length in characters.
long integer(const CKeyNode& node, const wchar_t* key) {
    long value = -12345;
    EXPECT_TRUE(node.GetValue(key, &value)) << std::wstring(key).size();
    return value;
}

TEST(QorCommonMethod, DefaultsAsStoredUnderTheirKeys) {
    // The keys and defaults are the method's storage format: a method saved
    // by one module version loads in the next.
    Method method;
    // The node starts empty, so the child count at the end of the test measures exactly what Save
    // wrote.
    CKeyNode node(L"method");
    method.Save(&node);
    const std::pair<const wchar_t*, long> integers[] = {
        {L"DB_SampleRate", 10},   {L"DB_LampState", 0},     {L"DB_TimeConstIdx", 2},  {L"DB_BandWidth", 8},
        {L"DB_AutoLampMode", 0},  {L"DB_DFunc", 0},         {L"DB_StartAutozero", 0}, {L"DB_WavelengthA", 230},
        {L"DB_WavelengthB", 254}, {L"DB_WavelengthC", 298}, {L"DB_WavelengthD", 380}, {L"DB_WLStart", 200},
        {L"DB_WLEnd", 400},       {L"DB_BeepMask", 14},     {L"DB_NegativeRange", 0}, {L"DB_LeakMode", 2},
        {L"DB_ChanSel", 0},       {L"DB_Brightness", 3},    {L"DB_RemoteKeyLock", 1}, {L"DB_DInCfg1", 0},
        {L"DB_DInCfg2", 0},       {L"DB_DOutCfg1", 1},      {L"DB_DOutCfg2", 1},      {L"DB_DOThreshA", 1000},
        {L"DB_DOThreshB", 2000},  {L"DB_ARatioA", 0},       {L"DB_AOffsetA", 0},      {L"DB_ARatioD", 0},
        {L"DB_AOffsetD", 0},
    };
    // The table lists 29 of the 33 integers; the other four are covered only by the child count:
    // 33 integers, the threshold and the base rate make 35. The stored kind is checked as well as
    // the value, so a setting that turned from an integer into a real would fail here even with an
    // equal number.
    for (const auto& [key, value] : integers) {
        EXPECT_EQ(node.GetValueKind(key), CKeyNode::Kind::Integer) << std::wstring(key).size();
        EXPECT_EQ(integer(node, key), value) << std::wstring(key).size();
    }
    double real = 0.0;
    EXPECT_EQ(node.GetValueKind(L"DB_DThreshold"), CKeyNode::Kind::Real);
    EXPECT_TRUE(node.GetValue(L"DB_DThreshold", real));
    EXPECT_EQ(real, 1.0);
    EXPECT_TRUE(node.GetValue(L"MET_DBTREE_dRate", real));
    EXPECT_EQ(real, 10.0);
    // The base rate, 33 integers and the threshold: nothing else is written.
    EXPECT_EQ(node.GetChildCount(), 35);
}

// Each entry changes one setting away from its default and follows it through comparison, storage,
// assignment and reset. A setting left out of any of these steps fails under its own name. Array
// settings are represented by a single element, such as wavelength D or offset B. A new setting
// needs an entry here, with a value that differs from its default, or the first two checks fail.
TEST(QorCommonMethod, EverySettingTravelsAndCounts) {
    const std::pair<const char*, std::function<void(Method&)>> changes[] = {
        {"rate", [](Method& m) { m.m_dRate = 5.0; }},
        {"sample rate", [](Method& m) { m.m_nSampleRate = 20; }},
        {"lamp", [](Method& m) { m.m_nLampState = Method::LAMP_OFF; }},
        {"time constant", [](Method& m) { m.m_nTimeConstIdx = 8; }},
        {"bandwidth", [](Method& m) { m.m_nBandWidth = 22; }},
        {"lamp mode", [](Method& m) { m.m_bAutoLampMode = true; }},
        {"D function", [](Method& m) { m.m_nDFunc = 6; }},
        {"D threshold", [](Method& m) { m.m_dDThreshold = 999.99; }},
        {"autozero", [](Method& m) { m.m_bStartAutozero = true; }},
        {"wavelength D", [](Method& m) { m.m_nWavelength[3] = 799; }},
        {"scan start", [](Method& m) { m.m_nWLStart = 210; }},
        {"scan end", [](Method& m) { m.m_nWLEnd = 390; }},
        {"beeps", [](Method& m) { m.m_nBeepMask = 31; }},
        {"negative range", [](Method& m) { m.m_nNegativeRange = 2; }},
        {"leak", [](Method& m) { m.m_nLeakMode = 3; }},
        {"display channel", [](Method& m) { m.m_nChanSel = 4; }},
        {"brightness", [](Method& m) { m.m_nBrightness = 7; }},
        {"key lock", [](Method& m) { m.m_nRemoteKeyLock = 0; }},
        {"input 2", [](Method& m) { m.m_nDInCfg[1] = 3; }},
        {"output 1", [](Method& m) { m.m_nDOutCfg[0] = 9; }},
        {"threshold S2", [](Method& m) { m.m_nDOThresh[1] = -100; }},
        {"ratio C", [](Method& m) { m.m_nARatio[2] = 6; }},
        {"offset B", [](Method& m) { m.m_nAOffset[1] = 500; }},
    };
    const Method defaults;
    for (const auto& [name, change] : changes) {
        Method source;
        change(source);
        // Both directions are checked, because the operator is a member of the object on its left
        // or takes it as first argument, and a one-sided comparison would pass in one order only.
        EXPECT_FALSE(source == defaults) << name;
        EXPECT_FALSE(defaults == source) << name;
        CKeyNode node(L"method");
        source.Save(&node);
        // Going through JSON text rather than the node itself also proves that the keys and
        // numbers survive serialization, for example the real threshold 999.99.
        auto parsed = kvo::base::parseKeyTreeJson(kvo::base::keyTreeToJson(node));
        // The assertion ends the test here, since loading from a null tree would only add
        // misleading failures.
        ASSERT_TRUE(parsed) << name;
        Method loaded;
        EXPECT_TRUE(loaded.Load(parsed.get())) << name;
        EXPECT_TRUE(loaded == source) << name;
        Method copy;
        copy = source;
        EXPECT_TRUE(copy == source) << name;
        // Resetting the changed copy shows that SetDefault restores the setting itself and does
        // not rely on a freshly constructed object.
        copy.SetDefault();
        EXPECT_TRUE(copy == defaults) << name;
    }
}

// The limit lies between 5e-7 and 2e-6 in both directions: 1.5 equals 1.5000005 but not 1.500002.
// The exact limit is left untested, because rounding in the sum would decide the result there.
TEST(QorCommonMethod, ThresholdComparedWithinItsTolerance) {
    const struct {
        double offset;
        bool equal;
    } cases[] = {{0.0, true}, {5e-7, true}, {-5e-7, true}, {2e-6, false}, {-2e-6, false}};
    for (const auto& c : cases) {
        Method a, b;
        a.m_dDThreshold = 1.5;
        b.m_dDThreshold = 1.5 + c.offset;
        EXPECT_EQ(a == b, c.equal) << c.offset;
    }
}

TEST(QorCommonMethod, AMethodMissingAKeyKeepsThatSetting) {
    Method source;
    source.m_nLeakMode = 0;
    source.m_nBrightness = 6;
    source.m_nAOffset[3] = -50;
    CKeyNode node(L"method");
    source.Save(&node);
    ASSERT_TRUE(node.RemoveChild(L"DB_LeakMode"));
    Method loaded;
    // The value 3 differs from the default 2 and from the source's 0, so the check after Load can
    // tell a kept setting from one that was reset or read.
    loaded.m_nLeakMode = 3;
    // False here means incomplete, not untouched: the keys that are present have been applied to
    // the object.
    EXPECT_FALSE(loaded.Load(&node));
    EXPECT_EQ(loaded.m_nLeakMode, 3);
    // Every key after the missing one was still read.
    EXPECT_EQ(loaded.m_nBrightness, 6);
    EXPECT_EQ(loaded.m_nAOffset[3], -50);
    // With the missing setting filled in by hand, full equality proves that no other setting was
    // lost.
    loaded.m_nLeakMode = 0;
    EXPECT_TRUE(loaded == source);

    // Without the base rate nothing else is read.
    CKeyNode noRate(L"method");
    source.Save(&noRate);
    ASSERT_TRUE(noRate.RemoveChild(L"MET_DBTREE_dRate"));
    Method untouched;
    EXPECT_FALSE(untouched.Load(&noRate));
    // The node holds brightness 6, so the default 3 shows that Load gave up before reaching the
    // settings.
    EXPECT_EQ(untouched.m_nBrightness, 3);
    EXPECT_FALSE(untouched.Load(nullptr));
}

TEST(QorCommonMethod, AnotherKindOfCommonPartIsReported) {
    // The capture must exist before the assignment, because it collects the assertion reports that
    // the test reads below.
    kvo::base::AssertCapture capture;
    Method qor;
    qor.m_nBandWidth = 12;
    CCommonDetectorMethod other;
    other.m_dRate = 2.0;
    // The cast selects the overload that takes the base type, which has to find out at run time
    // whether the other object is a Qor method.
    qor = static_cast<const CCommonMethod&>(other);
    EXPECT_EQ(qor.m_dRate, 2.0);       // the base part is copied
    EXPECT_EQ(qor.m_nBandWidth, 12);  // the rest stays
    // Without at least one report the call to back() below would be undefined, hence an assertion
    // that stops the test.
    ASSERT_GE(capture.count(), 1u);
    EXPECT_EQ(capture.reports().back().expression, L"dynamic_cast<const CQorCommonDetectorMethod *>(&a)");
    // Both rates are 2.0 by now, so the result is false because of the other object's type and not
    // because of a differing base value.
    EXPECT_FALSE(qor == static_cast<const CCommonMethod&>(other));
    EXPECT_EQ(capture.reports().back().expression, L"dynamic_cast<const CQorCommonDetectorMethod *>(&a)");
}

// Nearness is measured as a ratio, not as a difference: 15 lies 5 away from both 10 and 20, but
// 20/15 = 1.33 beats 15/10 = 1.5. Likewise 3 goes to 2, as 1.5 beats 5/3 = 1.67. Zero and negative
// rates end at 1, and rates above 20 end at 20.
TEST(QorCommonMethod, RatesSnapToTheNearestDetectorRate) {
    const struct {
        LONG rate;
        LONG snapped;
        int index;
    } cases[] = {
        {20, 20, 0}, {10, 10, 1}, {5, 5, 2}, {2, 2, 3}, {1, 1, 4},
        {0, 1, 4},   {-3, 1, 4},  {7, 5, 2},  // 1.4 against 10's 1.43
        {15, 20, 0},                          // 1.33 against 10's 1.5
        {100, 20, 0}, {3, 2, 3},  {4, 5, 2},
    };
    for (const auto& c : cases) {
        // The function overwrites both arguments, so it gets a copy of the rate and an index that
        // starts outside the valid range 0 to 4.
        LONG rate = c.rate;
        int index = -1;
        SnapToDetectorRate(rate, index);
        EXPECT_EQ(rate, c.snapped) << c.rate;
        EXPECT_EQ(index, c.index) << c.rate;
    }
}

// Non-finite values count as equal to one another, even infinity with NaN or with the opposite
// infinity, and as different from every finite number tried. Finite numbers compare by their
// distance: 1e-7 and -1e-7 are 2e-7 apart and equal, while 2e-6 and -2e-6 are 4e-6 apart and
// differ.
TEST(QorCommonMethod, RealNumbersEqualWithin) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double a, b;
        bool equal;
    } cases[] = {
        {0.0, -0.0, true},   {1e-7, -1e-7, true}, {1.0, -1.0, false},      {1.0, 1.0 + 5e-7, true},
        {1.0, 1.0 + 2e-6, false}, {inf, nan, true}, {-inf, inf, true},      {inf, 1.0, false},
        {1.0, nan, false},   {2e-6, -2e-6, false}, {-3.0, -3.0000005, true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsEqualWithin(c.a, c.b, 1e-6), c.equal) << c.a << " " << c.b;

    kvo::base::AssertCapture capture;
    // A tolerance of zero is misuse: the result is false even for identical numbers, and one
    // assertion is reported.
    EXPECT_FALSE(IsEqualWithin(1.0, 1.0, 0.0));
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"dDeltaEqual > 0");
}

TEST(QorTimeConstants, SmoothingWeights) {
    const double expected[] = {0.3296799539643607,   0.2340716616353513,    0.18126924692201818, 0.09516258196404048,
                               0.048770575499285984, 0.024690087971667385, 0.012422199506118559, 1.0,
                               1.0,                  1.0};
    // The comparison is exact, so a weight computed in a slightly different way can fail in its
    // last digit. The count must not exceed the ten expected values, or the loop would read past
    // them.
    for (int i = 0; i < kQorTimeConstWeightCount; ++i) EXPECT_EQ(GetQorTimeConstWeight(i), expected[i]) << i;
    // A new device smooths with the default method's "1 s".
    EXPECT_EQ(GetQorInitialTimeConstWeight(), 0.18126924692201818);
    // This ties the default index 2 to the initial weight; changing one without the other fails
    // here.
    EXPECT_EQ(GetQorTimeConstWeight(Method().m_nTimeConstIdx), GetQorInitialTimeConstWeight());
    // An index that names no time constant (a stored method from elsewhere, an
    // empty list selection) smooths nothing instead of reading past the table.
    for (LONG index : {-1L, 10L, 255L, -2147483647L - 1})
        EXPECT_EQ(GetQorTimeConstWeight(index), 1.0) << index;
}

}  // namespace
