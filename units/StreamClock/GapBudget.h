// CGapBudget: how many places a numbered stream may still write. An
// instrument that numbers its samples tells a loss by a jump of the numbers;
// but a number can jump for other reasons (the instrument counted anew, a
// damaged field) and a jump filled with gap places moves every later sample
// by its length. The time is the bound: since the stream started the
// instrument cannot have measured more places than the time that passed
// holds at the method's rate. The stream gets that, plus one fixed margin
// for the jitter of the arrivals and a backlog read fast, and every place
// written spends it: the data (Charge) and the gap places alike. So a
// stream never holds more places than its time and the margin, whatever
// its numbers claim or however fast its data come.
//
// A jump is bounded twice: by what remains, and by what the time since the
// last data holds (plus the margin). A jump that does not fit is no loss of
// places but a numbering that started over: the caller tells it, does not
// fill it, and measures the outage by the time. Data beyond what remains
// were not measured at the method's rate: the caller tells and drops them.
//
// The margin is granted once per stream, never again per block or line: an
// instrument that claims just under a per-block bound on every block would
// otherwise double the run's length each time. What grows with the stream
// is a thousandth of the places its time holds (whole places only): an
// instrument's clock may run that much faster than the host's, and over the
// hours a module keeps its stream a fixed margin would be used up and real
// points dropped.
//
// Pure bookkeeping (no lock, no clock of its own): the owner calls it from
// the thread that takes the stream's data and hands in the time (ms).
#pragma once

class CGapBudget {
public:
    // The margin: `marginSeconds` at the rate in force, plus `marginPlaces`.
    CGapBudget(double marginSeconds, double marginPlaces)
        : m_dMarginSeconds(marginSeconds), m_dMarginPlaces(marginPlaces) {}

    // A new stream whose first data came at `nowMs`: nothing spent yet.
    void Start(double nowMs);
    bool IsStarted() const { return m_dSinceMs >= 0.0; }
    // The places per second the stream is measured at (the method's rate);
    // the time before a change keeps the rate it passed at.
    void SetRate(double placesPerSecond, double nowMs);
    double GetRate() const { return m_dRate; }

    // What the time since the start holds, plus the margin, less what was spent.
    double Remaining(double nowMs) const;
    // What one jump may claim: what remains, and no more than the time since
    // the last data (Charge) holds at the rate, plus the margin.
    double JumpBound(double nowMs) const;
    // Spends the `places` of a jump when they fit in JumpBound: false spends nothing.
    bool Spend(double nowMs, unsigned long places);
    // Spends as much of `places` as remains; answers what was spent.
    unsigned long SpendUpTo(double nowMs, unsigned long places);
    // Data that came at `nowMs` and take `places`: spends as many as remain
    // and answers them (the rest is beyond the time; with no rate set, all
    // of them, spending nothing); the time since the last data counts from
    // here.
    unsigned long Charge(double nowMs, unsigned long places);
    double GetSpent() const { return m_dSpent; }

private:
    double Margin() const { return m_dMarginSeconds * m_dRate + m_dMarginPlaces; }
    // A clock faster than the host's by this part gets the places it measured.
    static constexpr double kClockDrift = 0.001;

    double m_dMarginSeconds, m_dMarginPlaces;
    double m_dRate = 0.0;
    double m_dSinceMs = -1.0;  // where the time at m_dRate counts from; -1: no stream
    double m_dEarned = 0.0;    // places earned before m_dSinceMs (at earlier rates)
    double m_dSpent = 0.0;
    double m_dLastDataMs = -1.0;  // the last Charge (or the start)
};
