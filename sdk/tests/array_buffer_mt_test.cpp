// A feeder thread and a reader thread on one PDA buffer: every spectrum
// arrives once, whole and in order.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "FIFOPDADetectorBuffer.h"

namespace {

TEST(PDABufferThreads, FeederAndReaderExchangeWholeSpectraInOrder) {
    CFIFOPDADetectorBuffer buffer;
    constexpr int kSpectra = 3000;
    constexpr int kPoints = 32;
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        std::vector<double> scan(kPoints);
        for (int s = 0; s < kSpectra; ++s) {
            // Every point holds the spectrum's own number, so a torn or misplaced spectrum shows a
            // value other than next.
            for (int i = 0; i < kPoints; ++i) scan[static_cast<std::size_t>(i)] = s;
            buffer.AddData(kPoints, scan.data(), true);
        }
        const double end = 0;
        // A spectrum is queued when its successor starts, so the last one needs this one-point
        // array behind it, which itself stays open.
        buffer.AddData(1, &end, true);  // queues the last spectrum
        fed = true;
    });
    std::vector<double> out(kPoints);
    int next = 0;
    bool whole = true;
    while (next < kSpectra) {
        const int prepared = PrepareBufferRead(&buffer, CBaseFIFOBuffer::READ_DEMO);
        // count goes in as room and comes back as the number read, so it is set again for each
        // try.
        long count = kPoints;
        if (prepared == 0 || !ReadBufferBlock(&buffer, count, out.data(), CBaseFIFOBuffer::READ_DEMO) ||
            count == 0) {
            // fed is read first: it is set after the last AddData, so a queue found empty
            // afterwards stays empty.
            if (fed.load() && buffer.GetQueuedArrayCount() == 0) break;
            std::this_thread::yield();
            continue;
        }
        for (double v : out) whole = whole && v == next;
        whole = whole && count == kPoints;
        ++next;
    }
    feeder.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(next, kSpectra);
    EXPECT_EQ(buffer.m_nArraysRead.load(), kSpectra);
}

}  // namespace
