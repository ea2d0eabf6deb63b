// The Heliq state shared by the polling thread, which stores each status and
// the temperature, and the station's and window threads, which read it and
// copy it: a reader always sees one whole record with the codes derived from
// it, never a mix of two.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Heliq_Thermostat/Heliq_ThermostatState.h"
#include "kvo/mfc/module_state.h"

namespace {

ThermostatStatus HeliqMtRecord(int error, DWORD status, double celsius) {
    ThermostatStatus s;
    s.ErrorMask.Set(error);
    s.Status = status;
    s.Temperature = celsius;
    s.AnalogInput = celsius;
    return s;
}

TEST(HeliqStateMtTest, ReadersSeeWholeRecordsWithTheirCodes) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CHeliq_ThermostatState state;
    state.SetState(1);
    state.SetStatusRecord(HeliqMtRecord(6, 0xC0, 40.0));
    std::atomic<bool> done{false};
    std::thread poll([&] {
        for (int i = 0; i < 20000; ++i) {
            const bool odd = i % 2 != 0;
            state.SetStatusRecord(odd ? HeliqMtRecord(6, 0xC0, 40.0) : HeliqMtRecord(40, 0x80, 20.0));
            state.SetTemperature(odd ? 313.15 : 293.15, true);
        }
        done = true;
    });
    int mixed = 0, reads = 0;
    CHeliq_ThermostatState copy;
    while (!done || reads < 100) {
        const ThermostatStatus s = state.GetStatusRecord();
        const bool first = s.Status == 0xC0 && s.Temperature == 40.0 && s.AnalogInput == 40.0 && s.ErrorMask.IsSet(6);
        const bool second =
            s.Status == 0x80 && s.Temperature == 20.0 && s.AnalogInput == 20.0 && s.ErrorMask.IsSet(40);
        mixed += first || second ? 0 : 1;
        copy.CopyFrom(state);
        const ThermostatStatus c = copy.GetStatusRecord();
        const int code = copy.GetErrorCode();
        mixed += (code == 6 && c.Status == 0xC0) || (code == 40 && c.Status == 0x80) ? 0 : 1;
        long severity = 0, error = 0;
        if (state.GetError(&severity, &error))
            mixed += (error == 6 && severity == 5) || (error == 40 && severity == 0) ? 0 : 1;
        CString text;
        state.GetStateText(text);
        ++reads;
    }
    poll.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_GE(reads, 100);
}

}  // namespace
