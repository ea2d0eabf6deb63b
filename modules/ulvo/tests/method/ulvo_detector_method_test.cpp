// The Ulvo detector's specific method part and its pool: keys and defaults,
// the instrument flags read from the station's instrument data, comparison
// with the flags rule and the wavelength tolerance, misuse with another
// class of part, and the pool joining both parts.
#include <gtest/gtest.h>

#include <string>

#include "KeyNode.h"
#include "Ulvo_DetectorPoolMethod.h"
#include "kvo/base/assert.h"

namespace {

TEST(UlvoSpecificMethod, DefaultsAndSavedKeys) {
    CUlvo_DetectorSpecificMethod m;
    EXPECT_EQ(m.m_dRange, 10000.0);
    EXPECT_EQ(m.m_dWavelength, 254.0);
    EXPECT_EQ(m.m_nFlags, 0x01);
    // The flags are moved off their default so that the saved tree would show them if they were
    // written. They are not part of the stored method.
    m.m_nFlags = 0x06;
    m.m_dWavelength = 280.0;
    CKeyNode node(L"s");
    m.Save(&node);
    ASSERT_EQ(node.GetChildCount(), 2);  // the flags are never written
    EXPECT_EQ(std::wstring(node.GetChild(0)->GetName()), L"MET_DBTREE_dRange");
    EXPECT_EQ(std::wstring(node.GetChild(1)->GetName()), L"Wavelength");
    double nm = 0.0;
    EXPECT_TRUE(node.GetValue(L"Wavelength", &nm));
    EXPECT_EQ(nm, 280.0);
    m.Save(nullptr);  // nothing to write into
}

TEST(UlvoSpecificMethod, LoadsWithAndWithoutInstrumentData) {
    const struct {
        const char* name;
        bool withWavelength, withInstrument, withSign;
        long sign;
        bool ok;
        double wavelength;
        BYTE flags;
    } cases[] = {
        {"no instrument data: default flags", true, false, false, 0, true, 280.0, 0x01},
        {"sign 0", true, true, true, 0, true, 280.0, 0x00},
        {"sign 1", true, true, true, 1, true, 280.0, 0x01},
        {"sign 6 counts as set", true, true, true, 6, true, 280.0, 0x01},
        {"instrument data without the sign", true, true, false, 0, false, 280.0, 0x07},
        {"no wavelength", false, false, false, 0, false, 254.0, 0x01},
    };
    // Every case starts with flags 0x07, so the result shows what Load did to them. Without
    // instrument data they go back to 0x01. A sign of 0 or 1 replaces them with that bit alone,
    // clearing the two above it. Instrument data without the sign fails and leaves 0x07 as it was.
    for (const auto& c : cases) {
        CKeyNode node(L"s");
        node.SetValue(L"MET_DBTREE_dRange", 500.0);
        if (c.withWavelength) node.SetValue(L"Wavelength", 280.0);
        if (c.withInstrument) {
            CKeyNode* instrument = node.AddChild(L"m_Instrument");
            if (c.withSign) instrument->SetValue(L"m_ExtSign", c.sign);
        }
        CUlvo_DetectorSpecificMethod m;
        m.m_nFlags = 0x07;
        EXPECT_EQ(m.Load(&node), c.ok) << c.name;
        // The range arrives in the failing cases too, so a failed load can leave a part that is
        // partly changed. Without a stored wavelength the part keeps the 254.0 it was built with.
        EXPECT_EQ(m.m_dRange, 500.0) << c.name;
        EXPECT_EQ(m.m_dWavelength, c.wavelength) << c.name;
        EXPECT_EQ(m.m_nFlags, c.flags) << c.name;
    }
    // The older key of the range.
    CKeyNode older(L"s");
    // With no MET_DBTREE_dRange in the tree the range is taken from this key, and the load still
    // counts as complete.
    older.SetValue(L"Range", 2000.0);
    older.SetValue(L"Wavelength", 300.0);
    CUlvo_DetectorSpecificMethod m;
    EXPECT_TRUE(m.Load(&older));
    EXPECT_EQ(m.m_dRange, 2000.0);
    EXPECT_FALSE(m.Load(nullptr));
}

TEST(UlvoSpecificMethod, ComparisonAndCopy) {
    using S = CUlvo_DetectorSpecificMethod;
    const struct {
        const char* name;
        void (*change)(S&);
        bool equal;
    } cases[] = {
        // A change of the sign flag or of the mode is a change of the method.
        {"sign flag differs", [](S& s) { s.m_nFlags = 0x00; }, false},
        {"mode differs", [](S& s) { s.m_nFlags = 0x03; }, false},
        {"bits above the mode", [](S& s) { s.m_nFlags = 0xF9; }, true},
        {"wavelength within 1e-6", [](S& s) { s.m_dWavelength += 5e-7; }, true},
        {"wavelength off by a nm", [](S& s) { s.m_dWavelength += 1.0; }, false},
        {"range", [](S& s) { s.m_dRange = 5000.0; }, false},
    };
    // Only the low three flag bits are compared. 0xF9 is 1111 1001, whose low bits 001 equal those
    // of the default 0x01, so the parts are equal. 0x03 and 0x00 each differ from it in one of the
    // three.
    for (const auto& c : cases) {
        S base, other;
        c.change(other);
        EXPECT_EQ(base == other, c.equal) << c.name;
        S copy;
        copy = other;
        // The copy takes the flags whole. For 0xF9 the upper bits must be there as well, which
        // equality would not show, so the fields are checked one by one.
        EXPECT_EQ(copy.m_nFlags, other.m_nFlags) << c.name;
        EXPECT_EQ(copy.m_dWavelength, other.m_dWavelength) << c.name;
        EXPECT_EQ(copy.m_dRange, other.m_dRange) << c.name;
    }
}

TEST(UlvoSpecificMethod, AnotherClassOfPartIsReported) {
    CDetectorSpecificMethod other;
    other.m_dRange = 3000.0;
    CUlvo_DetectorSpecificMethod m;
    m.m_dWavelength = 300.0;
    kvo::base::AssertCapture capture;
    m = static_cast<const CSpecificMethod&>(other);
    EXPECT_EQ(m.m_dRange, 3000.0);
    EXPECT_EQ(m.m_dWavelength, 300.0);
    // The ranges agree by now, because the assignment copied 3000.0. The answer is therefore no on
    // account of the class alone, and the comparison adds the second report.
    EXPECT_FALSE(m == static_cast<const CSpecificMethod&>(other));
    ASSERT_EQ(capture.count(), 2u);
    EXPECT_EQ(capture.reports()[0].source, L"Ulvo_Detector\\CUlvo_DetectorMethod");
    EXPECT_EQ(capture.reports()[0].line, 47);
    EXPECT_EQ(capture.reports()[1].line, 63);
    EXPECT_EQ(capture.reports()[1].expression, L"dynamic_cast<const CUlvo_DetectorSpecificMethod *>(& a)");
}

TEST(UlvoPoolMethod, JoinsBothPartsAndResetsThem) {
    CUlvo_DetectorPoolMethod pool;
    EXPECT_EQ(std::wstring(pool.GetClassName()), L"Ulvo_DetectorPoolMethod");
    EXPECT_FALSE(pool.m_bSharedCommon);
    // These pointers are kept and used again after the pool has been reset, so the test also
    // requires that SetDefault resets the two parts in place and does not put new ones there.
    auto* common = dynamic_cast<CUlvoCommonDetectorMethod*>(pool.GetCommon());
    auto* specific = dynamic_cast<CUlvo_DetectorSpecificMethod*>(pool.GetSpecific());
    ASSERT_TRUE(common && specific);
    common->m_nFanMode = 0;
    common->m_WLTable.GetRow(0).m_dWavelength = 280.0;
    common->m_WLTable.SetCount(1);
    specific->m_dWavelength = 300.0;

    CKeyNode node(L"pool");
    ASSERT_TRUE(pool.Save(&node));
    CUlvo_DetectorPoolMethod loaded;
    ASSERT_TRUE(loaded.Load(&node));
    // The cast picks the comparison that takes any data class. The changed fan mode, the program
    // row and the wavelength must all have come through the pool's one node for it to hold.
    EXPECT_TRUE(loaded == static_cast<const CDataClass&>(pool));

    pool.SetDefault();
    EXPECT_EQ(common->m_nFanMode, 2);
    EXPECT_EQ(common->m_WLTable.GetCount(), 0);
    // The row's content is checked beside the count, because a count of 0 would also hide a
    // wavelength left behind in row 0.
    EXPECT_EQ(common->m_WLTable.GetRow(0).m_dWavelength, 0.0);
    EXPECT_EQ(specific->m_dWavelength, 254.0);
}

}  // namespace
