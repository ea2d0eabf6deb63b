/*
 * Turns the reports of the box into debounced input levels and edges, with one locked state shared
 * by the receiving, polling and window threads. ProcessReport decodes a frame, works out the raw
 * bits and the report's time, runs the filters and stores the result before it tells the edges.
 * The setters and GetState touch the same state under the same lock.
 */
#include "HIDInputSignals.h"

CHIDInputSignals::CHIDInputSignals(IHIDClock& clock) : m_Clock(clock) { m_State.timeBase = m_Clock.NowMs(); }

void CHIDInputSignals::Initialise() {
    std::lock_guard g(m_Lock);
    // Fields are copied one by one, because assigning the whole default state would also put the
    // thresholds back to 800 and 600 mV.
    const HIDInputState defaults;
    m_State.lastCounter = defaults.lastCounter;
    m_State.timeBase = 0.0;
    m_State.rawSignals = defaults.rawSignals;
    m_State.filteredSignals = defaults.filteredSignals;
    m_State.input3Voltage = defaults.input3Voltage;
    m_State.reportSeen = false;
}

void CHIDInputSignals::ClearReportSeen() {
    std::lock_guard g(m_Lock);
    m_State.reportSeen = false;
}

void CHIDInputSignals::SetThresholds(double up, double down) {
    std::lock_guard g(m_Lock);
    m_State.input3UpThreshold = up;
    m_State.input3DownThreshold = down;
}

void CHIDInputSignals::SetFilterTime(int index, double milliseconds) {
    if (index < 0 || index >= HID_INPUT_COUNT) return;
    std::lock_guard g(m_Lock);
    m_aFilters[index].SetFilterTime(milliseconds);
}

double CHIDInputSignals::GetFilterTime(int index) const {
    if (index < 0 || index >= HID_INPUT_COUNT) return 0.0;
    std::lock_guard g(m_Lock);
    return m_aFilters[index].GetFilterTime();
}

void CHIDInputSignals::SetFilteredSignals(long bits) {
    std::lock_guard g(m_Lock);
    m_State.filteredSignals = bits & HID_INPUT_ALL;
}

long CHIDInputSignals::ToggleFilteredSignals(long bits) {
    std::lock_guard g(m_Lock);
    m_State.filteredSignals ^= bits & HID_INPUT_ALL;
    return m_State.filteredSignals;
}

void CHIDInputSignals::SetInput3Voltage(double millivolts) {
    std::lock_guard g(m_Lock);
    m_State.input3Voltage = millivolts;
}

HIDInputState CHIDInputSignals::GetState() const {
    std::lock_guard g(m_Lock);
    return m_State;
}

HIDReportOutcome CHIDInputSignals::ProcessReport(const BYTE* frame, int length, IHIDInputEdges* edges) {
    HIDReportOutcome outcome;
    HIDInputReport report;
    if (!DecodeHIDInputReport(frame, length, &report)) return outcome;
    {
        std::lock_guard g(m_Lock);
        // The previous raw bits go in for the hysteresis, so this has to come before rawSignals is
        // overwritten below.
        const long raw = HIDRawInputs(report, m_State.rawSignals, m_State.input3UpThreshold,
                                      m_State.input3DownThreshold);
        double delta = HIDCounterDelta(m_State.lastCounter, report.counter);
        // A step of exactly 100 ms still counts as continuous. After a step of 250 ms with the
        // clock at 9000, the report's time is 9000.
        if (delta > kResetGap) {
            for (auto& filter : m_aFilters) filter.Reset();
            m_State.timeBase = m_Clock.NowMs();
            delta = 0.0;
        }
        const double time = m_State.timeBase + delta;
        long filtered = 0;
        for (int i = 0; i < HID_INPUT_COUNT; ++i) filtered |= m_aFilters[i].Filter(time, raw & (1L << i));
        // Stored bits 111 and new bits 101 differ in 010, so input 1 is told as an edge to false.
        long changed = m_State.filteredSignals ^ filtered;
        if (!m_State.reportSeen) {
            m_State.reportSeen = true;
            changed = 0;
        }
        m_State.timeBase = time;
        m_State.rawSignals = raw;
        m_State.input3Voltage = report.millivolts;
        m_State.filteredSignals = filtered;
        m_State.lastCounter = report.counter;
        outcome = {true, changed, filtered, raw};
    }
    // The edges are read from the local outcome, so a state change by another thread after the
    // unlock cannot alter them.
    if (edges)
        for (int i = 0; i < HID_INPUT_COUNT; ++i)
            if (outcome.changed & (1L << i)) edges->OnInputEdge(i, (outcome.filtered & (1L << i)) != 0);
    return outcome;
}
