// The Gantu pump state shared by the polling thread, which stores each
// status, and the station's and window threads, which read it: a reader
// always sees one whole record with the codes derived from it, never a mix
// of two.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Gantu_LCState.h"
#include "kvo/mfc/module_state.h"

namespace {

PumpStatus GantuMtRecord(int code, double value) {
    PumpStatus s;
    s.Errors.Set(code);
    s.TotalFlow = value;
    s.Pressure = value;
    for (double& share : s.Shares) share = value;
    return s;
}

TEST(GantuStateMtTest, ReadersSeeWholeRecords) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CGantu_LCState state;
    state.StoreStatus(GantuMtRecord(1, 1.0));
    std::atomic<bool> done{false};
    std::thread poll([&] {
        for (int i = 0; i < 20000; ++i) state.StoreStatus(i % 2 ? GantuMtRecord(1, 1.0) : GantuMtRecord(40, 2.0));
        done = true;
    });
    int mixed = 0, reads = 0;
    CGantu_LCState copy;
    while (!done || reads < 100) {
        const PumpStatus s = state.GetStatus();
        const bool first = s.TotalFlow == 1.0 && s.Pressure == 1.0 && s.Shares[3] == 1.0 && s.Errors.IsSet(1);
        const bool second = s.TotalFlow == 2.0 && s.Pressure == 2.0 && s.Shares[3] == 2.0 && s.Errors.IsSet(40);
        mixed += first || second ? 0 : 1;
        copy.CopyFrom(state);
        const int code = copy.GetErrorCode();
        const double pressure = copy.GetStatus().Pressure;
        mixed += (code == 1 && pressure == 1.0) || (code == 40 && pressure == 2.0) ? 0 : 1;
        ++reads;
    }
    poll.join();
    EXPECT_EQ(mixed, 0);
}

}  // namespace
