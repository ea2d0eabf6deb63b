// CHIDInputSignals: the input state of a USB HID signal box and what one
// input report does to it. The device of a module embeds one; its frame
// handler hands every report over, and the layer decodes it, derives input 3
// from the analog value with the hysteresis, debounces the three inputs on
// the box's own time base and tells the module which debounced inputs
// changed. What an edge means (notifications, fraction collection) stays
// with the module: it gets the edges through IHIDInputEdges and the changed
// bits in the outcome.
//
// Time: the box's counter (ms, 16 bits) advances the time base; a step of
// more than 100 ms (a lost report, the first report, a reconnection) resets
// the filters and anchors the time base to the module's clock again.
// The first report after construction, Initialise or ClearReportSeen only
// records the levels: no edges.
//
// Threads: ProcessReport runs on the runtime's receive thread, the status
// poll reads GetState on the polling thread, a monitor in demo mode writes
// the filtered word on its window thread, the device sets thresholds and
// filter times when it builds its subdevices. Every access takes the
// object's lock; edges are told after the lock is released, so a module may
// read the state or take its own locks from its handler.
#pragma once

#include <mutex>

#include "HIDClock.h"
#include "InputReport.h"
#include "SimpleFilter.h"

// The module's side of the edges, called on the thread of ProcessReport in
// input order (0, 1, 2).
class IHIDInputEdges {
public:
    virtual ~IHIDInputEdges() = default;
    virtual void OnInputEdge(int index, bool level) = 0;
};

// A copy of the state.
struct HIDInputState {
    long lastCounter = 0;          // counter of the last report
    double timeBase = 0.0;         // ms, time of the last report
    long rawSignals = HID_INPUT_ALL;       // input bits before debouncing
    long filteredSignals = HID_INPUT_ALL;  // debounced input bits
    double input3Voltage = 2500.0;         // mV, analog input of the last report
    double input3UpThreshold = 800.0;      // mV
    double input3DownThreshold = 600.0;    // mV
    bool reportSeen = false;
};

// What one report did.
struct HIDReportOutcome {
    bool accepted = false;  // a report of the inputs kind; nothing changed otherwise
    long changed = 0;       // debounced bits that changed (0 for the first report)
    long filtered = 0;      // the debounced bits now
    long raw = 0;           // the raw bits now
};

class CHIDInputSignals {
public:
    static constexpr double kResetGap = 100.0;  // ms of the box's counter

    // The clock anchors the time base (at construction and after a gap); it
    // must outlive the object.
    explicit CHIDInputSignals(IHIDClock& clock);
    virtual ~CHIDInputSignals() = default;
    CHIDInputSignals(const CHIDInputSignals&) = delete;
    CHIDInputSignals& operator=(const CHIDInputSignals&) = delete;

    // The device's initialisation: counter 0, time base 0, all bits set,
    // 2500 mV, no report seen. Thresholds and filter times stay.
    void Initialise();
    // After a (re)identification: the next report only records levels.
    void ClearReportSeen();

    void SetThresholds(double up, double down);
    // Filter of input `index` (0..2), ms; other indexes are ignored.
    void SetFilterTime(int index, double milliseconds);
    double GetFilterTime(int index) const;
    // The monitor's demo toggles.
    void SetFilteredSignals(long bits);
    // Flips the input bits of `bits` in one step (a toggle that meets a
    // report keeps both) and answers the bits now.
    long ToggleFilteredSignals(long bits);
    // The monitor's demo voltage (mV).
    void SetInput3Voltage(double millivolts);

    HIDInputState GetState() const;

    // Decodes one report and applies it (see above); `edges` may be null.
    HIDReportOutcome ProcessReport(const BYTE* frame, int length, IHIDInputEdges* edges);

private:
    IHIDClock& m_Clock;
    mutable std::mutex m_Lock;
    HIDInputState m_State;
    CSimpleFilter m_aFilters[HID_INPUT_COUNT];
};
