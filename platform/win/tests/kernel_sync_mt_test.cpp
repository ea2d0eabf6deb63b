// Critical sections and interlocked operations.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kvo/win/kernel.h"

namespace {

// Checks critical sections and interlocked calls in two ways. Single-threaded steps pin down exact
// return values and recursion state, and runs with four threads check that no update gets lost.
// The threaded tests join their workers before they read the totals, so the final comparison needs
// no lock.
TEST(CriticalSection, IsRecursiveAndExcludesOtherThreadsUntilFullyLeft) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    ASSERT_TRUE(TryEnterCriticalSection(&cs));  // the owner enters again
    EXPECT_EQ(cs.RecursionCount, 2);
    EXPECT_EQ(cs.OwningThread, (HANDLE)(ULONG_PTR)GetCurrentThreadId());

    // Tries from a fresh thread, because a try by the owner would succeed as a nested entry. It
    // leaves again on success, so the probe does not change who holds the section.
    auto otherCanEnter = [&] {
        bool entered = false;
        std::thread([&] {
            entered = TryEnterCriticalSection(&cs);
            if (entered) LeaveCriticalSection(&cs);
        }).join();
        return entered;
    };
    EXPECT_FALSE(otherCanEnter());
    LeaveCriticalSection(&cs);
    EXPECT_FALSE(otherCanEnter());  // still held once
    LeaveCriticalSection(&cs);
    EXPECT_TRUE(otherCanEnter());
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, GuardsPlainDataAcrossThreads) {
    CRITICAL_SECTION cs;
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
    long counter = 0;  // deliberately not atomic
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                EnterCriticalSection(&cs);
                // Each entry needs its own leave. With one leave missing, this thread would still
                // own the section after the loop and the others would block.
                EnterCriticalSection(&cs);  // nested, as MFC lock helpers do
                ++counter;
                LeaveCriticalSection(&cs);
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : threads) t.join();
    // 4 threads x 20000 rounds; two unguarded increments that overlap would leave less.
    EXPECT_EQ(counter, 80000);
    DeleteCriticalSection(&cs);
}

TEST(Interlocked, ReturnValuesFollowWindows) {
    volatile LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    // Returns the value before the addition, unlike InterlockedIncrement, which returns the new
    // one.
    EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
    EXPECT_EQ(v, 12);
    // The new value comes before the comparand: 12 is compared with 7, not with 1.
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 12);  // no match: unchanged
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);  // match: swapped
    EXPECT_EQ(v, 1);

    volatile LONG negative = 0;
    EXPECT_EQ(InterlockedDecrement(&negative), -1);

    volatile ULONG refs = 0xFFFFFFFFu;
    EXPECT_EQ(InterlockedIncrement(&refs), 0u);  // 32-bit wrap, not 64-bit growth

    volatile LONGLONG big = 0xFFFFFFFFLL;
    EXPECT_EQ(InterlockedIncrement64(&big), 0x100000000LL);
    // Adding -1 leaves 0xFFFFFFFF, the comparand that the next call has to match.
    EXPECT_EQ(InterlockedExchangeAdd64(&big, -1), 0x100000000LL);
    EXPECT_EQ(InterlockedCompareExchange64(&big, 3, 0xFFFFFFFFLL), 0xFFFFFFFFLL);
    EXPECT_EQ(big, 3);

    int a = 0, b = 0;
    PVOID volatile p = &a;
    EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &a), &b);  // no match
    EXPECT_EQ(p, &b);
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &b), &b);
    EXPECT_EQ(p, &a);
}

TEST(Interlocked, CountsExactlyUnderContention) {
    volatile LONG count = 0;
    volatile LONGLONG count64 = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50000; ++i) {
                InterlockedIncrement(&count);
                InterlockedExchangeAdd64(&count64, 2);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(count, 200000);
    // 4 x 50000 additions of 2.
    EXPECT_EQ(count64, 400000);
}

}  // namespace
