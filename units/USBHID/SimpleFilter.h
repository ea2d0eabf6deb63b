// CSimpleFilter: the debounce of one input. A change of the input is passed
// on by the first call whose time lies at least the filter time after the
// change; until then the filter answers its previous output. The first input
// after construction or Reset is taken at once.
//
// Values are the masked input bit (0 or 1, 2, 4), so that the outputs of the
// three filters or together into the filtered word. Owned by the input-signal
// state (CHIDInputSignals), which calls it under its lock.
#pragma once

class CSimpleFilter {
public:
    static constexpr double kDefaultFilterTime = 40.0;

    CSimpleFilter() = default;
    explicit CSimpleFilter(double filterTime);
    virtual ~CSimpleFilter() = default;

    // Keeps the absolute value (ms); the history stays.
    void SetFilterTime(double filterTime);
    double GetFilterTime() const { return m_dFilterTime; }
    // The next input is taken at once.
    void Reset() { m_nInitialised = 0; }
    // The debounced value at `time` (ms) for `input`.
    long Filter(double time, long input);

private:
    double m_dFilterTime = kDefaultFilterTime;
    long m_nInitialised = 0;
    double m_dLastChangeTime = 0.0;
    long m_nOutput = 0;
    long m_nLastInput = 0;
};
