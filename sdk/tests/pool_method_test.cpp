// Method pools: sharing the device's common part per index, detaching,
// refusals, and the data operations over both parts.
#include <gtest/gtest.h>

#include "KeyNode.h"
#include "kvo/base/assert.h"
#include "pool_fixture.h"

namespace {

using namespace sdkframe_test;

// Fixture with one device and two subdevices on it. The device is declared first because both
// subdevices take its address. Pools are locals of the test bodies, so they give back their
// references before the device and its slots are destroyed.
class PoolMethodTest : public ::testing::Test {
protected:
    // Reads the slot afresh on each call, so a test sees a part appear, change or go; a pointer
    // kept from an earlier call may already be deleted.
    CCommonMethod* Slot(int index) { return device.GetSharedCommonMethod(index); }
    BareDevice device;
    BareSubDevice sub{&device};
    BareSubDevice sibling{&device};
};

TEST_F(PoolMethodTest, PoolsAtOneIndexShareTheDevicesPartUntilTheLastLeaves) {
    {
        PDAPool a, b;
        ASSERT_TRUE(a.AttachToDevice(3, &sub));
        ASSERT_TRUE(b.AttachToDevice(3, &sibling));
        ASSERT_NE(Slot(3), nullptr);
        // The two pools came through different subdevices, yet the count is 2: slots belong to the
        // device, not to the subdevice.
        EXPECT_EQ(Slot(3)->GetRefCount(), 2);
        EXPECT_EQ(a.GetCommon(), Slot(3));
        a.Common()->m_dRate = 42;
        EXPECT_EQ(b.Common()->m_dRate, 42.0);
        EXPECT_EQ(b.m_Common.m_dRate, 10.0) << "the own part stays apart";

        // The same place again changes no count.
        ASSERT_TRUE(a.AttachToDevice(3, &sub));
        EXPECT_EQ(Slot(3)->GetRefCount(), 2);

        // Index -1 detaches: the pool falls back to its own m_Common, and the count drops from 2
        // to 1 because b still holds the part.
        ASSERT_TRUE(a.AttachToDevice(-1, nullptr));
        EXPECT_EQ(a.m_nDeviceIndex, -1);
        EXPECT_EQ(a.m_pSubDevice, nullptr);
        EXPECT_EQ(a.GetCommon(), &a.m_Common);
        ASSERT_NE(Slot(3), nullptr);
        EXPECT_EQ(Slot(3)->GetRefCount(), 1);

        // Moving to another index gives the old reference back first.
        ASSERT_TRUE(b.AttachToDevice(4, &sub));
        // b was the last holder at 3, so its move takes the count from 1 to 0 and empties the
        // slot. The 42 written there is lost, and index 4 starts at 10.
        EXPECT_EQ(Slot(3), nullptr);
        ASSERT_NE(Slot(4), nullptr);
        EXPECT_EQ(b.Common()->m_dRate, 10.0) << "a new part starts with its defaults";
    }
    EXPECT_EQ(Slot(4), nullptr) << "destroying an attached pool releases its reference";
}

TEST_F(PoolMethodTest, PlacesOutsideTheSlotsOrWithoutSharingLeaveThePoolDetached) {
    struct Row {
        const char* name;
        BOOL shared;
        int index;
        bool withSub;
    } rows[] = {
        {"index 36", TRUE, 36, true},   {"index -5", TRUE, -5, true},  {"no subdevice", TRUE, 0, false},
        {"not shared", FALSE, 0, true}, {"not shared, 35", FALSE, 35, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PDAPool pool(r.shared);
        // Staying detached counts as success here; FALSE is kept for a part of the wrong class, as
        // the next test shows.
        EXPECT_TRUE(pool.AttachToDevice(r.index, r.withSub ? &sub : nullptr));
        EXPECT_EQ(pool.m_pSubDevice, nullptr);
        EXPECT_EQ(pool.m_nDeviceIndex, -1);
        EXPECT_EQ(pool.GetCommon(), &pool.m_Common);
        // Looks through the whole slot range, so a part made at some other index would also be
        // noticed.
        for (int i = 0; i < CDevice::kSharedCommonSlots; ++i) EXPECT_EQ(Slot(i), nullptr) << i;
    }
    BareSubDevice orphan{nullptr};
    kvo::base::AssertCapture asserts;
    PDAPool pool;
    EXPECT_TRUE(pool.AttachToDevice(0, &orphan)) << "a subdevice without a device: detached";
    EXPECT_EQ(pool.m_pSubDevice, nullptr);
    EXPECT_EQ(asserts.count(), 1u) << "the subdevice reports its missing device";
}

TEST_F(PoolMethodTest, APartOfAnotherClassInTheSlotIsRefused) {
    PDAPool pool;
    ASSERT_TRUE(pool.AttachToDevice(2, &sub));
    {
        kvo::base::AssertCapture asserts;
        OtherPool other;
        // The slot holds the part PDAPool made, which is no OtherCommon. The refusal must take no
        // reference, so the count stays 1.
        EXPECT_FALSE(other.AttachToDevice(2, &sub));
        EXPECT_EQ(other.m_pSubDevice, nullptr);
        ASSERT_EQ(asserts.count(), 1u);
        EXPECT_EQ(asserts.reports()[0].source, L"CCommonMethods");
        EXPECT_EQ(asserts.reports()[0].line, 734);
        EXPECT_EQ(Slot(2)->GetRefCount(), 1);
    }
    // The slot changed class under an attached pool: its reference goes,
    // the part stays (it is not the pool's to delete) and the pool forgets.
    CCommonMethod* own = Slot(2);
    auto* stranger = new OtherCommon;
    // Stands in for the reference the pool believes it holds; the detach below takes it from 1 to
    // 0.
    stranger->AddRef();
    device.GetSharedCommonMethod(2) = stranger;
    kvo::base::AssertCapture asserts;
    EXPECT_FALSE(pool.AttachToDevice(-1, nullptr));
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].line, 700);
    EXPECT_EQ(pool.m_pSubDevice, nullptr);
    EXPECT_EQ(Slot(2), stranger);
    EXPECT_EQ(stranger->GetRefCount(), 0);
    delete own;  // the device deletes what is left in its slots
}

TEST_F(PoolMethodTest, CopiesReachTheSharedPartAndComparisonsSeeBothParts) {
    PDAPool a, b, c;
    ASSERT_TRUE(a.AttachToDevice(1, &sub));
    ASSERT_TRUE(b.AttachToDevice(1, &sibling));
    // c is detached, so this writes to its own part. 99 and the step of 0.25 differ from the
    // defaults 10 and 1, which makes the copy visible.
    c.Common()->m_dRate = 99;
    static_cast<CPDADetectorSpecificMethod*>(c.GetSpecific())->m_dStep = 0.25;
    c.m_strMethodText = L"copy me";
    EXPECT_FALSE(a == c);

    a = c;
    EXPECT_TRUE(a == c);
    EXPECT_EQ(b.Common()->m_dRate, 99.0) << "the copy went into the shared part";
    EXPECT_EQ(b.m_Specific.m_dStep, 1.0) << "specific parts are each pool's own";
    EXPECT_EQ(a.m_strMethodText, CString(L"copy me"));

    PDAPool copy(a);  // a copy is detached and holds the data
    EXPECT_EQ(copy.m_pSubDevice, nullptr);
    EXPECT_TRUE(copy == a);
    // Still a and b only: copying an attached pool takes no reference.
    EXPECT_EQ(Slot(1)->GetRefCount(), 2);

    // Each row changes one field of y alone, so a comparison that skipped that field would fail
    // under its name.
    struct Row {
        const char* name;
        void (*change)(PDAPool&);
    } rows[] = {
        {"common", [](PDAPool& p) { p.Common()->m_dRate = 1; }},
        {"specific", [](PDAPool& p) { p.m_Specific.m_dFrom = 1; }},
        {"method text", [](PDAPool& p) { p.m_strMethodText = L"other"; }},
    };
    for (const Row& r : rows) {
        PDAPool x, y;
        EXPECT_TRUE(x == y) << r.name;
        r.change(y);
        EXPECT_FALSE(x == y) << r.name;
    }

    kvo::base::AssertCapture asserts;
    CTCPPipeConfig notAPool;
    // The casts select the base class comparison, which accepts any data class and must answer
    // false for a foreign one.
    EXPECT_FALSE(static_cast<const CDataClass&>(a) == static_cast<const CDataClass&>(notAPool));
    EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(PoolMethodTest, SaveAndLoadJoinBothPartsInOneNode) {
    PDAPool pool;
    ASSERT_TRUE(pool.AttachToDevice(0, &sub));
    // 5 and 123 differ from the defaults 10 and 10000, so the equality after loading can't come
    // from untouched members.
    pool.Common()->m_dRate = 5;
    pool.m_Specific.m_dRange = 123;
    CKeyNode node(L"method");
    ASSERT_TRUE(pool.Save(&node));
    EXPECT_NE(node.FindChild(L"MET_DBTREE_dRate"), nullptr);
    EXPECT_NE(node.FindChild(L"MET_DBTREE_dStep"), nullptr);

    PDAPool back;
    ASSERT_TRUE(back.Load(&node));
    EXPECT_TRUE(back == pool);

    // Specific keys missing: false, and the common part still loaded.
    CKeyNode commonOnly(L"method");
    commonOnly.SetValue(L"Rate", 2.0);
    PDAPool partial;
    // False doesn't mean the pool is unchanged: the rate of 2 has already been taken over.
    EXPECT_FALSE(partial.Load(&commonOnly));
    EXPECT_EQ(partial.Common()->m_dRate, 2.0);
    EXPECT_FALSE(partial.Load(nullptr));
    EXPECT_FALSE(partial.Save(nullptr));

    // Defaults reach the shared part too.
    pool.SetDefault();
    // Read through the slot rather than the pool, to show that the shared part itself went from 5
    // back to 10.
    EXPECT_EQ(static_cast<CCommonDetectorMethod*>(Slot(0))->m_dRate, 10.0);
    EXPECT_EQ(pool.m_Specific.m_dRange, 10000.0);
}

}  // namespace
