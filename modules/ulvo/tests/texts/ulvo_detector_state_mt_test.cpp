// The Ulvo detector state read while the poll replaces its record: every
// copy, error and state line a reader gets belongs to one whole record,
// never to a mix of two.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "Ulvo_DetectorState.h"

namespace {

CUlvoStatus ulvoRecordMt(bool faulty) {
    CUlvoStatus s;
    s.m_nState = faulty ? 8 : 2;
    s.m_dWavelength = faulty ? 280.0 : 254.0;
    s.m_nD2Time = faulty ? 1000 : 2000;
    if (faulty) s.m_Errors.Set(12);
    return s;
}

// What a reader gets from the state in one call each.
struct UlvoStateViewMt {
    bool answered = false;
    long code = -1;
    CString text;

    explicit UlvoStateViewMt(CUlvo_DetectorState& state) {
        long severity = 0;
        answered = state.GetError(&severity, &code);
        state.GetStateText(text);
    }
};

TEST(UlvoDetectorStateMt, ReadersSeeWholeRecordsOnly) {
    CUlvo_DetectorState state;
    state.SetStatus(ulvoRecordMt(true));
    const UlvoStateViewMt faulty(state);
    state.SetStatus(ulvoRecordMt(false));
    const UlvoStateViewMt idle(state);
    ASSERT_EQ(faulty.code, 12);
    ASSERT_NE(idle.code, 12);
    ASSERT_NE(std::wstring(faulty.text.GetString()), std::wstring(idle.text.GetString()));

    constexpr int kRecords = 20000;
    std::atomic<bool> done{false};
    std::thread poll([&] {
        for (int i = 0; i < kRecords; ++i) state.SetStatus(ulvoRecordMt(i % 2 == 0));
        done = true;
    });
    int mixed = 0, reads = 0;
    while (!done || reads < 100) {
        CUlvoStatus copy;
        state.GetStatus(copy);
        const bool isFaulty = copy.m_nState == 8;
        if (copy.m_dWavelength != (isFaulty ? 280.0 : 254.0) || copy.m_nD2Time != (isFaulty ? 1000 : 2000) ||
            copy.m_Errors.IsSet(12) != isFaulty)
            ++mixed;
        const UlvoStateViewMt view(state);
        // Each call on its own sees one record (the record may change
        // between the two calls).
        const auto errorOf = [&](const UlvoStateViewMt& v) {
            return view.answered == v.answered && view.code == v.code;
        };
        if (!errorOf(faulty) && !errorOf(idle)) ++mixed;
        if (view.text != faulty.text && view.text != idle.text) ++mixed;
        ++reads;
    }
    poll.join();
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
}

}  // namespace
