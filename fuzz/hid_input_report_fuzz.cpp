// Bytes from a USB HID box are outside input. The frame search cuts reports
// of one input-report length out of them and the report layer decodes and
// applies each. Whatever arrives, nothing is read past what was received,
// every frame found lies whole inside the bytes and starts at a 0 byte, the
// search always moves on, a report is taken exactly when it is long enough
// and of the inputs kind, and the state keeps to the three input bits with
// one edge told per changed bit, in input order.
//
// Input: byte 0 the frame size, bytes 1-4 the thresholds (mV, big-endian),
// byte 5 the filter time, then the received bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "HIDInputSignals.h"
#include "InputReport.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

struct StepClock : IHIDClock {
    double now = 0.0;
    double NowMs() override { return now += 7.0; }
};

struct Edges : IHIDInputEdges {
    std::vector<int> told;
    void OnInputEdge(int index, bool) override { told.push_back(index); }
};

void CheckDecode(const std::vector<BYTE>& frame) {
    HIDInputReport report;
    const bool ok = DecodeHIDInputReport(frame.data(), static_cast<int>(frame.size()), &report);
    const bool want = frame.size() >= 9 && frame[0] == 0 && frame[1] == 3;
    if (ok != want) fail();
    if (ok && (report.counter != (frame[2] << 8 | frame[3]) || report.input1 != (frame[4] != 0) ||
               report.input2 != (frame[5] != 0) || report.millivolts != (frame[6] << 8 | frame[7])))
        fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    const int frameSize = data[0] % 70;
    StepClock clock;
    CHIDInputSignals signals(clock);
    signals.Initialise();
    signals.SetThresholds((data[1] << 8 | data[2]), (data[3] << 8 | data[4]));
    for (int i = 0; i < HID_INPUT_COUNT; ++i) signals.SetFilterTime(i, data[5] * (i + 1));

    // The received bytes, copied to their exact size.
    std::vector<BYTE> rx(data + 6, data + size);
    CheckDecode(rx);
    while (!rx.empty()) {
        BYTE* start = rx.data();
        BYTE* cursor = start;
        int frameLength = -1;
        const bool found = FindHIDReportFrame(&cursor, static_cast<int>(rx.size()), frameSize, &frameLength);
        if (!cursor) {
            if (found) fail();
            break;
        }
        if (cursor < start || cursor >= start + rx.size() || *cursor != 0) fail();
        const std::size_t skip = static_cast<std::size_t>(cursor - start);
        if (!found) {
            if (frameLength != -1 || rx.size() - skip >= static_cast<std::size_t>(frameSize)) fail();
            if (skip == 0) break;
            rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(skip));
            continue;
        }
        if (frameLength != frameSize || frameLength < 1 || skip + frameLength > rx.size()) fail();
        const std::vector<BYTE> frame(cursor, cursor + frameLength);
        rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(skip + frame.size()));
        CheckDecode(frame);

        Edges edges;
        const HIDInputState before = signals.GetState();
        const HIDReportOutcome o = signals.ProcessReport(frame.data(), static_cast<int>(frame.size()), &edges);
        const HIDInputState after = signals.GetState();
        HIDInputReport report;
        if (o.accepted != DecodeHIDInputReport(frame.data(), static_cast<int>(frame.size()), &report)) fail();
        if (!o.accepted) {
            if (!edges.told.empty() || after.lastCounter != before.lastCounter ||
                after.filteredSignals != before.filteredSignals || after.rawSignals != before.rawSignals)
                fail();
            continue;
        }
        if ((o.raw & ~HID_INPUT_ALL) || (o.filtered & ~HID_INPUT_ALL) || (o.changed & ~HID_INPUT_ALL)) fail();
        if (after.lastCounter != report.counter || after.input3Voltage != report.millivolts) fail();
        if (after.filteredSignals != o.filtered || after.rawSignals != o.raw || !after.reportSeen) fail();
        if (!before.reportSeen && o.changed) fail();
        std::vector<int> expected;
        for (int i = 0; i < HID_INPUT_COUNT; ++i)
            if (o.changed & (1L << i)) expected.push_back(i);
        if (edges.told != expected) fail();
    }
    return 0;
}
