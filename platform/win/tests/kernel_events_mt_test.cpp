// Events and waits across threads, and overlapped requests on a device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "kernel_test_device.h"
#include "kvo/win/kernel.h"

namespace {

using kvo::win::testing::Handle;
using kvo::win::insertHandle;
using kvo::win::testing::QueueDevice;

// Waits up to ~5 s for `ready`.
template <class F>
bool eventually(F ready) {
    // 500 rounds of 10 ms give the 5 s. The predicate runs once per round, so one with side
    // effects repeats them.
    for (int i = 0; i < 500; ++i) {
        if (ready()) return true;
        Sleep(10);
    }
    // One last check covers a change made during the final sleep.
    return ready();
}

TEST(Events, AutoResetEventReleasesOneOfTwoWaiters) {
    // The second argument FALSE selects auto-reset and the third starts the event unset.
    Handle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    std::atomic<int> released{0};
    auto waiter = [&] {
        // Only a real release counts; a wait that ran into its 10 s limit leaves the counter
        // alone.
        if (WaitForSingleObject(event, 10000) == WAIT_OBJECT_0) ++released;
    };
    std::thread w1(waiter), w2(waiter);
    Sleep(50);  // let both block; a late waiter still sees exactly one signal

    ASSERT_TRUE(SetEvent(event));
    EXPECT_TRUE(eventually([&] { return released == 1; }));
    // Gives a second, wrong release time to show up before the count is checked again.
    Sleep(100);
    EXPECT_EQ(released.load(), 1);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // the signal was consumed

    // Frees the remaining waiter, so both joins return without sitting out the 10 s limit.
    ASSERT_TRUE(SetEvent(event));
    w1.join();
    w2.join();
    EXPECT_EQ(released.load(), 2);
}

TEST(Events, ManualResetEventReleasesAllWaitersAndStaysSet) {
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(event, 10000) == WAIT_OBJECT_0) ++released;
        });
    // No sleep is needed first: the event stays set, so a thread that starts waiting late passes
    // as well.
    ASSERT_TRUE(SetEvent(event));
    for (auto& w : waiters) w.join();
    EXPECT_EQ(released.load(), 3);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST(Events, PulseReleasesCurrentWaitersAndLeavesEventReset) {
    for (BOOL manual : {TRUE, FALSE}) {
        Handle event(CreateEventW(nullptr, manual, FALSE, nullptr));
        std::atomic<int> released{0};
        // The comparison adds 1 for a release and 0 for a timeout.
        std::thread w1([&] { released += WaitForSingleObject(event, 10000) == WAIT_OBJECT_0; });
        std::thread w2([&] { released += WaitForSingleObject(event, 10000) == WAIT_OBJECT_0; });
        // Pulse until both were released: each pulse frees whoever waits then.
        EXPECT_TRUE(eventually([&] {
            // A pulse leaves no signal behind, so one sent before a thread waits is lost and has
            // to be repeated. An auto-reset event also frees at most one waiter per pulse, so it
            // needs at least two.
            PulseEvent(event);
            return released == 2;
        }));
        w1.join();
        w2.join();
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "manual=" << manual;
    }
}

TEST(Events, WaitAllWakesWhenTheLastObjectIsSetFromAnotherThread) {
    // a starts set and b unset, so the wait-all is held up by b alone.
    Handle a(CreateEventW(nullptr, FALSE, TRUE, nullptr)), b(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    HANDLE both[] = {a, b};
    std::thread setter([&] {
        Sleep(50);
        SetEvent(b);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10000), WAIT_OBJECT_0);
    // The bound is well below the 10 s limit, so a wake-up that was missed and only noticed at the
    // end would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    setter.join();
    // Both auto-reset signals were consumed together.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
}

// A device thread that waits on a pending read and an abort event, as the
// HID reader loops do.
TEST(Overlapped, WaitOnRequestAndAbortEventsReturnsTheAbort) {
    // The test keeps its own reference to the device, beside the one behind the handle, to deliver
    // data and query it later.
    auto device = std::make_shared<QueueDevice>();
    Handle file(insertHandle(device));
    Handle abort(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<DWORD> waitResult{0};
    std::atomic<DWORD> readError{0}, resultError{0};
    std::thread reader([&] {
        char buffer[16];
        OVERLAPPED ov{};
        ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &n, &ov)) readError = GetLastError();
        // The order fixes the result: the request's event is index 0 and abort is index 1, hence
        // WAIT_OBJECT_0 + 1 below.
        HANDLE waits[] = {ov.hEvent, abort};
        waitResult = WaitForMultipleObjects(2, waits, FALSE, 10000);
        // This has to run on the thread that issued the read, because CancelIo reaches only the
        // caller's requests. It also has to come before buffer and ov leave this thread's stack.
        CancelIo(file);
        // Collects the final state of the cancelled request; only then is its event closed.
        if (!GetOverlappedResult(file, &ov, &n, TRUE)) resultError = GetLastError();
        CloseHandle(ov.hEvent);
    });
    // Lets the reader reach its wait first. If it is late the result is the same, because abort is
    // manual-reset and stays set.
    Sleep(50);
    SetEvent(abort);
    reader.join();
    EXPECT_EQ(readError.load(), DWORD(ERROR_IO_PENDING));
    EXPECT_EQ(waitResult.load(), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(resultError.load(), DWORD(ERROR_OPERATION_ABORTED));
    EXPECT_TRUE(device->idle());
}

TEST(Overlapped, ReadCompletesWithDeliveredDataThroughItsEvent) {
    auto device = std::make_shared<QueueDevice>();
    Handle file(insertHandle(device));
    Handle event(CreateEventW(nullptr, TRUE, TRUE, nullptr));  // ReadFile must reset it
    char buffer[8] = {};
    OVERLAPPED ov{};
    ov.hEvent = event;
    DWORD n = 99;
    ASSERT_FALSE(ReadFile(file, buffer, 4, &n, &ov));
    ASSERT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
    EXPECT_FALSE(HasOverlappedIoCompleted(&ov));
    // The event was created set, so a timeout here proves that starting the read cleared it.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    // Without waiting, a pending request answers ERROR_IO_INCOMPLETE; the timed form below gives
    // up after 20 ms with WAIT_TIMEOUT instead.
    EXPECT_FALSE(GetOverlappedResult(file, &ov, &n, FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_INCOMPLETE));
    EXPECT_FALSE(GetOverlappedResultEx(file, &ov, &n, 20, FALSE));
    EXPECT_EQ(GetLastError(), DWORD(WAIT_TIMEOUT));

    std::thread deviceThread([&] { device->deliver("abc"); });
    ASSERT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    deviceThread.join();
    ASSERT_TRUE(GetOverlappedResult(file, &ov, &n, TRUE));
    // Three bytes complete a request for four: a read ends with what one delivery brings, without
    // waiting to be filled. buffer[3] is still zero and ends the string.
    EXPECT_EQ(n, 3u);
    EXPECT_STREQ(buffer, "abc");

    // Data longer than the request fills it and says there was more.
    ASSERT_FALSE(ReadFile(file, buffer, 4, nullptr, &ov));
    ASSERT_TRUE(device->deliver("123456"));
    // The call fails, yet the count and the data are valid: 4 of the 6 delivered bytes are in the
    // buffer.
    EXPECT_FALSE(GetOverlappedResult(file, &ov, &n, TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::memcmp(buffer, "1234", 4), 0);
}

TEST(Overlapped, PlainReadBlocksUntilTheDeviceDelivers) {
    auto device = std::make_shared<QueueDevice>();
    Handle file(insertHandle(device));
    std::thread deviceThread([&] {
        // Delivers only once the read is queued on the device, so the data meets a waiting
        // request.
        ASSERT_TRUE(eventually([&] { return !device->idle(); }));
        device->deliver("xy");
    });
    char buffer[4] = {};
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &n, nullptr));
    deviceThread.join();
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(std::string(buffer, n), "xy");
}

// The device delivers as fast as it can while the reader cancels; once
// CancelIo has returned, the buffer never changes again.
TEST(Overlapped, CancelledReadWritesNothingAfterCancelIoReturns) {
    auto device = std::make_shared<QueueDevice>();
    Handle file(insertHandle(device));
    std::atomic<bool> stop{false};
    std::thread deviceThread([&] {
        while (!stop) device->deliver("DEVICEDATA");
    });
    int completedBeforeCancel = 0, cancelled = 0;
    // Many rounds let the cancel land before some deliveries and after others. The split depends
    // on timing, so only the total is checked at the end.
    for (int i = 0; i < 300; ++i) {
        char buffer[10];
        // The dots make an untouched buffer distinguishable from one the device wrote to.
        std::memset(buffer, '.', sizeof buffer);
        OVERLAPPED ov{};
        ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // The result is ignored because the read may be pending or already complete, and both are
        // valid here.
        ReadFile(file, buffer, sizeof buffer, nullptr, &ov);
        ASSERT_TRUE(CancelIo(file));
        char afterCancel[10];
        std::memcpy(afterCancel, buffer, sizeof buffer);
        // The request is finished when CancelIo returns: no waiting needed.
        ASSERT_TRUE(HasOverlappedIoCompleted(&ov));
        ASSERT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
        DWORD n = 0;
        // There are two legal outcomes and nothing between them: all 10 bytes with success, or an
        // abort with a count of 0 and the dots intact.
        if (GetOverlappedResult(file, &ov, &n, FALSE)) {
            ++completedBeforeCancel;
            EXPECT_EQ(n, 10u);
            EXPECT_EQ(std::memcmp(buffer, "DEVICEDATA", 10), 0);
        } else {
            ++cancelled;
            EXPECT_EQ(GetLastError(), DWORD(ERROR_OPERATION_ABORTED));
            EXPECT_EQ(n, 0u);
            EXPECT_EQ(std::memcmp(buffer, "..........", 10), 0);
        }
        // Gives the device thread a chance to write late before the buffer is compared with the
        // copy taken right after the cancel.
        std::this_thread::yield();
        EXPECT_EQ(std::memcmp(buffer, afterCancel, sizeof buffer), 0) << "written after CancelIo, round " << i;
        CloseHandle(ov.hEvent);
    }
    stop = true;
    deviceThread.join();
    EXPECT_EQ(completedBeforeCancel + cancelled, 300);
}

TEST(Overlapped, CancelIoOnlyCancelsTheCallingThreadsRequests) {
    auto device = std::make_shared<QueueDevice>();
    Handle file(insertHandle(device));
    char mine[4], theirs[4];
    OVERLAPPED myOv{}, theirOv{};
    ReadFile(file, mine, sizeof mine, nullptr, &myOv);
    std::thread other([&] { ReadFile(file, theirs, sizeof theirs, nullptr, &theirOv); });
    // The other thread has ended here, but its request is still pending, as the check after
    // CancelIo shows.
    other.join();

    ASSERT_TRUE(CancelIo(file));
    EXPECT_TRUE(HasOverlappedIoCompleted(&myOv));
    EXPECT_FALSE(HasOverlappedIoCompleted(&theirOv));

    // CancelIoEx reaches any thread's request, and says when none is left.
    ASSERT_TRUE(CancelIoEx(file, &theirOv));
    EXPECT_TRUE(HasOverlappedIoCompleted(&theirOv));
    // A null OVERLAPPED means every request on the file. Both are finished by now, so there is
    // nothing to cancel.
    EXPECT_FALSE(CancelIoEx(file, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_FOUND));
}

}  // namespace
