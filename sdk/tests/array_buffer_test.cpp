// The array buffers: closing arrays by newArray and by the end marker, the
// counters, reads that keep what the reader cannot take, stale arrays, the
// runtime's two-step read, and the PDA buffer's interpolated spectra.
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <vector>

#include "FIFOPDADetectorBuffer.h"
#include "kvo/base/assert.h"

namespace {

using Buffer = CFIFOArrayBuffer<SP_ARRAY_DATA<SPDA_DATA>, SPDA_DATA>;
using Values = std::vector<double>;

// A null pointer and an array without values both come back as an empty list, so this helper alone
// cannot tell them apart.
Values valuesOf(const SP_ARRAY_DATA<SPDA_DATA>* a) {
    return a ? Values(a->m_pData, a->m_pData + a->m_nCount) : Values{};
}

bool add(CBaseFIFOBuffer& b, const Values& v, bool newArray) {
    return b.AddData(static_cast<int>(v.size()), v.data(), newArray);
}

// Reads the oldest array with room for the given number of values. A refused read gives {-1},
// which keeps it apart from a successful read of an array without values, {}.
Values take(CBaseFIFOBuffer& b, int room = 16) {
    Values out(static_cast<std::size_t>(room));
    int n = room;
    if (!b.GetArrayData(&n, out.data(), CBaseFIFOBuffer::READ_NORMAL)) return {-1};
    out.resize(static_cast<std::size_t>(n));
    return out;
}

TEST(ArrayData, AppendIsAllOrNothingUnderTheCap) {
    SP_ARRAY_DATA<SPDA_DATA> a;
    const Values ten(10, 1.5);
    EXPECT_FALSE(a.Append(0, ten.data()));
    EXPECT_FALSE(a.Append(3, nullptr));
    ASSERT_TRUE(a.Append(3, ten.data()));
    EXPECT_EQ(a.m_nCount, 3);
    // Capacity is counted in bytes: three values of 8 bytes need at least 24.
    EXPECT_GE(a.m_nCapacity, 24);

    // 1,048,570 values: ten more do not fit, six do.
    Values big(1048567, 2.0);
    // The 3 values already held and these 1,048,567 leave room for six more under the cap of
    // 1,048,576.
    ASSERT_TRUE(a.Append(static_cast<int>(big.size()), big.data()));
    ASSERT_EQ(a.m_nCount, 1048570);
    EXPECT_FALSE(a.Append(10, ten.data()));
    EXPECT_EQ(a.m_nCount, 1048570) << "nothing of a cut append is kept";
    EXPECT_TRUE(a.Append(6, ten.data()));
    EXPECT_EQ(a.m_nCount, SP_ARRAY_DATA<SPDA_DATA>::kMaxCount);
    // 1,048,576 values of 8 bytes are 8,388,608 bytes, or 0x800000.
    EXPECT_EQ(a.m_nCapacity, 0x800000);
    EXPECT_FALSE(a.Append(1, ten.data()));

    kvo::base::AssertCapture asserts;
    // An index equal to the count is already outside. Both bad indexes give 0.0 and one assertion
    // report each, which the capture collects.
    EXPECT_EQ(a.GetAt(a.m_nCount), 0.0);
    EXPECT_EQ(a.GetAt(-1), 0.0);
    EXPECT_EQ(asserts.count(), 2u);
    EXPECT_EQ(a.GetAt(0), 1.5);

    a.Reset(true);
    EXPECT_EQ(a.m_nCount, 0);
    EXPECT_TRUE(a.m_bInterpolated);
    EXPECT_EQ(a.m_nCapacity, 0x800000) << "the storage stays for reuse";
}

TEST(ArrayBuffer, TheEndMarkerClosesAnArrayAndStaysItsLastValue) {
    // Either sign of the largest double closes an array.
    for (double marker : {DBL_MAX, -DBL_MAX}) {
        Buffer b(10.0);
        EXPECT_TRUE(add(b, {1, 2, 3}, true));
        EXPECT_TRUE(add(b, {4, 5}, false));
        EXPECT_TRUE(add(b, {marker}, false));
        ASSERT_EQ(b.GetQueuedArrayCount(), 1);
        EXPECT_EQ(valuesOf(b.GetQueuedArray(0)), (Values{1, 2, 3, 4, 5, marker}));
        EXPECT_EQ(b.GetCurrentArray()->m_nCount, 0);
        // The marker counts as a value: five data values and the marker make six.
        EXPECT_EQ(b.GetQueuedValueCount(), 6);
        EXPECT_EQ(b.GetCount(), 6);
        EXPECT_EQ(b.m_nArraysQueued.load(), 1);
        EXPECT_NE(b.m_dwLastAddTick.load(), 0u);
        // A newArray after a marker queues the empty current array, which
        // the reader then takes as an array of no values.
        EXPECT_TRUE(add(b, {9}, true));
        ASSERT_EQ(b.GetQueuedArrayCount(), 2);
        EXPECT_EQ(valuesOf(b.GetQueuedArray(1)), Values{});
        EXPECT_EQ(b.m_nArraysQueued.load(), 2);
        EXPECT_EQ(take(b), (Values{1, 2, 3, 4, 5, marker}));
        // The read succeeds with no values, so the result is {} and not the {-1} of a refused
        // read.
        EXPECT_EQ(take(b), Values{});
        EXPECT_EQ(valuesOf(b.GetCurrentArray()), (Values{9}));
    }
    // Before anything was added there is no open array to queue.
    Buffer fresh(10.0);
    EXPECT_TRUE(add(fresh, {1}, true));
    EXPECT_EQ(fresh.GetQueuedArrayCount(), 0);
    Buffer b(10.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    add(b, {1}, true);
    add(b, {nan}, false);
    EXPECT_EQ(b.GetQueuedArrayCount(), 0) << "NaN is no marker";
}

TEST(ArrayBuffer, NewArrayQueuesThePreviousOne) {
    Buffer b(10.0);
    add(b, {1, 2}, true);
    add(b, {3, 4}, true);
    ASSERT_EQ(b.GetQueuedArrayCount(), 1);
    EXPECT_EQ(valuesOf(b.GetQueuedArray(0)), (Values{1, 2}));
    EXPECT_EQ(valuesOf(b.GetCurrentArray()), (Values{3, 4}));
    // Indexes outside the queue give null, and the array still being filled is not part of the
    // queue.
    EXPECT_EQ(b.GetQueuedArray(-1), nullptr);
    EXPECT_EQ(b.GetQueuedArray(1), nullptr);
    EXPECT_FALSE(add(b, {}, true)) << "nothing to append";
}

TEST(ArrayBuffer, ReadsDeliverOldestFirstAndKeepWhatCannotBeTaken) {
    Buffer b(10.0);
    add(b, {1, 2, 3}, true);
    add(b, {4}, true);
    add(b, {5}, true);
    // Room for two values when the oldest array has three: the read is refused as a whole instead
    // of delivering a part.
    int n = 2;
    double out[4] = {};
    EXPECT_FALSE(b.GetArrayData(&n, out, CBaseFIFOBuffer::READ_NORMAL)) << "too little room";
    EXPECT_FALSE(b.GetArrayData(nullptr, out, CBaseFIFOBuffer::READ_NORMAL));
    n = 4;
    EXPECT_FALSE(b.GetArrayData(&n, nullptr, CBaseFIFOBuffer::READ_NORMAL));
    // The two are (1, 2, 3) and (4); (5) is still the open array.
    EXPECT_EQ(b.GetQueuedArrayCount(), 2) << "the array stays for a reader with room";
    EXPECT_EQ(b.m_nArraysRead.load(), 0);

    EXPECT_EQ(take(b), (Values{1, 2, 3}));
    EXPECT_NE(b.m_dwLastReadTick.load(), 0u);
    EXPECT_EQ(take(b), (Values{4}));
    EXPECT_EQ(b.m_nArraysRead.load(), 2);
    EXPECT_EQ(take(b), (Values{-1})) << "an empty queue";
    EXPECT_EQ(b.GetLostCount(), 0);
}

TEST(ArrayBuffer, TheRuntimesTwoStepReadTakesWholeArrays) {
    Buffer b(10.0);
    add(b, {1, 2, 3}, true);
    add(b, {4}, true);
    add(b, {5}, true);
    double out[8] = {};
    // The first step tells the size of the oldest array, three values here, so that the caller can
    // provide the room.
    EXPECT_EQ(PrepareBufferRead(&b, CBaseFIFOBuffer::READ_NORMAL), 3);
    long count = 2;
    EXPECT_FALSE(ReadBufferBlock(&b, count, out, CBaseFIFOBuffer::READ_NORMAL));
    // A refused block sets count to 0, which is why the room has to be set again before the next
    // try.
    EXPECT_EQ(count, 0);
    count = 8;
    ASSERT_TRUE(ReadBufferBlock(&b, count, out, CBaseFIFOBuffer::READ_NORMAL));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Values(out, out + 3), (Values{1, 2, 3}));
    EXPECT_EQ(PrepareBufferRead(&b, CBaseFIFOBuffer::READ_DEMO), 1);
    count = 8;
    ASSERT_TRUE(ReadBufferBlock(&b, count, out, CBaseFIFOBuffer::READ_DEMO));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(out[0], 4.0);
    count = 8;
    // Unlike GetArrayData, which refuses on an empty queue, the block read succeeds with a count
    // of 0.
    EXPECT_TRUE(ReadBufferBlock(&b, count, out, CBaseFIFOBuffer::READ_NORMAL)) << "nothing queued";
    EXPECT_EQ(count, 0);
}

TEST(ArrayBuffer, StaleArraysAreDroppedAndCounted) {
    // A window of 0.05 s: arrays queued earlier than that before the newest
    // data are stale for a normal read, never for a demo read.
    // An array is queued when the next one starts.
    Buffer b(0.05);
    add(b, {1, 2}, true);
    add(b, {3}, true);
    add(b, {4}, true);  // (1, 2) and (3) queued now
    Sleep(120);
    add(b, {5}, true);  // (4) queued late: fresh
    add(b, {6}, true);
    // A normal read that meets a stale array drops that one and fails, although a fresh array
    // waits further back; the caller has to ask again.
    EXPECT_EQ(take(b), (Values{-1})) << "the stale oldest is dropped";
    // Lost values are counted, not arrays: (1, 2) adds two, and (3) then brings the total to
    // three.
    EXPECT_EQ(b.GetLostCount(), 2);
    // The preparation drops (3) and goes straight on to (4), whose size is the 1 returned here.
    EXPECT_EQ(PrepareBufferRead(&b, CBaseFIFOBuffer::READ_NORMAL), 1) << "the next stale one goes here";
    EXPECT_EQ(b.GetLostCount(), 3);
    EXPECT_EQ(take(b), (Values{4}));

    Buffer demo(0.05);
    add(demo, {1}, true);
    Sleep(120);
    add(demo, {2}, true);
    int n = 4;
    double out[4];
    EXPECT_TRUE(demo.GetArrayData(&n, out, CBaseFIFOBuffer::READ_DEMO));
}

TEST(ArrayBuffer, RemoveAllEmptiesQueueAndCurrentButKeepsTheLastSpectrum) {
    CFIFOPDADetectorBuffer b;
    add(b, {10, 20}, true);
    add(b, {30, 40}, true);
    b.RemoveAll();
    EXPECT_EQ(b.GetQueuedArrayCount(), 0);
    EXPECT_EQ(b.GetCurrentArray()->m_nCount, 0);
    // The last queued spectrum (10, 20) still anchors an interpolation.
    add(b, {50, 60}, true);
    // Set while (50, 60) is open, so the gap is filled when the next call completes that spectrum.
    b.m_nMissedSpectra = 1;
    add(b, {0, 0}, true);
    ASSERT_EQ(b.GetQueuedArrayCount(), 2);
    // Computed, not left over from the removed array with the same values: halfway between (10,
    // 20) and (50, 60) lies (30, 40).
    EXPECT_EQ(valuesOf(b.GetQueuedArray(0)), (Values{30, 40}));
    EXPECT_EQ(valuesOf(b.GetQueuedArray(1)), (Values{50, 60}));
}

TEST(PDABuffer, MissedSpectraAreInterpolatedAheadOfTheCompletedOne) {
    CFIFOPDADetectorBuffer b;
    EXPECT_EQ(b.GetStaleSeconds(), 1.0);
    add(b, {10, 20}, true);
    add(b, {50, 60}, true);  // queues (10, 20)
    // Three missing spectra divide the way from (10, 20) to (50, 60) into four steps, so both
    // positions rise by 40 / 4 = 10 each time.
    b.m_nMissedSpectra = 3;
    add(b, {0, 0}, true);  // completes (50, 60)
    ASSERT_EQ(b.GetQueuedArrayCount(), 5);
    const Values expected[] = {{10, 20}, {20, 30}, {30, 40}, {40, 50}, {50, 60}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(valuesOf(b.GetQueuedArray(i)), expected[i]) << i;
        EXPECT_EQ(b.GetQueuedArray(i)->m_bInterpolated, i >= 1 && i <= 3) << i;
    }
    EXPECT_EQ(b.m_nInsertedSpectra.load(), 3);
    EXPECT_EQ(b.m_nMissedSpectra.load(), 0);
    EXPECT_EQ(b.m_nArraysQueued.load(), 2) << "interpolated spectra are not counted as queued";

    // Only the positions both spectra have are interpolated.
    CFIFOPDADetectorBuffer shorter;
    add(shorter, {0, 0, 0}, true);
    add(shorter, {4, 8}, true);
    shorter.m_nMissedSpectra = 1;
    add(shorter, {1}, true);
    // Halfway between (0, 0) and (4, 8); the third position of the earlier spectrum has no partner
    // and is left out.
    EXPECT_EQ(valuesOf(shorter.GetQueuedArray(1)), (Values{2, 4}));
}

TEST(PDABuffer, AGapWithoutASpectrumIsKeptAndAHugeGapIsBounded) {
    CFIFOPDADetectorBuffer b;
    b.m_nMissedSpectra = 2;
    EXPECT_FALSE(b.InsertInterpolatedSpectra()) << "no current spectrum";
    // The failed call leaves the count standing, so the gap is filled once a spectrum is there.
    EXPECT_EQ(b.m_nMissedSpectra.load(), 2);
    EXPECT_EQ(b.GetQueuedArrayCount(), 0);

    // Without an earlier spectrum the inserted ones equal the current one.
    add(b, {7, 7}, true);
    add(b, {1}, true);
    // Two inserted spectra for the gap kept from above, and (7, 7) itself.
    EXPECT_EQ(b.GetQueuedArrayCount(), 3);
    EXPECT_EQ(valuesOf(b.GetQueuedArray(0)), (Values{7, 7}));

    CFIFOPDADetectorBuffer huge;
    add(huge, {0}, true);
    add(huge, {1}, true);
    huge.m_nMissedSpectra = 2000000000;
    add(huge, {2}, true);
    EXPECT_EQ(huge.m_nInsertedSpectra.load(), CFIFOPDADetectorBuffer::kMaxInserted);
    // The rest of the gap beyond the limit is discarded, not carried over to the next spectrum.
    EXPECT_EQ(huge.m_nMissedSpectra.load(), 0);
}

}  // namespace
