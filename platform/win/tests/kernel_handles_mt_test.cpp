// The handle table and single-threaded wait rules.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "kvo/win/kernel.h"

namespace {

using kvo::win::insertHandle;
using kvo::win::KernelObject;
using kvo::win::lookupHandle;
using kvo::win::openHandleCount;

// Counts how often its last handle was closed.
class Probe : public KernelObject {
public:
    bool isSignalled() const override { return signalled; }
    const char* kindName() const override { return "probe"; }
    // Counts calls, so a test can tell one notification per object from one per closed handle.
    void onLastHandleClosed() override { ++lastCloses; }
    bool signalled = false;
    int lastCloses = 0;
};

TEST(HandleTable, HandlesAreDistinctValidValuesAndCloseOnce) {
    auto probe = std::make_shared<Probe>();
    // Used twice: to detect a repeated value, and then as the list of handles to close.
    std::set<HANDLE> seen;
    for (int i = 0; i < 100; ++i) {
        // One object may have many handles; each insert must give a new value that leads back to
        // the same object.
        HANDLE h = insertHandle(probe);
        ASSERT_NE(h, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        // GetCurrentThread returns a fixed pseudo handle, so a table value equal to it would be
        // ambiguous.
        ASSERT_NE(h, GetCurrentThread());
        EXPECT_TRUE(seen.insert(h).second) << "handle value reused while open";
        EXPECT_EQ(lookupHandle(h), probe);
    }
    for (HANDLE h : seen) ASSERT_TRUE(CloseHandle(h));
    // After 100 closes the object was told once, at the last of them.
    EXPECT_EQ(probe->lastCloses, 1);
    // A closed value answers ERROR_INVALID_HANDLE and is not handed out again soon.
    HANDLE closed = *seen.begin();
    EXPECT_FALSE(CloseHandle(closed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(lookupHandle(closed), nullptr);
    HANDLE fresh = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The new event must not get one of the 100 values just closed, or a stale copy of a handle
    // would reach the wrong object.
    EXPECT_EQ(seen.count(fresh), 0u);
    CloseHandle(fresh);

    for (HANDLE bad : {HANDLE(nullptr), INVALID_HANDLE_VALUE}) {
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
}

TEST(HandleTable, DuplicateKeepsTheObjectUntilTheLastHandleCloses) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE copy = nullptr;
    // The copy is a second value for the same event, so closing the original below leaves the
    // event usable.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    ASSERT_NE(copy, event);
    ASSERT_TRUE(CloseHandle(event));
    ASSERT_TRUE(SetEvent(copy));
    EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);

    HANDLE moved = nullptr;
    // DUPLICATE_CLOSE_SOURCE makes this a move: the new handle works and the source value becomes
    // invalid.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), copy, GetCurrentProcess(), &moved, 0, FALSE,
                                DUPLICATE_CLOSE_SOURCE));
    EXPECT_FALSE(SetEvent(copy));  // closed by the duplication
    // The signal was set through the earlier handle. It belongs to the event and not to the
    // handle, so it is still there.
    EXPECT_EQ(WaitForSingleObject(moved, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(moved));
}

TEST(HandleTable, OpenCloseCyclesLeaveTheCountWhereItStarted) {
    // The count covers the whole process, so the test compares with a starting value and not with
    // zero.
    const auto start = openHandleCount();
    for (int i = 0; i < 50; ++i) {
        // Varies the reset mode and gives every third round, starting with 0, a name. The name is
        // free again each time because the round closes its handles.
        HANDLE e = CreateEventW(nullptr, i % 2, FALSE, i % 3 ? nullptr : L"cycle-event");
        HANDLE d = nullptr;
        DuplicateHandle(GetCurrentProcess(), e, GetCurrentProcess(), &d, 0, FALSE, DUPLICATE_SAME_ACCESS);
        HANDLE t = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
        // Event, duplicate and thread make three. The thread may have finished already, but its
        // handle counts until it is closed.
        EXPECT_EQ(openHandleCount(), start + 3);
        WaitForSingleObject(t, 5000);
        CloseHandle(t);
        CloseHandle(d);
        CloseHandle(e);
    }
    EXPECT_EQ(openHandleCount(), start);
}

TEST(Waits, InvalidArgumentsFail) {
    HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(closed);
    // One entry more than the limit of 64, filled with the same set event, so the cases fail
    // because of their arguments and not because of an unset object.
    HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
    for (auto& h : many) h = e;
    struct Case {
        const char* what;
        DWORD count;
        const HANDLE* handles;
        BOOL all;
        DWORD error;
    } cases[] = {
        {"no handles", 0, many, FALSE, ERROR_INVALID_PARAMETER},
        {"more than 64", MAXIMUM_WAIT_OBJECTS + 1, many, FALSE, ERROR_INVALID_PARAMETER},
        {"same object twice in wait-all", 2, many, TRUE, ERROR_INVALID_PARAMETER},
        {"closed handle", 1, &closed, FALSE, ERROR_INVALID_HANDLE},
        {"null handle list", 1, nullptr, FALSE, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        // Clears the last error, so a code left by the previous case cannot pass for this one.
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // 64 handles are allowed, duplicates too when any one will do.
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many, FALSE, 0), WAIT_OBJECT_0);
    CloseHandle(e);
}

TEST(Waits, WaitAllConsumesNothingUnlessEverythingIsSignalled) {
    // a is set and b is not, so a wait-all that took signals one by one would lose a's before
    // finding b unset.
    HANDLE a = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE b = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE both[] = {a, b};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
    // Repeated with a real timeout, because a wait that blocks must leave a's signal alone just as
    // the immediate check does.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
    // a's signal survived the failed wait-all: the wait-any takes it.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
    // The wait-any before this took the only signal, so nothing is left.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);

    SetEvent(a);
    SetEvent(b);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);  // both consumed
    CloseHandle(a);
    CloseHandle(b);
}

TEST(Waits, WaitAnyAnswersTheLowestSignalledIndex) {
    HANDLE e[3];
    // Manual-reset events stay set after a wait. e[2] is therefore still set when e[1] joins it,
    // and the answer moves from index 2 to 1.
    for (auto& h : e) h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetEvent(e[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);
    SetEvent(e[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1);
    for (auto& h : e) CloseHandle(h);
}

TEST(Waits, TimeOutWaitsAtLeastTheGivenTime) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(e, 120), WAIT_TIMEOUT);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(120));
    // The upper bound is loose so that a busy machine does not fail the test; the lower bound is
    // the actual rule.
    EXPECT_LT(waited, std::chrono::seconds(5));
    CloseHandle(e);
}

TEST(NamedEvents, SameNameIsTheSameObjectUntilTheLastHandleCloses) {
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, L"kvo-test-named");
    ASSERT_TRUE(first);
    // The last error is set on success too, since it is how a caller tells a new event from an
    // existing one.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    // The second creation ignores its own reset mode and initial state.
    HANDLE second = CreateEventW(nullptr, FALSE, TRUE, L"kvo-test-named");
    ASSERT_TRUE(second);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // The second call asked for an event that starts set. The timeout shows that the existing one
    // kept its unset state.
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
    HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, L"kvo-test-named");
    ASSERT_TRUE(opened);

    SetEvent(opened);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);  // manual reset: still set

    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(opened);
    // With the three handles closed the name is gone, so opening it fails and the creation below
    // makes a new event without ERROR_ALREADY_EXISTS.
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, L"kvo-test-named"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    HANDLE again = CreateEventW(nullptr, FALSE, FALSE, L"kvo-test-named");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    CloseHandle(again);
}

TEST(Events, CallsOnOtherKindsOfHandleFail) {
    HANDLE t = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
    // The handle is valid but belongs to a thread; a wrong kind of object gives the same error as
    // a closed handle.
    EXPECT_FALSE(SetEvent(t));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(e, &code));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    char buffer[4];
    DWORD n = 0;
    EXPECT_FALSE(ReadFile(e, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // Lets the thread finish before its handle is closed.
    WaitForSingleObject(t, 5000);
    CloseHandle(t);
    CloseHandle(e);
}

}  // namespace
