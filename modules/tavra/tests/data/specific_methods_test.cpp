// The subdevices' specific methods (range and sign flags, the PDA's
// interval) and the pool methods that join them with the shared common
// part.
#include <gtest/gtest.h>

#include "KeyNode.h"
#include "Tavra_DetectorPoolMethod.h"
#include "Tavra_MathDetectorPoolMethod.h"
#include "Tavra_PDADetectorPoolMethod.h"
#include "kvo/base/assert.h"

namespace {

// The Detector and MathDetector parts are one behaviour under two names.
template <class T>
class TavraSignFlags : public ::testing::Test {};
using SignFlagMethods = ::testing::Types<CTavra_DetectorSpecificMethod, CTavra_MathDetectorSpecificMethod>;
// Each TYPED_TEST below is instantiated once per class in the list, so a change to one of the two
// parts that is not made in the other fails here.
TYPED_TEST_SUITE(TavraSignFlags, SignFlagMethods);

// A method node whose instrument data hold `sign`.
CKeyNode nodeWithSign(double range, long sign) {
    CKeyNode node(L"m");
    node.SetValue(L"MET_DBTREE_dRange", range);
    // The range sits on the method node itself, the flags one level down in the m_Instrument
    // child.
    node.AddChild(L"m_Instrument")->SetValue(L"m_ExtSign", sign);
    return node;
}

TYPED_TEST(TavraSignFlags, ComparedByFlagAndTwoBitFieldOnly) {
    struct Row {
        long a, b;
        bool equal;
    };
    // Bit 0 is the flag and bits 1 and 2 are the field. 8 sets only bit 3 and so equals 0, and
    // 0x107 differs from 7 only in bit 8, which is ignored too. 2 and 4 are different values of
    // the field. The range is 500 on both sides, so the flags alone decide.
    const Row rows[] = {{0, 1, false}, {1, 1, true}, {8, 0, true}, {2, 4, false}, {0x107, 7, true}};
    for (const auto& r : rows) {
        TypeParam a, b;
        CKeyNode na = nodeWithSign(500, r.a), nb = nodeWithSign(500, r.b);
        ASSERT_TRUE(a.Load(&na));
        ASSERT_TRUE(b.Load(&nb));
        EXPECT_EQ(a == b, r.equal) << r.a << " " << r.b;
    }
}

TYPED_TEST(TavraSignFlags, LoadWithAndWithoutTheInstrumentData) {
    TypeParam m;
    // Starting from 0 matters for the next step: the 1 expected there can then come only from Load
    // putting the default back.
    CKeyNode zero = nodeWithSign(500, 0);
    ASSERT_TRUE(m.Load(&zero));
    EXPECT_EQ(m.m_nSignFlags, 0);
    EXPECT_EQ(m.m_dRange, 500.0);

    // No instrument data: the defaults come back.
    CKeyNode plain(L"m");
    plain.SetValue(L"MET_DBTREE_dRange", 700.0);
    EXPECT_TRUE(m.Load(&plain));
    EXPECT_EQ(m.m_nSignFlags, 1);

    // Instrument data without the flags: false, the flags stay.
    m.m_nSignFlags = 6;
    // 6 is neither the default nor zero, so finding it afterwards shows that the failed Load
    // neither reset nor cleared the flags.
    CKeyNode empty(L"m");
    empty.SetValue(L"MET_DBTREE_dRange", 700.0);
    empty.AddChild(L"m_Instrument");
    EXPECT_FALSE(m.Load(&empty));
    EXPECT_EQ(m.m_nSignFlags, 6);

    // Saving keeps the range but not the flags.
    CKeyNode saved(L"m");
    m.Save(&saved);
    EXPECT_EQ(saved.FindChild(L"m_Instrument"), nullptr);
    TypeParam back;
    // Cleared first, so that the 1 read below is set by Load and not left over from construction.
    back.m_nSignFlags = 0;
    EXPECT_TRUE(back.Load(&saved));
    EXPECT_EQ(back.m_dRange, 700.0);
    EXPECT_EQ(back.m_nSignFlags, 1);
    EXPECT_FALSE(back.Load(nullptr));
}

TEST(TavraSpecificMethods, CopyAcrossKindsIsReportedAndKeepsTheFlags) {
    CTavra_DetectorSpecificMethod detector;
    CTavra_MathDetectorSpecificMethod math;
    math.m_dRange = 42.0;
    math.m_nSignFlags = 4;
    kvo::base::AssertCapture capture;
    // Through the base references the operators see an object of the other kind. The range belongs
    // to the shared part and is copied, while the flags keep their default of 1 because the cast
    // to the detector's own type fails.
    static_cast<CSpecificMethod&>(detector) = static_cast<const CSpecificMethod&>(math);
    EXPECT_EQ(detector.m_dRange, 42.0);
    EXPECT_EQ(detector.m_nSignFlags, 1);
    EXPECT_FALSE(static_cast<const CSpecificMethod&>(detector) == static_cast<const CSpecificMethod&>(math));
    // The assignment and the comparison together raise two reports. The capture has to exist
    // before the assignment to collect both.
    ASSERT_EQ(capture.count(), 2u);
    EXPECT_EQ(capture.reports()[0].expression, L"dynamic_cast<const CTavra_DetectorSpecificMethod *>(&a)");
}

TEST(TavraSpecificMethods, PdaPartDefaultsAndStep) {
    CTavra_PDADetectorSpecificMethod a, b;
    EXPECT_EQ(a.m_dRange, 10000.0);
    EXPECT_EQ(a.m_dFrom, 190.0);
    EXPECT_EQ(a.m_dTo, 450.0);
    EXPECT_EQ(a.m_dStep, 1.0);
    EXPECT_TRUE(a == b);
    // Only the step differs, so the comparison must include it.
    b.m_dStep = 2.0;
    EXPECT_FALSE(a == b);
    CKeyNode node(L"m");
    b.Save(&node);
    CTavra_PDADetectorSpecificMethod back;
    EXPECT_TRUE(back.Load(&node));
    EXPECT_TRUE(back == b);
    // The step is required: one missing value makes Load return false, whereas the sign flags fall
    // back to a default when their whole child node is absent.
    node.RemoveChild(L"MET_DBTREE_dStep");
    EXPECT_FALSE(back.Load(&node));
}

TEST(TavraPoolMethods, NamesAndTheirPartsDefaults) {
    CTavra_DetectorPoolMethod detector;
    CTavra_MathDetectorPoolMethod math;
    CTavra_PDADetectorPoolMethod pda;
    EXPECT_STREQ(detector.GetClassName(), L"Tavra_DetectorPoolMethod");
    EXPECT_STREQ(math.GetClassName(), L"Tavra_MathDetectorPoolMethod");
    EXPECT_STREQ(pda.GetClassName(), L"Tavra_PDADetectorPoolMethod");
    // The spectrum range of the common part (200 to 800) is separate from the interval of the
    // PDA's specific part (190 to 450). Changing one default does not move the other.
    const TAVRA_SPECTRUM_PARS& s = pda.GetTavraCommon()->m_SpectrumPars;
    EXPECT_EQ(s.wStartWL, 200);
    EXPECT_EQ(s.wStopWL, 800);
    EXPECT_EQ(s.wSampleBW, 8);
    EXPECT_EQ(s.wRefWL, 440);
    EXPECT_EQ(s.wRefBW, 50);
    EXPECT_EQ(s.dwRefUse, 0u);
    EXPECT_EQ(pda.GetTavraSpecific()->m_dTo, 450.0);
    EXPECT_EQ(detector.GetTavraSpecific()->m_nSignFlags, 1);
}

TEST(TavraPoolMethods, WholeMethodRoundTripThroughTheTree) {
    CTavra_DetectorPoolMethod source;
    // One value is changed in the mode parameters, one in a single channel record and one in the
    // specific part, so that both halves of the pool method have something to lose on the way
    // through the tree.
    source.GetTavraCommon()->m_ModePars.wSpeedMode = 2;
    source.GetTavraCommon()->m_ChannelPars[3].wSampleWL = 512;
    source.GetTavraSpecific()->m_dRange = 2.5;
    CKeyNode node(L"method");
    ASSERT_TRUE(source.Save(&node));
    CTavra_DetectorPoolMethod loaded;
    EXPECT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded == source);
    // Checked directly as well, so the result does not rest on the comparison operator looking at
    // the channel records.
    EXPECT_EQ(loaded.GetTavraCommon()->m_ChannelPars[3].wSampleWL, 512);
}

}  // namespace
