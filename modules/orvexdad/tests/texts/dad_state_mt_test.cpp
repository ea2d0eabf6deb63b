// The diode-array state between the poll thread that stores each status and
// the station's and the monitors' threads that read and copy it: every answer
// is one of the stored words, never a torn or a stale mix (run under tsan, it
// also shows that every access is guarded).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

#include "OrvexDAD_DetectorState.h"
#include "DADTexts.h"

namespace {

TEST(DADStateThreads, ReadersSeeOnlyWordsThePollStored) {
    // Words the poll stores in turn: each is an error word (kDADErrorMask)
    // whose severity follows from it.
    const DWORD words[] = {0x00000001, 0x00002000, 0x80000000, 0x00800008};
    COrvexDAD_DetectorState state;
    state.SetErrorBits(words[0]);
    std::atomic<bool> stop{false};
    std::atomic<int> badAnswers{0};
    auto isStored = [&](DWORD word) { return std::find(std::begin(words), std::end(words), word) != std::end(words); };

    // The poll goes on storing until both readers have read a good many
    // times while it does, so their accesses overlap.
    std::atomic<int> reads{0}, copies{0};
    int stored = 0;
    std::thread poll([&] {
        for (; reads < 2000 || copies < 2000; ++stored) {
            state.SetErrorBits(words[stored % 4]);
            state.SetDeviceState(stored % 2 ? 9 : 0);
        }
        stop = true;
    });
    std::thread station([&] {
        while (!stop) {
            long severity = -1, code = -1;
            if (!state.GetError(&severity, &code)) ++badAnswers;
            const DWORD word = static_cast<DWORD>(code);
            if (!isStored(word) || severity != GetDADErrorSeverity(word)) ++badAnswers;
            CString text;
            state.GetStateText(text);
            ++reads;
        }
    });
    std::thread monitor([&] {
        COrvexDAD_DetectorState copy;
        while (!stop) {
            copy.CopyFrom(state);
            if (!isStored(copy.GetErrorNumber())) ++badAnswers;
            ++copies;
        }
    });
    poll.join();
    station.join();
    monitor.join();
    EXPECT_EQ(badAnswers.load(), 0);
    EXPECT_EQ(state.GetErrorNumber(), words[(stored - 1) % 4]);
    EXPECT_EQ(state.GetDeviceState(), (stored - 1) % 2 ? 9 : 0);
}

}  // namespace
