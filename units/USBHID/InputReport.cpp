/*
 * Turns received bytes into input bits. FindHIDReportFrame finds where a report may start,
 * DecodeHIDInputReport checks and unpacks it, and HIDRawInputs packs the three inputs into one
 * word. The caller keeps that word and passes it back as the hysteresis memory of input 3.
 */
#include "InputReport.h"

namespace {
// Bytes 01 2C give 1 << 8 | 44 = 300.
WORD BigEndianWord(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }
}  // namespace

bool DecodeHIDInputReport(const BYTE* frame, int length, HIDInputReport* report) {
    if (!frame || !report || length < HID_REPORT_MIN_LENGTH) return false;
    if (frame[0] != HID_REPORT_ID || frame[1] != HID_REPORT_KIND_INPUTS) return false;
    report->counter = BigEndianWord(frame + 2);
    report->input1 = frame[4] != 0;
    report->input2 = frame[5] != 0;
    report->millivolts = BigEndianWord(frame + 6);
    return true;
}

bool HIDInput3Level(double millivolts, bool previous, double up, double down) {
    if (millivolts >= up) return true;
    if (millivolts < down) return false;
    return previous;
}

long HIDRawInputs(const HIDInputReport& report, long previousRaw, double up, double down) {
    const bool input3 = HIDInput3Level(report.millivolts, (previousRaw & HID_INPUT_3) != 0, up, down);
    return (report.input1 ? HID_INPUT_1 : 0) | (report.input2 ? HID_INPUT_2 : 0) | (input3 ? HID_INPUT_3 : 0);
}

double HIDCounterDelta(long previousCounter, long counter) {
    double delta = static_cast<double>(counter) - static_cast<double>(previousCounter);
    // From 65530 to 4 the difference is -65526, plus 65536 gives 10 ms. Only one wrap can be made
    // good; a longer gap loses whole multiples of 65536 ms.
    if (delta < 0) delta += kHIDCounterRange;
    return delta;
}

bool FindHIDReportFrame(BYTE** cursor, int length, int frameSize, int* frameLength) {
    if (!cursor) return false;
    BYTE* p = *cursor;
    if (!p || length < 1 || frameSize < 1) {
        *cursor = nullptr;
        return false;
    }
    int remaining = length;
    while (remaining > 0 && *p != 0) {
        ++p;
        --remaining;
    }
    // Reached with no 0 byte among the `length` bytes, so nothing is worth keeping.
    if (remaining == 0) {
        *cursor = nullptr;
        return false;
    }
    *cursor = p;
    if (remaining < frameSize) return false;
    if (frameLength) *frameLength = frameSize;
    return true;
}
