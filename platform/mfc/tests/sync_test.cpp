/*
 * Checks the framework's locks and events between real threads. The exclusion and counting tests
 * run for a critical section and a mutex alike, through their common base class and a list of
 * factories. Threads coordinate through an atomic stage, joins and timed waits, so a lock that is
 * never released shows up as a failed check.
 */
#include <afxmt.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Kind {
    const char* name;
    // A factory rather than an object, so each test starts with a fresh, unowned lock.
    std::function<std::unique_ptr<CSyncObject>()> make;
};

// The objects that a thread owns between Lock and Unlock.
std::vector<Kind> kinds() {
    return {
        {"CCriticalSection", [] { return std::unique_ptr<CSyncObject>(new CCriticalSection); }},
        {"CMutex", [] { return std::unique_ptr<CSyncObject>(new CMutex); }},
    };
}

TEST(Sync, SingleLockExcludesOtherThreadUntilReleased) {
    for (const auto& k : kinds()) {
        SCOPED_TRACE(k.name);
        auto obj = k.make();
        // Orders the two threads: 1 means the other thread's short wait is over, 2 means this
        // thread has released the lock.
        std::atomic<int> stage{0};
        BOOL timedOut = TRUE, acquiredLater = FALSE;
        {
            CSingleLock hold(obj.get(), TRUE);
            ASSERT_TRUE(hold.IsLocked());
            std::thread other([&] {
                CSingleLock mine(obj.get());
                // The attempt has to come from a second thread. Both kinds are recursive, so the
                // owning thread would get the lock at once.
                timedOut = !mine.Lock(30);
                EXPECT_FALSE(mine.IsLocked());
                stage = 1;
                while (stage != 2) std::this_thread::yield();
                acquiredLater = mine.Lock(5000);
                EXPECT_TRUE(mine.IsLocked());
            });  // 'mine' releases in its destructor
            while (stage != 1) std::this_thread::yield();
            // 'hold' goes out of scope after the other thread is released below
            EXPECT_TRUE(hold.Unlock());
            EXPECT_FALSE(hold.IsLocked());
            // Set only after the unlock, so the other thread's second attempt meets a free lock
            // and the 5000 is merely an upper bound.
            stage = 2;
            // Joining here makes the two results, which are plain variables, readable below
            // without a race.
            other.join();
        }
        EXPECT_TRUE(timedOut);
        EXPECT_TRUE(acquiredLater);
        CSingleLock again(obj.get());
        EXPECT_TRUE(again.Lock(0)) << "destructor of the other thread's lock must have released it";
    }
}

TEST(Sync, LocksSerialiseIncrements) {
    for (const auto& k : kinds()) {
        SCOPED_TRACE(k.name);
        auto obj = k.make();
        long counter = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 2000; ++i) {
                    CSingleLock lock(obj.get(), TRUE);
                    // Reading and writing are separate steps, so two threads inside the lock
                    // together could lose an increment. With exclusion the total is 4 * 2000 =
                    // 8000.
                    long v = counter;
                    counter = v + 1;
                }
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(counter, 8000);
    }
}

TEST(Sync, CriticalSectionAndMutexAreRecursive) {
    CCriticalSection cs;
    CMutex mx;
    for (CSyncObject* o : {static_cast<CSyncObject*>(&cs), static_cast<CSyncObject*>(&mx)}) {
        ASSERT_TRUE(o->Lock(INFINITE));
        // The owner enters a second time without waiting, which makes the depth two. One unlock
        // must therefore leave the lock held.
        ASSERT_TRUE(o->Lock(0));
        o->Unlock();
        BOOL stillHeld = FALSE;
        // If the probe does get the lock it gives it back, so its thread does not end as the
        // owner.
        std::thread([&] { stillHeld = !o->Lock(10); if (!stillHeld) o->Unlock(); }).join();
        EXPECT_TRUE(stillHeld) << "one Unlock after two Locks must keep ownership";
        o->Unlock();
        BOOL freed = FALSE;
        std::thread([&] { freed = o->Lock(1000); if (freed) o->Unlock(); }).join();
        EXPECT_TRUE(freed);
    }
}

TEST(Sync, EventSignalsWaiters) {
    // The arguments ask for an event that starts unset and is reset by hand.
    CEvent manual(FALSE, TRUE);
    EXPECT_FALSE(manual.Lock(0));
    manual.SetEvent();
    EXPECT_TRUE(manual.Lock(0));
    EXPECT_TRUE(manual.Lock(0)) << "a manual-reset event stays set";
    manual.ResetEvent();
    EXPECT_FALSE(manual.Lock(0));

    CEvent autoReset;
    std::thread setter([&] { autoReset.SetEvent(); });
    // The order of the threads does not matter: if the event is set before this wait starts, it
    // stays set until the wait consumes it.
    EXPECT_TRUE(autoReset.Lock(5000));
    setter.join();
    EXPECT_FALSE(autoReset.Lock(0)) << "an auto-reset event clears on release of one waiter";
    EXPECT_NE(static_cast<HANDLE>(autoReset), nullptr);
}

}  // namespace
