// The detector method parts: defaults, key-tree round trips, the older
// keys read as fallbacks, copy and comparison across classes, mode flags.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "CommonDetectorMethod.h"
#include "KeyNode.h"
#include "PDADetectorSpecificMethod.h"
#include "kvo/base/assert.h"

namespace {

// NaN compares unequal even to itself, so tests that use it need isnan rather than an equality
// check.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A node holding the given double keys.
struct Keys {
    std::vector<std::pair<const wchar_t*, double>> values;
    CKeyNode make() const {
        CKeyNode node(L"method");
        for (const auto& [key, value] : values) node.SetValue(key, value);
        return node;
    }
};

// Names come in child order, so comparing the list checks which keys were written, their order and
// that there are no extras.
std::vector<std::wstring> childNames(const CKeyNode& node) {
    std::vector<std::wstring> names;
    for (int i = 0; i < node.GetChildCount(); ++i) names.push_back(node.GetChild(i)->GetName());
    return names;
}

TEST(MethodParts, DefaultsOfEveryLevel) {
    CPDADetectorSpecificMethod pda;
    // Each field first gets a value other than its default, so a field that SetDefault forgot
    // would keep it and fail below.
    pda.m_dRange = 1;
    pda.m_dFrom = 2;
    pda.m_dTo = 3;
    pda.m_dStep = 4;
    pda.m_bFlag = true;
    pda.SetDefault();
    EXPECT_EQ(pda.m_dRange, 10000.0);
    EXPECT_EQ(pda.m_dFrom, 190.0);
    EXPECT_EQ(pda.m_dTo, 450.0);
    EXPECT_EQ(pda.m_dStep, 1.0);
    EXPECT_FALSE(pda.m_bFlag);
    EXPECT_EQ(CDetectorSpecificMethod().m_dRange, 10000.0);
    CCommonDetectorMethod common;
    EXPECT_EQ(common.m_dRate, 10.0);
    EXPECT_EQ(common.GetRefCount(), 0);
}

TEST(MethodParts, SaveWritesOnlyThePrefixedKeys) {
    CPDADetectorSpecificMethod pda;
    pda.m_dRange = 500;
    pda.m_dFrom = 200;
    pda.m_dTo = 300;
    pda.m_dStep = 2;
    CKeyNode node(L"m");
    pda.Save(&node);
    // The list is exact: the PDA part writes its four numbers and no key for m_bFlag.
    EXPECT_EQ(childNames(node), (std::vector<std::wstring>{L"MET_DBTREE_dRange", L"MET_DBTREE_dFrom",
                                                           L"MET_DBTREE_dTo", L"MET_DBTREE_dStep"}));
    CCommonDetectorMethod common;
    common.m_dRate = 20;
    CKeyNode c(L"c");
    common.Save(&c);
    EXPECT_EQ(childNames(c), (std::vector<std::wstring>{L"MET_DBTREE_dRate"}));

    CPDADetectorSpecificMethod back;
    ASSERT_TRUE(back.Load(&node));
    EXPECT_TRUE(back == pda);
    CCommonDetectorMethod commonBack;
    ASSERT_TRUE(commonBack.Load(&c));
    EXPECT_EQ(commonBack.m_dRate, 20.0);

    // A null node: nothing written, nothing loaded.
    pda.Save(nullptr);
    common.Save(nullptr);
    EXPECT_FALSE(back.Load(nullptr));
    EXPECT_FALSE(commonBack.Load(nullptr));
}

// The three levels load the same node, and each asks for more: the detector level needs the range,
// the MS level also from and to, the PDA level also the step. A missing key makes the answer false
// but does not stop the load. In "no range" the range stays 1, yet 8, 9 and 3 are still read.
TEST(MethodParts, SpecificLoadsReadEveryKeyAndAnswerWhetherAllWereThere) {
    struct Row {
        const char* name;
        Keys keys;
        bool detector, ms, pda;  // results of the three levels
        double range, from, to, step;  // what the PDA level holds afterwards (start: 1, 2, 3, 4)
    } rows[] = {
        {"all keys", {{{L"MET_DBTREE_dRange", 7}, {L"MET_DBTREE_dFrom", 8}, {L"MET_DBTREE_dTo", 9},
                       {L"MET_DBTREE_dStep", 0.5}}},
         true, true, true, 7, 8, 9, 0.5},
        {"older range only", {{{L"Range", 5000}}}, true, false, false, 5000, 2, 3, 4},
        {"prefixed range wins", {{{L"Range", 1}, {L"MET_DBTREE_dRange", 6}}}, true, false, false, 6, 2, 3, 4},
        {"no range", {{{L"MET_DBTREE_dFrom", 8}, {L"MET_DBTREE_dTo", 9}, {L"MET_DBTREE_dStep", 3}}},
         false, false, false, 1, 8, 9, 3},
        {"step missing", {{{L"MET_DBTREE_dRange", 7}, {L"MET_DBTREE_dFrom", 8}, {L"MET_DBTREE_dTo", 9}}},
         true, true, false, 7, 8, 9, 4},
        {"empty node", {}, false, false, false, 1, 2, 3, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CKeyNode node = r.keys.make();
        CDetectorSpecificMethod detector;
        CMSDetectorSpecificMethod ms;
        CPDADetectorSpecificMethod pda;
        // The start values differ from the defaults, so a field left at 2, for instance, was
        // neither loaded nor reset to 190.
        pda.m_dRange = 1;
        pda.m_dFrom = 2;
        pda.m_dTo = 3;
        pda.m_dStep = 4;
        EXPECT_EQ(detector.Load(&node), r.detector);
        EXPECT_EQ(ms.Load(&node), r.ms);
        EXPECT_EQ(pda.Load(&node), r.pda);
        EXPECT_EQ(pda.m_dRange, r.range);
        EXPECT_EQ(pda.m_dFrom, r.from);
        EXPECT_EQ(pda.m_dTo, r.to);
        EXPECT_EQ(pda.m_dStep, r.step);
    }
}

// A rate that is present but zero, negative or NaN is replaced by 10 and the load still succeeds.
// Only a missing key answers false, and then the old rate stays.
TEST(MethodParts, CommonRateLoadsWithItsFallbackAndRefusesRatesNoDetectorHas) {
    struct Row {
        const char* name;
        Keys keys;
        bool result;
        double rate;  // start: 25
    } rows[] = {
        {"prefixed", {{{L"MET_DBTREE_dRate", 50}}}, true, 50},
        {"older", {{{L"Rate", 2.5}}}, true, 2.5},
        {"prefixed wins", {{{L"Rate", 2.5}, {L"MET_DBTREE_dRate", 5}}}, true, 5},
        {"negative", {{{L"MET_DBTREE_dRate", -1}}}, true, 10},
        {"zero", {{{L"MET_DBTREE_dRate", 0}}}, true, 10},
        {"not a number", {{{L"Rate", kNaN}}}, true, 10},
        {"missing", {}, false, 25},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CKeyNode node = r.keys.make();
        CCommonDetectorMethod common;
        // 25 is neither the default nor a value in any row, so a rate that was kept can be told
        // from one reset to 10.
        common.m_dRate = 25;
        EXPECT_EQ(common.Load(&node), r.result);
        EXPECT_EQ(common.m_dRate, r.rate);
    }
}

TEST(MethodParts, ComparisonsAreExactAndCoverEveryField) {
    using Change = std::function<void(CPDADetectorSpecificMethod&)>;
    // Each change touches one field, and the first two are tiny, so a comparison with a tolerance
    // or one that skips a field would wrongly find the parts equal.
    const std::pair<const char*, Change> changes[] = {
        {"range", [](auto& m) { m.m_dRange = 1.0000001; }},
        {"from", [](auto& m) { m.m_dFrom += 1e-9; }},
        {"to", [](auto& m) { m.m_dTo = -m.m_dTo; }},
        {"step", [](auto& m) { m.m_dStep = kNaN; }},
    };
    for (const auto& [name, change] : changes) {
        CPDADetectorSpecificMethod a, b;
        a.m_dRange = b.m_dRange = 1.0;
        EXPECT_TRUE(a == b) << name;
        change(b);
        EXPECT_FALSE(a == b) << name;
        a = b;  // copies every field, NaN included
        // After a true copy of NaN the two parts still compare unequal, so the step row has to
        // check the copied field itself.
        if (std::isnan(b.m_dStep))
            EXPECT_TRUE(std::isnan(a.m_dStep));
        else
            EXPECT_TRUE(a == b) << name;
    }
    // The flag is the modules' business.
    CMSDetectorSpecificMethod x, y;
    // The flag takes no part in comparison or in assignment: the parts stay equal although only y
    // has it set, and x keeps false after the copy.
    y.m_bFlag = true;
    EXPECT_TRUE(x == y);
    x = y;
    EXPECT_FALSE(x.m_bFlag);

    CCommonDetectorMethod c1, c2;
    c2.m_dRate = 10.0000001;
    EXPECT_FALSE(c1 == c2);
    // Gives the source a count of its own, so an assignment that copied the count would leave c1
    // above 0.
    c2.AddRef();
    c1 = c2;
    EXPECT_TRUE(c1 == c2);
    EXPECT_EQ(c1.GetRefCount(), 0) << "the count is not data";
}

// Comparing or copying with a part that lacks the target's class must raise an assertion instead
// of failing silently. Each row runs one comparison and one copy and expects exactly two reports,
// in that order.
TEST(MethodParts, PartsOfAnotherClassAreReportedNotCopied) {
    struct Row {
        const char* name;
        std::function<bool()> compare;
        std::function<void()> copy;
        // The source line each report must carry: the first report comes from the comparison, the
        // second from the copy. Moving those assertions in the method sources means updating these
        // numbers.
        int compareLine, copyLine;
        const wchar_t* expression;
    };
    CDetectorSpecificMethod detector;
    CMSDetectorSpecificMethod ms;
    CPDADetectorSpecificMethod pda;
    CSpecificMethod plain;
    CCommonDetectorMethod common;
    CCommonMethod plainCommon;
    pda.m_dStep = 7;
    // The casts to the base type select the operators that accept any part, where the class is
    // checked at run time. The lambdas capture by reference, so the changes they make are still
    // visible after the loop.
    const Row rows[] = {
        {"detector from plain", [&] { return detector == plain; }, [&] { detector = static_cast<const CSpecificMethod&>(plain); },
         124, 113, L"dynamic_cast<const CDetectorSpecificMethod *>(&a)"},
        {"ms from detector", [&] { return ms == static_cast<const CSpecificMethod&>(detector); },
         [&] { ms = static_cast<const CSpecificMethod&>(detector); }, 366, 354,
         L"dynamic_cast<const CMSDetectorSpecificMethod *>(&a)"},
        {"pda from ms", [&] { return pda == static_cast<const CSpecificMethod&>(ms); },
         [&] {
             // Runs only when the row's copy is called. It gives the MS part a value that should
             // reach the PDA part even though the PDA level refuses the copy.
             ms.m_dFrom = 111;
             pda = static_cast<const CSpecificMethod&>(ms);
         },
         436, 426,
         L"dynamic_cast<const CPDADetectorSpecificMethod *>(&a)"},
        {"common from plain", [&] { return common == plainCommon; },
         [&] { common = static_cast<const CCommonMethod&>(plainCommon); }, 49, 39,
         L"dynamic_cast<const CCommonDetectorMethod *>(&a)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh capture for each row, so the reports of one row are not counted in the next.
        kvo::base::AssertCapture asserts;
        EXPECT_FALSE(r.compare());
        r.copy();
        const auto reports = asserts.reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].source, L"CDetectorMethods");
        EXPECT_EQ(reports[0].line, r.compareLine);
        EXPECT_EQ(reports[1].line, r.copyLine);
        EXPECT_EQ(reports[1].expression, r.expression);
    }
    // The base levels copied theirs; the level that refused kept its own.
    EXPECT_EQ(pda.m_dStep, 7.0);
    EXPECT_EQ(pda.m_dFrom, 111.0);
}

// In these rows only the low three bits decide. 0x07 equals 0xFF and 0x00 equals 0xF8 because the
// pairs differ only in higher bits, while 0x01 and 0x03 differ in a bit that counts.
TEST(MethodParts, ModeFlagsAreEqualOnlyWhenFlagAndFieldAgree) {
    struct Row {
        BYTE a, b;
        bool equal;
    } rows[] = {
        {0x01, 0x01, true}, {0x01, 0x03, false}, {0x02, 0x03, false}, {0x01, 0x02, false},
        {0x07, 0x07, true}, {0x07, 0xFF, true},  {0x00, 0xF8, true},  {0x04, 0x02, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CompareModeFlags(r.a, r.b), r.equal) << int(r.a) << " " << int(r.b);
        // The swapped call must give the same answer, so neither argument is treated as the
        // reference.
        EXPECT_EQ(CompareModeFlags(r.b, r.a), r.equal);
    }
}

}  // namespace
