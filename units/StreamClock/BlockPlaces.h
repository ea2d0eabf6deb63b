// CBlockPlaces: where the points of a detector that buffers its samples and
// hands them out in numbered blocks lie in the run, counted in points. The
// poll asks for up to a block's worth of the oldest points the instrument
// holds; each point carries its number (16 bits, wrapping), so within a
// stream the numbers say everything:
//
// - The expected number: the points follow the ones before.
// - A jump forward: the points between were lost (a reply lost on the way, a
//   buffer that overflowed while the link was down). They become gap places
//   before the block, when the stream's gap budget (CGapBudget: the time that
//   passed at the rate, plus one margin, less every place written) and the
//   time since the last block still hold them, and the time agrees: numbers
//   that started over just below their wrap also jump forward a little. So
//   once the instrument's buffer was seen empty, a jump's points are held as
//   after a restart until the backlog is read (at once when the block leaves
//   the buffer empty), and the time judges: when the places it holds beyond
//   the points delivered reach the jump, less the margin's seconds, the
//   jump's points were lost and are gaps by the numbers; otherwise the
//   instrument counts anew (a restart, told then) and the time gives the
//   gap. Before the buffer was first empty (the backlog the stream begins
//   with) the numbers alone fill a jump.
// - Points beyond the budget came faster than the method's rate: they are
//   dropped (Dropped) for the owner to tell, so that the run holds no more
//   places than its time. The backlog the stream begins with (the blocks up
//   to the first that leaves the buffer empty) was measured before the
//   stream's time began and spends nothing.
// - The numbers went back, or jumped beyond the budget: the instrument counts
//   anew (it was off, or its buffer was reset). The numbers cannot tell what
//   was lost, the time can - but only once the instrument's backlog is read:
//   a block as full as the poll asks for leaves points behind, which are no
//   loss. So the points are held from the restart until a block comes back
//   short (the buffer is empty); then the places the time since the last
//   empty buffer holds, less every point delivered since, are the outage's
//   gap places, written before the held points.
//
// Points measured with other settings than the method's (an instrument that
// restarted at its power-on rate and has not taken the method again) are
// not the run's: they are dropped, and the time places gaps for them at the
// method's rate as for an outage, until points of the method come again.
//
// The time enters only across a restart or such a stretch, and only as the
// span between two moments at which the instrument had handed out everything
// it measured; the points themselves are counted, never dated by their
// arrival.
//
// Pure bookkeeping: the owner calls it from the one thread that polls the
// blocks and guards it as the stream it belongs to.
#pragma once

#include <vector>

#include "GapBudget.h"

// What one block did, for the owner's reports.
struct BlockPlacesStep {
    unsigned Expected = 0;   // the number expected (when Skipped or Restart)
    unsigned Number = 0;     // the number the jump went to (with Expected)
    unsigned Skipped = 0;    // numbers the block skipped forward
    unsigned Filled = 0;     // of them written as gap places (all of Skipped, or none)
    bool Restart = false;    // the numbering started over: counted, not filled
    bool Holding = false;    // the points wait until the backlog is read
    bool Foreign = false;    // the block's points were not the method's: dropped
    unsigned OutageGaps = 0; // gap places of a restart's outage, before the points held since
    unsigned long OutageUnwritten = 0;  // places of that outage beyond the budget or the cap
    unsigned Released = 0;   // held points written with this block
    unsigned Dropped = 0;    // points beyond the time the stream had: not written

    unsigned Gaps() const { return Filled + OutageGaps; }
};

// The gap budget's margin: a couple of seconds of jitter and one lost block
// read from a backlog.
constexpr double BLOCK_PLACES_MARGIN_SECONDS = 2.0;
// At most this many points wait for the backlog: an instrument whose blocks
// never come back short is released anyway.
constexpr unsigned BLOCK_PLACES_MAX_HELD = 1u << 16;
// At most this many gap places for one outage (an hour at 100 Hz).
constexpr unsigned long BLOCK_PLACES_MAX_OUTAGE = 360000;

class CBlockPlaces {
public:
    // `blockPoints`: the most points one block brings (what the poll asks for).
    explicit CBlockPlaces(unsigned blockPoints);

    // The method's rate (points per second); the time before a change keeps
    // the rate it passed at.
    void SetRate(double rateHz, double nowMs);
    double GetRate() const { return m_Budget.GetRate(); }

    // A block of `count` points numbered from `first` came at `nowMs`.
    // `places` gets what to write, in order: gap places as NaN, the points
    // as given. It may get nothing (the points are held) or more than this
    // block (held points released with it). `methods` false: the points
    // were measured with other settings than the method's.
    BlockPlacesStep Take(double nowMs, unsigned first, const double* values, unsigned count,
                         std::vector<double>& places, bool methods = true);

    bool IsHolding() const { return m_bHolding; }
    // Times the numbering started over, gap places written, since the stream began.
    unsigned long GetRestarts() const { return m_nRestarts; }
    unsigned long GetGapPlaces() const { return m_nGapPlaces; }
    const CGapBudget& Budget() const { return m_Budget; }

private:
    void Append(std::vector<double>& to, const double* values, unsigned count) const;
    void Gaps(std::vector<double>& to, unsigned long count);
    void Release(double nowMs, BlockPlacesStep& step, std::vector<double>& places);
    // The held jump at the release: true when the time showed its points
    // lost (their gaps are written to `places`), false for a restart.
    bool JudgeHeldJump(double nowMs, double measured, BlockPlacesStep& step, std::vector<double>& places);

    unsigned m_nBlockPoints;
    CGapBudget m_Budget;
    bool m_bKnown = false;
    unsigned m_nNext = 0;            // the number expected next (16 bits)
    double m_dDrainedMs = -1.0;      // the last block that left the buffer empty
    unsigned long m_nSinceDrained = 0;  // places written after that block
    double m_dCarry = 0.0;           // what the last release measured but did not write (may be negative)
    bool m_bHolding = false;
    // A jump beyond the time that the time judges once the backlog is read:
    // its count, the number expected and the one it went to.
    bool m_bJumpHeld = false;
    unsigned m_nJumpSkipped = 0, m_nJumpExpected = 0, m_nJumpNumber = 0;
    std::vector<double> m_Held;      // points (and filled gaps) since a restart
    std::vector<bool> m_HeldIsGap;   // which of them are filled gaps
    unsigned long m_nHeldGaps = 0;   // of them the filled gaps
    unsigned long m_nBacklog = 0;    // points read before the buffer was first empty
    unsigned long m_nRestarts = 0;
    unsigned long m_nGapPlaces = 0;
};
