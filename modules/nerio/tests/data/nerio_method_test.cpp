// The collector method in the key tree: its keys and defaults, a node
// without one key, the tolerance of its comparison, copies from another
// kind of method, and the pool method the factory builds around it.
#include <gtest/gtest.h>

#include "CommonDetectorMethod.h"
#include "KeyNode.h"
#include "Nerio_FRCMethod.h"
#include "Nerio_FRCPoolMethod.h"
#include "kvo/base/assert.h"

namespace {

// The defaults are checked as fields and as keys first. Then three values that all differ from the
// defaults make the round trip, so a key that is not read back cannot go unnoticed.
TEST(NerioMethod, SavesItsThreeKeysAndLoadsThemBack) {
    CNerio_FRCMethod m;
    EXPECT_DOUBLE_EQ(m.m_dFlowRate, 10.0);
    EXPECT_DOUBLE_EQ(m.m_dDeadVolume, 0.0);
    EXPECT_EQ(m.m_nRecycleColor, 0x8080FA);
    CKeyNode node;
    ASSERT_TRUE(m.Save(&node));
    double d = 0;
    long l = 0;
    EXPECT_TRUE(node.GetValue(L"DB_FlowRate", &d));
    EXPECT_DOUBLE_EQ(d, 10.0);
    EXPECT_TRUE(node.GetValue(L"DB_DeadVolume", &d));
    EXPECT_TRUE(node.GetValue(L"DB_RecycleColor", &l));
    EXPECT_EQ(l, 0x8080FA);

    m.m_dFlowRate = 2.5;
    m.m_dDeadVolume = 1.25;
    m.m_nRecycleColor = 0x123456;
    CKeyNode changed;
    m.Save(&changed);
    CNerio_FRCMethod loaded;
    ASSERT_TRUE(loaded.Load(&changed));
    EXPECT_TRUE(loaded == m);
    EXPECT_EQ(loaded.m_nRecycleColor, 0x123456);
}

TEST(NerioMethod, NodeWithoutTheColourLoadsTheRestAndAnswersFalse) {
    CNerio_FRCMethod source;
    source.m_dFlowRate = 4.0;
    source.m_dDeadVolume = 2.0;
    CKeyNode node;
    source.Save(&node);
    ASSERT_TRUE(node.RemoveChild(L"DB_RecycleColor"));
    CNerio_FRCMethod m;
    // A colour other than the default shows that a missing key leaves the field untouched and does
    // not reset it.
    m.m_nRecycleColor = 0x00FF00;
    EXPECT_FALSE(m.Load(&node));
    EXPECT_DOUBLE_EQ(m.m_dFlowRate, 4.0);
    EXPECT_DOUBLE_EQ(m.m_dDeadVolume, 2.0);
    EXPECT_EQ(m.m_nRecycleColor, 0x00FF00);
    // A null node is answered with false, like an incomplete one.
    EXPECT_FALSE(m.Load(nullptr));
}

// A difference of 0.0000005 counts as equal and one of 0.00001 does not, for flow and dead volume
// alike. The colour has no tolerance: one step, from 0x8080FA to 0x8080FB, is enough.
TEST(NerioMethod, ComparesFlowAndDeadVolumeWithinAMillionth) {
    struct Case {
        double flow, deadVolume;
        long colour;
        bool equal;
    } cases[] = {
        {10.0000005, 0.0, 0x8080FA, true},
        {10.00001, 0.0, 0x8080FA, false},
        {10.0, 0.0000005, 0x8080FA, true},
        {10.0, 0.00001, 0x8080FA, false},
        {10.0, 0.0, 0x8080FB, false},
    };
    const CNerio_FRCMethod reference;
    for (const Case& c : cases) {
        CNerio_FRCMethod m;
        m.m_dFlowRate = c.flow;
        m.m_dDeadVolume = c.deadVolume;
        m.m_nRecycleColor = c.colour;
        EXPECT_EQ(m == reference, c.equal) << c.flow << " " << c.deadVolume << " " << c.colour;
    }
}

TEST(NerioMethod, AnotherKindOfMethodIsReportedAndNotTaken) {
    // A sibling class: it shares the CFRCMethod base with the collector's method but is not a
    // CNerio_FRCMethod, so the cast inside assignment and comparison fails.
    class OtherMethod : public CFRCMethod {
    public:
        LPCTSTR GetClassName() const override { return L"Other"; }
    } other;
    CNerio_FRCMethod m;
    m.m_dFlowRate = 3.0;
    kvo::base::AssertCapture capture;
    // The cast to CDataClass selects the assignment that takes any data class and has to check the
    // kind at run time. It must leave the flow at 3.0.
    m = static_cast<const CDataClass&>(other);
    EXPECT_DOUBLE_EQ(m.m_dFlowRate, 3.0);
    EXPECT_FALSE(m == static_cast<const CDataClass&>(other));
    // One report comes from the assignment and one from the comparison.
    ASSERT_EQ(capture.count(), 2u);
    EXPECT_EQ(capture.reports()[0].expression, L"dynamic_cast<const CNerio_FRCMethod *>(&a)");
}

// The pool method keeps the rate in a separate common part and the remaining settings in the
// collector method it derives from. Saving, loading, copying and comparing must cover both.
TEST(NerioPoolMethod, KeepsTheRateBesideTheCollectorKeys) {
    CNerio_FRCPoolMethod pool;
    pool.SetDefault();
    auto* common = dynamic_cast<CCommonDetectorMethod*>(pool.GetCommon());
    ASSERT_NE(common, nullptr);
    EXPECT_DOUBLE_EQ(common->m_dRate, 10.0);
    common->m_dRate = 5.0;
    pool.m_dDeadVolume = 7.0;
    CKeyNode node;
    ASSERT_TRUE(pool.Save(&node));
    // The pool method goes by the collector method's class name.
    EXPECT_STREQ(pool.GetClassName(), L"Nerio_FRCMethod");

    CNerio_FRCPoolMethod loaded;
    loaded.SetDefault();
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_DOUBLE_EQ(dynamic_cast<CCommonDetectorMethod*>(loaded.GetCommon())->m_dRate, 5.0);
    EXPECT_DOUBLE_EQ(loaded.m_dDeadVolume, 7.0);
    // Both sides are seen through base classes here, yet the rate still takes part, as the last
    // check of this test shows.
    EXPECT_TRUE(loaded == static_cast<const CDataClass&>(static_cast<const CNerio_FRCMethod&>(pool)));

    CNerio_FRCPoolMethod copy;
    copy = loaded;
    EXPECT_DOUBLE_EQ(dynamic_cast<CCommonDetectorMethod*>(copy.GetCommon())->m_dRate, 5.0);
    // The copy must own its common part. If both objects shared one, this change would reach
    // loaded as well, the rates would stay equal and the comparison below would answer true.
    dynamic_cast<CCommonDetectorMethod*>(copy.GetCommon())->m_dRate = 1.0;
    EXPECT_FALSE(copy == static_cast<const CDataClass&>(static_cast<const CNerio_FRCMethod&>(loaded)));
}

}  // namespace
