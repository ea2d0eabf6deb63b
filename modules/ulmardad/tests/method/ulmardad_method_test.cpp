// The UlmarDAD channel method: the keys, order and defaults of both parts,
// every setting through the key tree and its file form and into comparison
// and copy, the tolerances, the station's flags byte, a method missing a key,
// the fields the subdevice reads and writes, and the value lists with the
// rate matching.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KeyNode.h"
#include "UlmarDAD_DetectorMethodValues.h"
#include "UlmarDAD_DetectorPoolMethod.h"
#include "kvo/base/assert.h"
#include "kvo/base/keytree_json.h"
#include "ulmardad_method_fakes.h"

namespace {

using UdCommon = CUlmarDADCommonDetectorMethod;
using UdSpecific = CUlmarDAD_DetectorSpecificMethod;

// Lists the child names in stored order, so a comparison with it fails on a missing key, an extra
// key or a changed order alike.
std::vector<std::wstring> UdKeys(const CKeyNode& node) {
    std::vector<std::wstring> keys;
    for (int i = 0; i < node.GetChildCount(); ++i) keys.emplace_back(node.GetChild(i)->GetName());
    return keys;
}

// Checks the stored kind as well as the value: a setting written as an integer would fail here
// even if its number were right. The value starts at -1.0, which none of the defaults read through
// this helper equals.
double UdReal(const CKeyNode& node, LPCTSTR key) {
    double value = -1.0;
    EXPECT_EQ(node.GetValueKind(key), CKeyNode::Kind::Real) << key;
    EXPECT_TRUE(node.GetValue(key, value)) << key;
    return value;
}

// The integer counterpart of UdReal, starting at -1 for the same reason.
long UdInteger(const CKeyNode& node, LPCTSTR key) {
    long value = -1;
    EXPECT_EQ(node.GetValueKind(key), CKeyNode::Kind::Integer) << key;
    EXPECT_TRUE(node.GetValue(key, &value)) << key;
    return value;
}

// `Part` saved, then loaded into a fresh part from the tree and from its
// file form; both must equal the original.
template <class Part>
void UdExpectRoundTrip(const Part& original, const char* name) {
    CKeyNode node(L"method");
    // The cast is there because Save is called on a part that callers hand over as const.
    const_cast<Part&>(original).Save(&node);
    Part loaded;
    EXPECT_TRUE(loaded.Load(&node)) << name;
    EXPECT_TRUE(loaded == original) << name;
    // The second pass goes through the JSON text and back, so a value that the tree holds but the
    // text loses or rounds too far shows up as an inequality.
    auto parsed = kvo::base::parseKeyTreeJson(kvo::base::keyTreeToJson(node));
    // Stops here on a failed parse, since the result is dereferenced next.
    ASSERT_TRUE(parsed) << name;
    Part fromFile;
    EXPECT_TRUE(fromFile.Load(parsed.get())) << name;
    EXPECT_TRUE(fromFile == original) << name;
}

// Pins the key names, their order and their kinds, since methods already stored are read back by
// them. A changed key or default shows here, not in the round trips, where Save and Load would
// change together.
TEST(UlmarDADMethodParts, DefaultsAsStoredUnderTheirKeysInOrder) {
    UdCommon common;
    CKeyNode c(L"common");
    common.Save(&c);
    EXPECT_EQ(UdKeys(c), (std::vector<std::wstring>{L"MET_DBTREE_dRate", L"TimeConstant", L"HalfWidth", L"LampState",
                                                    L"Autozero", L"DFunction", L"DThreshold"}));
    EXPECT_EQ(UdReal(c, L"MET_DBTREE_dRate"), 10.0);
    EXPECT_EQ(UdInteger(c, L"TimeConstant"), 2);
    EXPECT_EQ(UdInteger(c, L"HalfWidth"), 4);
    EXPECT_EQ(UdInteger(c, L"LampState"), 0);
    EXPECT_EQ(UdInteger(c, L"Autozero"), 0);
    EXPECT_EQ(UdInteger(c, L"DFunction"), 0);
    EXPECT_EQ(UdReal(c, L"DThreshold"), 1.0);

    UdSpecific specific;
    CKeyNode s(L"specific");
    specific.Save(&s);
    EXPECT_EQ(UdKeys(s), (std::vector<std::wstring>{L"MET_DBTREE_dRange", L"Wavelength", L"Absorbance"}))
        << "the flags are the station's and never written";
    EXPECT_EQ(UdReal(s, L"MET_DBTREE_dRange"), 10000.0);
    EXPECT_EQ(UdReal(s, L"Wavelength"), 254.0);
    EXPECT_EQ(UdReal(s, L"Absorbance"), 0.0);
    // The flags have their default in memory although Save writes no key for them.
    EXPECT_EQ(specific.m_ExtSign, 0x01);
    EXPECT_EQ(std::wstring(specific.GetClassName()), L"ULMARDAD_DetectorSpecificMethod");
    EXPECT_EQ(std::wstring(CUlmarDAD_DetectorPoolMethod().GetClassName()), L"ULMARDAD_DetectorPoolMethod");

    // SetDefault brings changed parts back to exactly these values.
    UdCommon changedCommon = UlmarDADChangedCommon();
    // Each setting in this part was moved off its default beforehand, so one that SetDefault
    // forgot would break the equality.
    changedCommon.SetDefault();
    EXPECT_TRUE(changedCommon == common);
    UdSpecific changedSpecific;
    changedSpecific.m_dRange = 5.0;
    changedSpecific.m_dWavelength = 300.0;
    changedSpecific.m_dAbsorbance = 7.0;
    changedSpecific.m_ExtSign = 0x06;
    changedSpecific.SetDefault();
    EXPECT_TRUE(changedSpecific == specific);
    // Checked apart from the equality above, because comparison looks at bits 0 to 2 only and
    // would let a difference in the higher bits pass.
    EXPECT_EQ(changedSpecific.m_ExtSign, 0x01);
}

// Changes one setting at a time. A setting left out of the comparison fails the inequality, one
// left out of Save or Load fails the round trip, and one left out of the assignment fails the
// copy. A new setting needs its own row here to be covered.
TEST(UlmarDADMethodParts, EverySettingTravelsAndCounts) {
    const std::pair<const char*, std::function<void(UdCommon&)>> commonChanges[] = {
        {"rate", [](UdCommon& m) { m.m_dRate = 2.0; }},
        {"time constant", [](UdCommon& m) { m.m_nTimeConstant = 6; }},
        {"half width", [](UdCommon& m) { m.m_nHalfWidth = 15; }},
        {"lamp", [](UdCommon& m) { m.m_nLampState = ULMARDAD_LAMP_ON; }},
        {"autozero", [](UdCommon& m) { m.m_nAutozero = 1; }},
        {"D function", [](UdCommon& m) { m.m_nDFunction = ULMARDAD_DFUNC_A_OVER_B; }},
        {"threshold", [](UdCommon& m) { m.m_dDThreshold = 0.55; }},
    };
    const UdCommon commonReference;
    for (const auto& [name, change] : commonChanges) {
        UdCommon changed;
        change(changed);
        // Compared both ways round, so that neither operand's side may skip the setting.
        EXPECT_FALSE(changed == commonReference) << name;
        EXPECT_FALSE(commonReference == changed) << name;
        UdExpectRoundTrip(changed, name);
        UdCommon copy;
        // The cast selects the assignment that takes the base class reference, the one used when
        // the caller knows only the base type; without it the part's own copy assignment would be
        // chosen.
        copy = static_cast<const CCommonMethod&>(changed);
        EXPECT_TRUE(copy == changed) << name;
    }
    const std::pair<const char*, std::function<void(UdSpecific&)>> specificChanges[] = {
        {"range", [](UdSpecific& m) { m.m_dRange = 2000.0; }},
        {"wavelength", [](UdSpecific& m) { m.m_dWavelength = 620.0; }},
        {"absorbance", [](UdSpecific& m) { m.m_dAbsorbance = -12.25; }},
    };
    const UdSpecific specificReference;
    for (const auto& [name, change] : specificChanges) {
        UdSpecific changed;
        change(changed);
        EXPECT_FALSE(changed == specificReference) << name;
        UdExpectRoundTrip(changed, name);
        UdSpecific copy;
        // As with the common part, the cast leads to the assignment from the base class.
        copy = static_cast<const CSpecificMethod&>(changed);
        EXPECT_TRUE(copy == changed) << name;
    }
}

// Brackets the tolerance of 1e-6: a difference of 0.5e-6 counts as equal, one of 2e-6 does not.
TEST(UlmarDADMethodParts, RealsCompareWithinAMillionth) {
    struct Case {
        const char* name;
        double delta;
        bool equal;
    };
    const Case cases[] = {{"0.5e-6 apart", 0.5e-6, true}, {"2e-6 apart", 2e-6, false}};
    for (const auto& c : cases) {
        UdCommon a, b;
        b.m_dDThreshold = a.m_dDThreshold + c.delta;
        EXPECT_EQ(a == b, c.equal) << c.name << " threshold";
        UdSpecific s, t;
        t.m_dWavelength = s.m_dWavelength + c.delta;
        EXPECT_EQ(s == t, c.equal) << c.name << " wavelength";
        // Takes the wavelength difference away again, so that the next comparison depends on the
        // absorbance alone.
        t = s;
        t.m_dAbsorbance = s.m_dAbsorbance + c.delta;
        EXPECT_EQ(s == t, c.equal) << c.name << " absorbance";
    }
}

// Load tells two absences apart. Without the m_Instrument child it succeeds and sets the default
// flags 0x01; with the child but without m_ExtSign it fails and leaves the flags as they were. A
// stored value is cut to its low byte: 0x1F6 becomes 0xF6, with the bits that mean nothing kept.
TEST(UlmarDADMethodParts, FlagsComeFromTheStationsInstrumentData) {
    struct Case {
        const char* name;
        bool child;
        bool key;
        long stored;
        bool loads;
        BYTE flags;
    };
    const Case cases[] = {
        {"no instrument data: the default", false, false, 0, true, 0x01},
        {"stored flags, low byte whole", true, true, 0x1F6, true, 0xF6},
        {"stored zero", true, true, 0, true, 0x00},
        {"instrument data without the flags", true, false, 0, false, 0x04},
    };
    for (const auto& c : cases) {
        UdSpecific written;
        CKeyNode node(L"specific");
        // Save writes no flags, so the station's child node is added by hand below.
        written.Save(&node);
        if (c.child) {
            CKeyNode* instrument = node.AddChild(L"m_Instrument");
            if (c.key) instrument->SetValue(L"m_ExtSign", c.stored);
        }
        UdSpecific loaded;
        // A starting value that is neither the default nor any stored value, so a flag byte left
        // alone can be told from one that was set.
        loaded.m_ExtSign = 0x04;
        EXPECT_EQ(loaded.Load(&node), c.loads) << c.name;
        EXPECT_EQ(loaded.m_ExtSign, c.flags) << c.name;
    }
}

TEST(UlmarDADMethodParts, AChangeOfTheFlagOrOfTheFieldMakesMethodsDiffer) {
    struct Case {
        BYTE a, b;
        bool equal;
    };
    // Bits 3..7 mean nothing; bit 0 and the field of bits 1-2 each count on
    // their own, so a method whose field alone changed is sent again.
    const Case cases[] = {{0x01, 0x01, true}, {0x01, 0xF9, true}, {0x01, 0x00, false},
                          {0x01, 0x03, false}, {0x02, 0x04, false}, {0x00, 0x07, false}};
    for (const auto& c : cases) {
        UdSpecific a, b;
        a.m_ExtSign = c.a;
        b.m_ExtSign = c.b;
        EXPECT_EQ(a == b, c.equal) << int(c.a) << " " << int(c.b);
        UdSpecific copy;
        copy = static_cast<const CSpecificMethod&>(b);
        // Assignment carries the whole byte, including the bits the comparison ignores: 0xF9
        // arrives as 0xF9.
        EXPECT_EQ(copy.m_ExtSign, c.b);
    }
}

// `stored` saved without `key` and loaded into a fresh part: the load fails,
// the part keeps its own (default) value there and takes every other stored
// value.
template <class Part, class KeepDefault>
void UdExpectMissingKeyKept(const Part& stored, const wchar_t* key, KeepDefault keepDefault) {
    CKeyNode node(L"part");
    const_cast<Part&>(stored).Save(&node);
    // Asserted, because a misspelt key would otherwise leave the node complete and the test would
    // fail for the wrong reason.
    ASSERT_TRUE(node.RemoveChild(key)) << key;
    Part loaded;
    EXPECT_FALSE(loaded.Load(&node)) << key;
    // The expected part is the stored one with just the missing setting put back to its default.
    // Equality then proves both halves: the missing setting was kept, and the load went on to read
    // the keys behind the gap.
    Part expected = stored;
    keepDefault(expected);
    EXPECT_TRUE(loaded == expected) << key;
}

TEST(UlmarDADMethodParts, AMissingKeyKeepsItsSettingAndFailsTheLoad) {
    const std::pair<const wchar_t*, std::function<void(UdCommon&)>> commonKeys[] = {
        {L"TimeConstant", [](UdCommon& m) { m.m_nTimeConstant = UdCommon::kDefaultTimeConstant; }},
        {L"HalfWidth", [](UdCommon& m) { m.m_nHalfWidth = UdCommon::kDefaultHalfWidth; }},
        {L"LampState", [](UdCommon& m) { m.m_nLampState = ULMARDAD_LAMP_KEEP; }},
        {L"Autozero", [](UdCommon& m) { m.m_nAutozero = 0; }},
        {L"DFunction", [](UdCommon& m) { m.m_nDFunction = ULMARDAD_DFUNC_D; }},
        {L"DThreshold", [](UdCommon& m) { m.m_dDThreshold = UdCommon::kDefaultDThreshold; }},
    };
    // The changed part has each setting away from its default, so a default found after loading
    // can only be one that was kept.
    for (const auto& [key, keepDefault] : commonKeys) UdExpectMissingKeyKept(UlmarDADChangedCommon(), key, keepDefault);
    const std::pair<const wchar_t*, std::function<void(UdSpecific&)>> specificKeys[] = {
        {L"Wavelength", [](UdSpecific& m) { m.m_dWavelength = UdSpecific::kDefaultWavelength; }},
        {L"Absorbance", [](UdSpecific& m) { m.m_dAbsorbance = 0.0; }},
    };
    // Values away from the defaults here too, for the same reason.
    UdSpecific stored;
    stored.m_dRange = 500.0;
    stored.m_dWavelength = 333.0;
    stored.m_dAbsorbance = 1.5;
    for (const auto& [key, keepDefault] : specificKeys) UdExpectMissingKeyKept(stored, key, keepDefault);
}

// Assigning from or comparing with a part of another class raises an assertion report instead of
// failing hard. The assignment leaves this class's own settings as they were, and the comparison
// answers false.
TEST(UlmarDADMethodParts, AnotherClassOfPartIsReportedAndUnequal) {
    kvo::base::AssertCapture capture;
    CCommonDetectorMethod plainCommon;
    UdCommon common;
    common.m_nHalfWidth = 9;
    common = static_cast<const CCommonMethod&>(plainCommon);
    EXPECT_EQ(common.m_nHalfWidth, 9) << "only the base part is copied";
    EXPECT_FALSE(common == static_cast<const CCommonMethod&>(plainCommon));
    CDetectorSpecificMethod plainSpecific;
    UdSpecific specific;
    specific.m_dWavelength = 300.0;
    specific = static_cast<const CSpecificMethod&>(plainSpecific);
    EXPECT_EQ(specific.m_dWavelength, 300.0);
    EXPECT_FALSE(specific == static_cast<const CSpecificMethod&>(plainSpecific));
    // One report for each of the two assignments and the two comparisons.
    EXPECT_EQ(capture.count(), 4u);
}

// Follows the fields from the pool's defaults through a full write, an absorbance-only write, and
// a save and load.
TEST(UlmarDADMethodFields, ThePoolOffersItsFieldsWholeAndTheStreamTouchesOnlyTheAbsorbance) {
    CUlmarDAD_DetectorPoolMethod pool(FALSE);
    const ULMARDAD_METHOD_FIELDS defaults = pool.GetUlmarDADFields();
    EXPECT_EQ(defaults.Rate, 10.0);
    EXPECT_EQ(defaults.TimeConstant, 2);
    EXPECT_EQ(defaults.HalfWidth, 4);
    EXPECT_FALSE(defaults.Autozero);
    EXPECT_EQ(defaults.Wavelength, 254.0);

    // Sets each field that is read back below to a value other than its default, so one that
    // SetUlmarDADFields failed to pass on would show.
    ULMARDAD_METHOD_FIELDS f;
    f.Rate = 5.0;
    f.TimeConstant = 6;
    f.HalfWidth = 11;
    f.LampState = ULMARDAD_LAMP_OFF;
    f.Autozero = true;
    f.DFunction = ULMARDAD_DFUNC_A_OVER_B;
    f.DThreshold = 2.5;
    f.Wavelength = 280.0;
    f.Absorbance = 4.75;
    IUlmarDADMethodFields& fields = pool;
    fields.SetUlmarDADFields(f);
    // Reads the parts directly rather than through GetUlmarDADFields, so a mistake made alike in
    // the write and the read of the fields cannot cancel out.
    const UdCommon& c = pool.Common();
    EXPECT_EQ(c.m_dRate, 5.0);
    EXPECT_EQ(c.m_nTimeConstant, 6);
    EXPECT_EQ(c.m_nHalfWidth, 11);
    EXPECT_EQ(c.m_nLampState, ULMARDAD_LAMP_OFF);
    // The field is a bool while the stored setting is an integer: true must become 1.
    EXPECT_EQ(c.m_nAutozero, 1);
    EXPECT_EQ(c.m_nDFunction, ULMARDAD_DFUNC_A_OVER_B);
    EXPECT_EQ(c.m_dDThreshold, 2.5);
    EXPECT_EQ(pool.Specific().m_dWavelength, 280.0);
    EXPECT_EQ(pool.Specific().m_dAbsorbance, 4.75);

    // Only the absorbance may move, from 4.75 to -0.5; the settings written above must still be
    // there afterwards.
    fields.SetAbsorbance(-0.5);
    const ULMARDAD_METHOD_FIELDS after = fields.GetUlmarDADFields();
    EXPECT_EQ(after.Absorbance, -0.5);
    EXPECT_EQ(after.Wavelength, 280.0);
    EXPECT_EQ(after.DThreshold, 2.5);
    EXPECT_TRUE(after.Autozero);

    // The absorbance is saved with the method and comes back with it.
    CKeyNode node(L"method");
    ASSERT_TRUE(pool.Save(&node));
    CUlmarDAD_DetectorPoolMethod loaded(FALSE);
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_EQ(loaded.GetUlmarDADFields().Absorbance, -0.5);
    // Compares the whole pool methods, so the other settings must have made the trip along with
    // the absorbance.
    EXPECT_TRUE(loaded == pool);
}

// Nearest is meant by ratio, not by difference, so the border between two neighbouring rates is
// their geometric mean. For 20 and 10 that is sqrt(200), about 14.1421, while the arithmetic
// middle would be 15. A rate of 7 goes to 5 because 7/5 = 1.4 is less than 10/7 = 1.43. Rates
// beyond either end take the end value. The index counts from the fastest rate: 0 for 20 Hz, 4 for
// 1 Hz.
TEST(UlmarDADMethodValues, RatesMatchTheNearestByRatio) {
    struct Case {
        double rate;
        double matched;
        unsigned index;
    };
    const Case cases[] = {
        {20.0, 20.0, 0}, {14.143, 20.0, 0}, {14.142, 10.0, 1} /* 14.142 < sqrt(200): nearer 10 by ratio */,
        {3.0, 2.0, 3} /* 1.5 against 1.67 for 5 Hz */, {0.1, 1.0, 4}, {1000.0, 20.0, 0}, {7.0, 5.0, 2},
    };
    for (const auto& c : cases) {
        // A copy, because the matched rate is written back into the argument.
        double rate = c.rate;
        // Starts outside the list of five rates, so an index that was not set is noticed.
        unsigned index = 99;
        EXPECT_TRUE(UlmarDADMatchRate(rate, index)) << c.rate;
        EXPECT_EQ(rate, c.matched) << c.rate;
        EXPECT_EQ(index, c.index) << c.rate;
    }
}

// A refused rate leaves both arguments untouched, so a caller that ignores the result goes on with
// its old values. Zero itself is refused, not only negative rates.
TEST(UlmarDADMethodValues, ARateNotAboveZeroIsReportedAndLeft) {
    for (const double bad : {0.0, -5.0}) {
        kvo::base::AssertCapture capture;
        double rate = bad;
        unsigned index = 7;
        EXPECT_FALSE(UlmarDADMatchRate(rate, index));
        EXPECT_EQ(rate, bad);
        EXPECT_EQ(index, 7u);
        ASSERT_EQ(capture.count(), 1u);
        EXPECT_EQ(capture.reports()[0].expression, L"dRate>0");
    }
}

// The index here is that of the matched rate. The widths tested equal 20 / (60 * rate) minutes:
// 20/1200 = 0.0167 at 20 Hz, 20/300 = 0.0667 at 5 Hz and 20/60 = 0.3333 at 1 Hz.
TEST(UlmarDADMethodValues, PeakWidthsAndTextsByIndex) {
    EXPECT_EQ(std::wstring(FormatUlmarDADMinPeakWidth(0).GetString()), L"(Min. peak width at base 0.0167 min)");
    EXPECT_EQ(std::wstring(FormatUlmarDADMinPeakWidth(4).GetString()), L"(Min. peak width at base 0.3333 min)");
    EXPECT_NEAR(UlmarDADMinPeakWidth(2), 20.0 / 300.0, 1e-12);
    // The first index on each side of the valid 0 to 4: the width is then 0 and the text empty,
    // with no number in it.
    for (const int outside : {-1, 5}) {
        EXPECT_EQ(UlmarDADMinPeakWidth(outside), 0.0) << outside;
        EXPECT_TRUE(FormatUlmarDADMinPeakWidth(outside).IsEmpty()) << outside;
    }
    // Index 0 and 6 are the ends of the time constant list. Unlike the peak widths, the value
    // texts fall back to the plain number for an unknown value, so an odd stored setting stays
    // visible.
    EXPECT_EQ(std::wstring(UlmarDADTimeConstantText(0).GetString()), L"0.5 s");
    EXPECT_EQ(std::wstring(UlmarDADTimeConstantText(6).GetString()), L"16 s");
    EXPECT_EQ(std::wstring(UlmarDADTimeConstantText(7).GetString()), L"7") << "no text: the number";
    EXPECT_EQ(std::wstring(UlmarDADDFunctionText(ULMARDAD_DFUNC_A_OVER_B).GetString()), L"A/B");
    EXPECT_EQ(std::wstring(UlmarDADDFunctionText(-1).GetString()), L"-1");
    EXPECT_EQ(std::wstring(UlmarDADLampStateText(ULMARDAD_LAMP_KEEP).GetString()), L"Keep State");
    EXPECT_EQ(std::wstring(UlmarDADLampStateText(ULMARDAD_LAMP_OFF).GetString()), L"Turn Off");
    EXPECT_EQ(std::wstring(UlmarDADLampStateText(3).GetString()), L"3");
}

}  // namespace
