// The input report of the USB HID signal box, as the pipe hands it over
// (the report-id byte first, as Windows reads it):
//
//   byte 0     0, the report id
//   byte 1     3, the report kind carrying the inputs (other kinds are dropped)
//   bytes 2-3  counter, big-endian, milliseconds of the box's clock (wraps)
//   byte 4     digital input 1 (0 off, anything else on)
//   byte 5     digital input 2 (0 off, anything else on)
//   bytes 6-7  analog input 3, big-endian, millivolts
//   byte 8..   not read; a report has at least 9 bytes
//
// Pure functions, no state: the receive thread, tests and the fuzz target
// call them alike.
#pragma once

#include "kvo/win/types.h"

enum : int {
    HID_REPORT_MIN_LENGTH = 9,
    HID_REPORT_ID = 0,
    HID_REPORT_KIND_INPUTS = 3,
};

// Input bits of the raw and filtered words; the bit number is the input index
// (0..2) the modules report edges with.
constexpr long HID_INPUT_1 = 1;
constexpr long HID_INPUT_2 = 2;
constexpr long HID_INPUT_3 = 4;
constexpr long HID_INPUT_ALL = 7;
constexpr int HID_INPUT_COUNT = 3;

// The box's counter wraps at 16 bits.
constexpr double kHIDCounterRange = 65536.0;

struct HIDInputReport {
    WORD counter = 0;
    bool input1 = false;
    bool input2 = false;
    WORD millivolts = 0;
};

// True, with the fields filled, for a report of at least 9 bytes that starts
// with 0 and 3; false otherwise (the output untouched). A null frame or
// output answers false.
bool DecodeHIDInputReport(const BYTE* frame, int length, HIDInputReport* report);

// Input 3 from the analog value with its hysteresis: on at or above `up`, off
// below `down`, in between as it was (`previous`).
bool HIDInput3Level(double millivolts, bool previous, double up, double down);

// The raw input bits of a decoded report, input 3 with the hysteresis over the
// previous raw bits.
long HIDRawInputs(const HIDInputReport& report, long previousRaw, double up, double down);

// Milliseconds of the box between two counters, across the 16-bit wrap.
double HIDCounterDelta(long previousCounter, long counter);

// The frame search over received bytes (one read of the pipe gives one
// report): skips bytes up to the first 0 byte. When at least `frameSize`
// bytes remain from there, *cursor is set to it, *frameLength to
// `frameSize`, and the answer is true. Otherwise false, with *cursor on that
// 0 byte (the rest of a report may still come), or null when no 0 byte came.
// A frame size below 1 finds nothing and discards the bytes.
bool FindHIDReportFrame(BYTE** cursor, int length, int frameSize, int* frameLength);
