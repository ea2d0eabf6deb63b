// The OrvexDAD common method part: its keys, order and defaults, the round
// trip of every setting, a method missing a key, misuse; the time-constant
// table and the lamp-state texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KeyNode.h"
#include "OrvexDADCommonDetectorMethod.h"
#include "kvo/base/assert.h"
#include "kvo/base/keytree_json.h"

namespace {

using OrvexMethod = COrvexDADCommonDetectorMethod;

// Order matters as well as content: child 0 is the rate, and children 1 to 7 must follow the
// integers array, so integers[i] is checked against GetChild(i + 1).
TEST(OrvexDADCommonMethod, DefaultsAsStoredUnderTheirKeysInOrder) {
    OrvexMethod method;
    CKeyNode node(L"method");
    method.Save(&node);
    const std::pair<const wchar_t*, long> integers[] = {
        {L"WavelengthA", 254}, {L"WavelengthB", 254}, {L"WavelengthC", 254}, {L"WavelengthD", 254},
        {L"TimeConstant", 3},  {L"LampState", 0},     {L"Autozero", 0},
    };
    // One rate and seven integers make eight. A different count stops the test here, because the
    // loop below dereferences the children by index.
    ASSERT_EQ(node.GetChildCount(), 8);
    EXPECT_EQ(std::wstring(node.GetChild(0)->GetName()), L"MET_DBTREE_dRate");
    double rate = 0.0;
    EXPECT_EQ(node.GetValueKind(L"MET_DBTREE_dRate"), CKeyNode::Kind::Real);
    EXPECT_TRUE(node.GetValue(L"MET_DBTREE_dRate", rate));
    EXPECT_EQ(rate, 10.0);
    for (int i = 0; i < 7; ++i) {
        const auto& [key, expected] = integers[i];
        EXPECT_EQ(std::wstring(node.GetChild(i + 1)->GetName()), key);
        // No default is -1, so a GetValue that leaves the variable alone cannot pass for a stored
        // 0, as LampState and Autozero have.
        long value = -1;
        EXPECT_EQ(node.GetValueKind(key), CKeyNode::Kind::Integer) << i;
        EXPECT_TRUE(node.GetValue(key, &value)) << i;
        EXPECT_EQ(value, expected) << i;
    }
    // SetDefault brings a changed method back to exactly these values.
    OrvexMethod changed;
    // The values must differ from the defaults (1.0 against 10.0, 300 against 254, 7 against 3),
    // or SetDefault could skip a field unnoticed.
    changed.m_dRate = 1.0;
    changed.m_nWavelength[2] = 300;
    changed.m_nTimeConstant = 7;
    changed.m_nLampState = OrvexMethod::LAMP_OFF;
    changed.m_nAutozero = 1;
    changed.SetDefault();
    EXPECT_TRUE(changed == method);
}

TEST(OrvexDADCommonMethod, EverySettingTravelsAndCounts) {
    // Each entry changes one setting to something other than its default, so a failure names the
    // setting that comparison, Save, Load or assignment leaves out.
    const std::pair<const char*, std::function<void(OrvexMethod&)>> changes[] = {
        {"rate", [](OrvexMethod& m) { m.m_dRate = 2.5; }},
        {"wavelength A", [](OrvexMethod& m) { m.m_nWavelength[0] = 220; }},
        {"wavelength D", [](OrvexMethod& m) { m.m_nWavelength[3] = 799; }},
        {"time constant", [](OrvexMethod& m) { m.m_nTimeConstant = 0; }},
        {"lamp", [](OrvexMethod& m) { m.m_nLampState = OrvexMethod::LAMP_ON; }},
        {"autozero", [](OrvexMethod& m) { m.m_nAutozero = 1; }},
    };
    const OrvexMethod reference;
    for (const auto& [name, change] : changes) {
        OrvexMethod changed;
        change(changed);
        // Compared from both sides, since operator== runs on a different object each time.
        EXPECT_FALSE(changed == reference) << name;
        EXPECT_FALSE(reference == changed) << name;
        CKeyNode node(L"method");
        changed.Save(&node);
        // Starts from the defaults, so it can equal the changed method only if Load brought the
        // altered value across.
        OrvexMethod loaded;
        EXPECT_TRUE(loaded.Load(&node)) << name;
        EXPECT_TRUE(loaded == changed) << name;
        auto parsed = kvo::base::parseKeyTreeJson(kvo::base::keyTreeToJson(node));
        // Stops on a failed parse, as parsed.get() would hand Load a null node.
        ASSERT_TRUE(parsed) << name;
        OrvexMethod fromFile;
        EXPECT_TRUE(fromFile.Load(parsed.get())) << name;
        EXPECT_TRUE(fromFile == changed) << name;
        OrvexMethod copy;
        // Assigned to an existing object on purpose: initialising it from changed would run the
        // copy constructor and not operator=.
        copy = changed;
        EXPECT_TRUE(copy == changed) << name;
    }
}

TEST(OrvexDADCommonMethod, AMissingKeyKeepsItsSettingAndTheRestIsRead) {
    OrvexMethod source;
    source.m_nWavelength[1] = 280;
    source.m_nTimeConstant = 5;
    source.m_nLampState = OrvexMethod::LAMP_OFF;
    source.m_nAutozero = 1;
    for (const wchar_t* missing : {L"LampState", L"WavelengthA", L"TimeConstant", L"Autozero"}) {
        CKeyNode node(L"method");
        source.Save(&node);
        // Were the key not really removed, the node would still be complete and the false expected
        // from Load would have no cause.
        ASSERT_TRUE(node.RemoveChild(missing));
        OrvexMethod loaded;
        // The message gives the key's length, which tells the rows apart: 9 for LampState, 11 for
        // WavelengthA, 12 for TimeConstant, 8 for Autozero.
        EXPECT_FALSE(loaded.Load(&node)) << std::wstring(missing).size();
        // Every other key arrived; the missing one kept its default.
        CKeyNode again(L"method");
        // Save writes the missing key again from the loaded method, so it has to be removed once
        // more before the two nodes can match.
        loaded.Save(&again);
        again.RemoveChild(missing);
        EXPECT_TRUE(again == node) << std::wstring(missing).size();
    }
    // Without the rate the base refuses and nothing else is read.
    CKeyNode node(L"method");
    source.Save(&node);
    ASSERT_TRUE(node.RemoveChild(L"MET_DBTREE_dRate"));
    OrvexMethod loaded;
    EXPECT_FALSE(loaded.Load(&node));
    // The source holds 1 here, so the default 0 shows that Load stopped before this key.
    EXPECT_EQ(loaded.m_nAutozero, 0);
    EXPECT_FALSE(loaded.Load(nullptr));
}

TEST(OrvexDADCommonMethod, AnotherKindOfCommonPartIsReported) {
    // Must exist before the mismatched assignment, so that the report is collected here and can be
    // counted.
    kvo::base::AssertCapture capture;
    CCommonDetectorMethod plain;
    plain.m_dRate = 5.0;
    OrvexMethod method;
    method.m_nAutozero = 1;
    // The cast hides the argument's class from the overload choice, so the mismatch is found only
    // at run time by the dynamic_cast named in the report.
    method = static_cast<const CCommonMethod&>(plain);
    // The base part is copied, the rest stays.
    EXPECT_EQ(method.m_dRate, 5.0);
    EXPECT_EQ(method.m_nAutozero, 1);
    ASSERT_EQ(capture.count(), 1u);
    // The text includes the parameter name and the spacing, so rewording the asserted expression
    // in the operator also changes this expectation.
    EXPECT_EQ(capture.reports()[0].expression, L"dynamic_cast<const COrvexDADCommonDetectorMethod *>(& a)");
    EXPECT_FALSE(method == static_cast<const CCommonMethod&>(plain));
    EXPECT_EQ(capture.count(), 2u);
}

TEST(OrvexDADCommonMethod, TimeConstantTable) {
    // a = 2 / (10 T - 1): the coefficient of each time constant T.
    const struct {
        const wchar_t* text;
        // For 0.5 s this is 2 / (5 - 1) = 0.5. For 0.3 s it is 2 / (3 - 1) = 1, where the new
        // value simply replaces the old one.
        double coefficient;
    } rows[] = {
        {L"0.3 s", 1.0},
        {L"0.5 s", 0.5},
        {L"0.75 s", 0.3076923076923077},
        {L"1 s", 0.22222222222222224},
        {L"2 s", 0.10526315789473685},
        {L"4 s", 0.05128205128205129},
        {L"8 s", 0.02531645569620253},
        {L"16 s", 0.012578616352201259},
    };
    // The loop runs to the table's own count, so rows must be just as long or it would be read
    // past its end.
    ASSERT_EQ(std::size(rows), static_cast<std::size_t>(kOrvexDADTimeConstantCount));
    for (int i = 0; i < kOrvexDADTimeConstantCount; ++i) {
        EXPECT_EQ(std::wstring(g_OrvexDADTimeConstants[i].text), rows[i].text) << i;
        double coefficient = -1.0;
        EXPECT_TRUE(GetOrvexDADTimeConstantCoefficient(i, coefficient)) << i;
        // Compared without tolerance: computing the coefficient with another order of operations
        // may change the last bit and fail here.
        EXPECT_EQ(coefficient, rows[i].coefficient) << i;  // to the last digit
    }
    // The method's default (1 s) smooths a step from 0 to 90 to 20 after one
    // line and to 35.56 after two.
    double a = 0.0;
    ASSERT_TRUE(GetOrvexDADTimeConstantCoefficient(OrvexMethod::kDefaultTimeConstant, a));
    const double first = a * 90.0;
    EXPECT_NEAR(first, 20.0, 1e-12);
    // With a = 2/9 the second line gives 20 + 7/9 * 20 = 35.5556, which lies within 0.005 of the
    // rounded 35.56.
    EXPECT_NEAR(a * 90.0 + (1.0 - a) * first, 35.56, 0.005);
    // An index outside the table names no time constant.
    for (long outside : {-1L, 8L, 100L}) {
        double untouched = 42.0;
        // -1 and 8 lie just beside the valid 0 to 7. The call must return false and leave the
        // caller's variable as it was.
        EXPECT_FALSE(GetOrvexDADTimeConstantCoefficient(outside, untouched)) << outside;
        EXPECT_EQ(untouched, 42.0);
    }
}

TEST(OrvexDADCommonMethod, LampStateTexts) {
    const wchar_t* texts[] = {L"Keep State", L"Turn On", L"Turn Off"};
    for (int i = 0; i < 3; ++i) {
        CString text;
        ASSERT_NE(g_nOrvexDADLampStateIds[i], 0u);
        EXPECT_TRUE(text.LoadString(g_nOrvexDADLampStateIds[i]));
        EXPECT_EQ(std::wstring(text.GetString()), texts[i]);
    }
    // A zero id follows the three texts and marks the end of the list, which is why none of the
    // real ids may be 0.
    EXPECT_EQ(g_nOrvexDADLampStateIds[3], 0u);
}

}  // namespace
