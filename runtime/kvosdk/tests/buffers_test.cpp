// Data buffers: FIFO order, counters, the cap, staleness, and the detector
// channels that write into them and the station's reads.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <numeric>
#include <thread>
#include <vector>

#include "kvo/base/assert.h"
#include "kvo/win/kernel.h"
#include "support/model_fixture.h"

using namespace kvo::sdk::test;

namespace {

// Reads everything that is waiting in the given mode: one prepare, then blocks until one comes
// back empty.
std::vector<double> readAll(CBaseFIFOBuffer& buffer, int mode, long block = 1000) {
    std::vector<double> out;
    PrepareBufferRead(&buffer, mode);
    std::vector<double> chunk(static_cast<std::size_t>(block));
    for (;;) {
        // The read overwrites count with the number delivered, so the block size has to be set
        // again before each call.
        long count = block;
        EXPECT_TRUE(ReadBufferBlock(&buffer, count, chunk.data(), mode));
        if (count == 0) break;
        // Only the first count values are new; the rest of the chunk may still hold values of an
        // earlier block.
        out.insert(out.end(), chunk.begin(), chunk.begin() + count);
    }
    return out;
}

TEST(PointFifo, ValuesComeOutInOrderInBlocksOfTheAskedSize) {
    CFIFODataBuffer buffer(10.0);
    std::vector<double> in(25);
    std::iota(in.begin(), in.end(), 1.0);
    EXPECT_TRUE(buffer.AddData(10, in.data(), false));
    EXPECT_TRUE(buffer.AddData(15, in.data() + 10, true));
    EXPECT_EQ(buffer.GetCount(), 25);
    // This counts calls of AddData, not points: 10 and 15 points make two arrays.
    EXPECT_EQ(buffer.m_nArraysQueued, 2);
    // Still zero because nothing has been read; the first block below sets it.
    EXPECT_EQ(buffer.m_dwLastReadTick.load(), 0u);

    EXPECT_EQ(PrepareBufferRead(&buffer, CBaseFIFOBuffer::READ_NORMAL), 25);
    // Data added after the prepare wait for the next read.
    const double late = 99.0;
    // Added between the prepare and the first block, this point must not show up among the 25
    // prepared ones.
    buffer.AddData(1, &late, false);
    std::vector<double> out(8);
    long count = 8;
    ASSERT_TRUE(ReadBufferBlock(&buffer, count, out.data(), CBaseFIFOBuffer::READ_NORMAL));
    EXPECT_EQ(count, 8);
    EXPECT_EQ(out, std::vector<double>(in.begin(), in.begin() + 8));
    EXPECT_NE(buffer.m_dwLastReadTick.load(), 0u);
    std::vector<double> rest;
    for (;;) {
        count = 8;
        ASSERT_TRUE(ReadBufferBlock(&buffer, count, out.data(), CBaseFIFOBuffer::READ_NORMAL));
        if (count == 0) break;
        rest.insert(rest.end(), out.begin(), out.begin() + count);
    }
    EXPECT_EQ(rest, std::vector<double>(in.begin() + 8, in.end()));
    // The fifth read, which came back empty and ended the loop, is not counted.
    EXPECT_EQ(buffer.m_nArraysRead, 4);  // blocks of 8, 8, 8, 1
    // The new prepare inside readAll is what makes the late point readable.
    EXPECT_EQ(readAll(buffer, CBaseFIFOBuffer::READ_NORMAL), std::vector<double>{99.0});
}

TEST(PointFifo, RefusesWhatCannotBeStoredOrRead) {
    CFIFODataBuffer buffer(10.0);
    const double v = 1.0;
    EXPECT_FALSE(buffer.AddData(0, &v, false));
    EXPECT_FALSE(buffer.AddData(-3, &v, false));
    EXPECT_FALSE(buffer.AddData(1, nullptr, false));
    EXPECT_EQ(buffer.GetCount(), 0);
    double out[2];
    long count = 0;
    // A count of zero leaves no room for a value and is refused, even with a good buffer and
    // array.
    EXPECT_FALSE(ReadBufferBlock(&buffer, count, out, 0));
    count = 2;
    EXPECT_FALSE(ReadBufferBlock(nullptr, count, out, 0));
    // The refusal also sets count to 0, so a caller that ignores the result does not take old
    // array contents for data.
    EXPECT_EQ(count, 0);
    count = 2;
    EXPECT_FALSE(ReadBufferBlock(&buffer, count, nullptr, 0));
    // Preparing without a buffer reports 0 points.
    EXPECT_EQ(PrepareBufferRead(nullptr, 0), 0);
    // Nothing prepared: a read answers true with nothing.
    count = 2;
    EXPECT_TRUE(ReadBufferBlock(&buffer, count, out, 0));
    EXPECT_EQ(count, 0);
}

TEST(PointFifo, TheCapDropsTheOldestAndCountsThem) {
    // The second argument is the cap, here 5 points.
    CFIFODataBuffer buffer(10.0, 5);
    std::vector<double> in(8);
    std::iota(in.begin(), in.end(), 0.0);
    buffer.AddData(3, in.data(), false);
    buffer.AddData(4, in.data() + 3, false);  // 7 > 5: two go
    EXPECT_EQ(buffer.GetCount(), 5);
    EXPECT_EQ(buffer.GetLostCount(), 2);
    // Points 0 to 6 went in, and 0 and 1 were dropped to make room.
    EXPECT_EQ(readAll(buffer, 0), (std::vector<double>{2, 3, 4, 5, 6}));
    // One call larger than the cap keeps its newest points.
    buffer.AddData(8, in.data(), false);
    // Of the points 0 to 7 the newest five remain, so 0, 1 and 2 are lost within the call itself.
    EXPECT_EQ(readAll(buffer, 0), (std::vector<double>{3, 4, 5, 6, 7}));
    // The count runs on over the buffer's life: 2 from before plus 3 now. Points taken out by a
    // read are not counted as lost.
    EXPECT_EQ(buffer.GetLostCount(), 5);
    EXPECT_EQ(CFIFODataBuffer().GetMaxPoints(), 1048576u);
}

TEST(PointFifo, StaleDataAreDroppedWhenNewDataKeepComingButNotInDemoMode) {
    for (int mode : {CBaseFIFOBuffer::READ_NORMAL, CBaseFIFOBuffer::READ_DEMO}) {
        CFIFODataBuffer buffer(0.05);
        const double old[] = {1, 2, 3};
        const double fresh[] = {4, 5};
        buffer.AddData(3, old, false);
        // The pause outlasts the window of 0.05, so the first three points are stale by the time
        // the next two arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        buffer.AddData(2, fresh, false);
        if (mode == CBaseFIFOBuffer::READ_NORMAL) {
            EXPECT_EQ(readAll(buffer, mode), (std::vector<double>{4, 5}));
            // Points dropped for their age are counted as lost, just like those dropped by the
            // cap.
            EXPECT_EQ(buffer.GetLostCount(), 3);
        } else {
            EXPECT_EQ(readAll(buffer, mode), (std::vector<double>{1, 2, 3, 4, 5}));
            EXPECT_EQ(buffer.GetLostCount(), 0);
        }
    }
    // No new data since: an old backlog is still current.
    CFIFODataBuffer quiet(0.05);
    const double v[] = {7, 8};
    quiet.AddData(2, v, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    // Age is measured against the newest add and not against the time of the read, so these points
    // survive the same pause.
    EXPECT_EQ(readAll(quiet, 0), (std::vector<double>{7, 8}));

    // A reader between a write and the write's tick note (the writer's
    // note of its last add lags behind the points it stored): the newest
    // points are no older than themselves, whatever the note says.
    CFIFODataBuffer racing(10.0);
    const double newest[] = {9};
    racing.AddData(1, newest, false);
    // The note now lies 5 ticks before the point's own time. As a plain unsigned difference that
    // would wrap to 4294967291 and make the newest point look far too old.
    racing.m_dwLastAddTick = racing.m_dwLastAddTick.load() - 5;
    EXPECT_EQ(readAll(racing, CBaseFIFOBuffer::READ_NORMAL), (std::vector<double>{9}));
    EXPECT_EQ(racing.GetLostCount(), 0);
}

TEST(PointFifo, RemoveAllEmptiesTheBuffer) {
    CFIFODataBuffer buffer(10.0);
    const double v[] = {1, 2};
    buffer.AddData(2, v, false);
    PrepareBufferRead(&buffer, 0);
    // The reset comes after a prepare, so it has to discard the prepared count along with the
    // points; the read below then succeeds with nothing.
    buffer.ResetBuffer();
    EXPECT_EQ(buffer.GetCount(), 0);
    double out[2];
    long count = 2;
    EXPECT_TRUE(ReadBufferBlock(&buffer, count, out, 0));
    EXPECT_EQ(count, 0);
}

// An array buffer as the framework's templates drive the base: arrays are
// counted into m_nArraysQueued when queued, and each delivery asks
// CheckRead first.
class ArrayBuffer : public CBaseFIFOBuffer {
public:
    explicit ArrayBuffer(double window) : CBaseFIFOBuffer(window) {}
    void queue(std::vector<double> a) {
        m_Queue.push_back(std::move(a));
        // The base class cannot see m_Queue, so CheckRead has only the counters and ticks to go
        // by. They have to be kept in step with the queue by hand.
        m_nArraysQueued++;
        m_dwLastReadTick = 0;
        m_dwLastAddTick = GetTickCount();
    }
    // Delivered arrays; stale ones are dropped as the template drops them.
    std::vector<std::vector<double>> drain(int mode) {
        std::vector<std::vector<double>> out;
        while (!m_Queue.empty()) {
            // CheckRead is asked once per array and before the array is counted as read; a result
            // above zero means deliver.
            if (CheckRead(mode) > 0) {
                out.push_back(m_Queue.front());
                m_nArraysRead++;
            }
            // The array goes whether it was delivered or not, so the loop ends even if CheckRead
            // refuses all of them.
            m_Queue.pop_front();
        }
        return out;
    }
    std::deque<std::vector<double>> m_Queue;
};

TEST(ArrayBufferBase, CheckReadDropsArraysOlderThanTheWindowBeforeTheNewest) {
    ArrayBuffer buffer(0.05);
    buffer.queue({1});
    buffer.queue({2});
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    buffer.queue({3});
    EXPECT_EQ(buffer.m_nArraysQueued, 3);
    auto got = buffer.drain(CBaseFIFOBuffer::READ_NORMAL);
    // Arrays 1 and 2 were queued 120 ms before array 3, beyond the window, and only the newest is
    // left.
    EXPECT_EQ(got, (std::vector<std::vector<double>>{{3}}));

    buffer.queue({4});
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    buffer.queue({5});
    // Demo mode delivers the old array as well, after the same pause.
    EXPECT_EQ(buffer.drain(CBaseFIFOBuffer::READ_DEMO), (std::vector<std::vector<double>>{{4}, {5}}));
    buffer.queue({6});
    // Nothing comes out, yet drain has still emptied the queue, so the loop below starts with no
    // backlog.
    EXPECT_EQ(buffer.drain(7), std::vector<std::vector<double>>{});  // unknown mode: nothing delivered
    // A queue kept up with is never stale, however long it runs.
    for (int i = 0; i < 5; ++i) {
        buffer.queue({double(i)});
        EXPECT_EQ(buffer.drain(CBaseFIFOBuffer::READ_NORMAL).size(), 1u);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// ---- detector channels ---------------------------------------------------------------------

class DetectorData : public ::testing::Test {
protected:
    // The device is added in the body, when the module state is already switched to the fake
    // module's.
    DetectorData() : module("data"), scope(&module.state) { device = module.addDevice(1); }
    FakeModule module;
    // This has to stay below module: members are built in the order of declaration, and scope
    // takes the address of module.state. It is also destroyed first, while the module still
    // exists.
    AFX_MAINTAIN_STATE2 scope;
    FakeDevice* device = nullptr;
    RecordingEvents events;
};

TEST_F(DetectorData, AnInactiveChannelStoresNothingAndReadsEmpty) {
    // The channel is fetched without AddSubDevice, which leaves it inactive.
    auto* det = static_cast<CPBDetectorSubDevice*>(device->GetSubDevice(0, CLSID_FakeDetector));
    const double v = 1.0;
    EXPECT_FALSE(det->WriteData(1, &v));
    EXPECT_EQ(det->GetDataBuffer()->GetCount(), 0);
    double out[4];
    long count = 4;
    // Reading an inactive channel is no error: the call succeeds and sets count to 0.
    EXPECT_TRUE(det->GetData(out, count));
    EXPECT_EQ(count, 0);
}

TEST_F(DetectorData, AnActiveChannelDeliversItsValuesWithRunMarks) {
    // Adding the subdevice is what activates the channel; the other tests that write data start
    // the same way.
    device->AddSubDevice(CLSID_FakeDetector, &events);
    auto* det = static_cast<CPBDetectorSubDevice*>(device->GetSubDevice(0, CLSID_FakeDetector));
    ASSERT_TRUE(det->IsActive());
    EXPECT_TRUE(det->Start(CONTROL_RUN_START));
    // The flag is set by the run start and cleared by the run end, as checked again below.
    EXPECT_TRUE(det->IsStartMarkerWritten());
    const double values[] = {0.5, 0.25};
    for (double v : values) EXPECT_TRUE(det->WriteData(1, &v));
    det->Start(CONTROL_RUN_END);
    det->Start(CONTROL_RUN_END);  // the stop mark once
    EXPECT_FALSE(det->IsStartMarkerWritten());
    double out[8];
    long count = 8;
    ASSERT_TRUE(det->GetData(out, count));
    // The start mark, two values and one stop mark make 4; a second stop mark would make 5.
    ASSERT_EQ(count, 4);
    // Run marks are stored as NaN among the values. NaN is not equal even to itself, so isnan has
    // to test for it.
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_EQ(out[1], 0.5);
    EXPECT_EQ(out[2], 0.25);
    EXPECT_TRUE(std::isnan(out[3]));

    // Captures the assert that a count of zero raises, so that the test can count it.
    kvo::base::AssertCapture asserts;
    long zero = 0;
    EXPECT_FALSE(det->GetData(out, zero));
    EXPECT_EQ(asserts.count(), 1u);
}

// New values raise one data event; further writes wait for the station's
// read, after which the next write raises the next event. Run marks raise
// none (they are no data).
TEST_F(DetectorData, WritesTellTheStationOnceUntilItReads) {
    device->AddSubDevice(CLSID_FakeDetector, &events);
    auto* det = static_cast<CPBDetectorSubDevice*>(device->GetSubDevice(0, CLSID_FakeDetector));
    // Collects the first argument of each data event and leaves out the other recorded calls.
    auto dataEvents = [&] {
        std::vector<long> counts;
        for (const RecordingEvents::Call& c : events.calls())
            if (c.what == "data") counts.push_back(c.a);
        return counts;
    };
    // The mark takes a place in the buffer but raises no event, so the first value written still
    // has its own event to raise.
    det->WriteStartMarker();
    EXPECT_TRUE(dataEvents().empty());
    const double values[] = {1.0, 2.0, 3.0};
    EXPECT_TRUE(det->WriteData(1, &values[0]));
    EXPECT_TRUE(det->WriteData(1, &values[1]));
    // Two writes, one event: the second write finds the first notice still unread.
    EXPECT_EQ(dataEvents(), std::vector<long>{1});
    double out[8];
    long count = 8;
    ASSERT_TRUE(det->GetData(out, count));
    // The start mark and two values; the mark is delivered although it was not announced.
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(det->WriteData(1, &values[2]));
    // The read in between is what lets the third value raise a second event.
    EXPECT_EQ(dataEvents(), (std::vector<long>{1, 1}));
    // A refused write announces nothing.
    count = 8;
    // Reading first matters: with a notice still pending, any write would be silent, and the check
    // below would prove nothing about refused ones.
    ASSERT_TRUE(det->GetData(out, count));
    EXPECT_FALSE(det->WriteData(0, values));
    EXPECT_EQ(dataEvents().size(), 2u);
}

TEST_F(DetectorData, APdaChannelWritesOneArrayPerSpectrum) {
    device->AddSubDevice(CLSID_FakePDA, &events);
    auto* pda = static_cast<CPBPDADetectorSubDevice*>(device->GetSubDevice(0, CLSID_FakePDA));
    const double scan1[] = {1, 2, 3};
    const double scan2[] = {4, 5, 6};
    EXPECT_TRUE(pda->WriteData(3, scan1));
    EXPECT_TRUE(pda->WriteData(3, scan2));
    // Each call is one spectrum and counts as one array, whatever its number of points.
    EXPECT_EQ(pda->GetDataBuffer()->m_nArraysQueued, 2);
    // Reading joins the spectra into one row of 6 values without a separator, so a reader has to
    // know the length of a spectrum to split them.
    EXPECT_EQ(readAll(*pda->GetDataBuffer(), 0), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // A spectrum without points is refused even though the channel is active.
    EXPECT_FALSE(pda->WriteData(0, scan1));
    CString type;
    pda->GetShortType(type);
    EXPECT_EQ(type, CString(L"PDA"));
    EXPECT_EQ(pda->GetKind(), CSubDevice::KIND_PDA);
}

TEST_F(DetectorData, PointBufferConstants) {
    auto* det = static_cast<CPBDetectorSubDevice*>(device->GetSubDevice(0, CLSID_FakeDetector));
    short bipolar = 0;
    EXPECT_TRUE(det->GetBipolar(bipolar));
    EXPECT_EQ(bipolar, 1);
    EXPECT_FALSE(det->SetRate(5.0));
    EXPECT_EQ(det->GetDetectorType(), 1);
    EXPECT_TRUE(det->ApplyMethod());
    // No kept time has been set yet, and 5.0 passes; from the next line on the limit is 3.0.
    EXPECT_TRUE(det->TestKeptTime(5.0));
    det->SetKeptTime(3.0);
    // The limit itself still passes, and 2.9 falls just below it.
    EXPECT_TRUE(det->TestKeptTime(3.0));
    EXPECT_FALSE(det->TestKeptTime(2.9));
    // Created only here, so the count of 1 belongs to SetBipolar alone and not to the calls above.
    kvo::base::AssertCapture asserts;
    EXPECT_FALSE(det->SetBipolar(0));
    EXPECT_EQ(asserts.count(), 1u);
}

}  // namespace
