#include "BlockPlaces.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr unsigned kNumberModulus = 0x10000;
// A forward jump of half the numbers or more is the numbers going back.
constexpr unsigned kBackwards = kNumberModulus / 2;

}  // namespace

CBlockPlaces::CBlockPlaces(unsigned blockPoints)
    : m_nBlockPoints(std::max(blockPoints, 1u)),
      m_Budget(BLOCK_PLACES_MARGIN_SECONDS, static_cast<double>(std::max(blockPoints, 1u))) {}

void CBlockPlaces::SetRate(double rateHz, double nowMs) { m_Budget.SetRate(rateHz, nowMs); }

void CBlockPlaces::Append(std::vector<double>& to, const double* values, unsigned count) const {
    if (values && count > 0) to.insert(to.end(), values, values + count);
}

void CBlockPlaces::Gaps(std::vector<double>& to, unsigned long count) {
    to.insert(to.end(), count, std::numeric_limits<double>::quiet_NaN());
    m_nGapPlaces += count;
}

// The backlog is read: the places since the last empty buffer that no point
// delivered since took are the outage's, before the held points. What the
// rounding or the arrivals' jitter left over (a block that came late, so
// that the next one brings more points than its time holds) is carried to
// the next release that follows at once, so that releases block after block
// (an instrument that counts anew each time, points not the method's) add
// up to their time and no more.
void CBlockPlaces::Release(double nowMs, BlockPlacesStep& step, std::vector<double>& places) {
    const double rate = m_Budget.GetRate();
    long long outage = 0;
    double exact = 0.0;
    const bool measured = m_dDrainedMs >= 0.0 && rate > 0.0;
    if (measured) {
        exact = std::min(std::max(nowMs - m_dDrainedMs, 0.0) / 1000.0 * rate, 1e15) + m_dCarry -
                static_cast<double>(m_nSinceDrained) - static_cast<double>(m_Held.size());
        outage = std::llround(exact);
    }
    if (m_bJumpHeld) {
        m_bJumpHeld = false;
        // The jump's gaps take the places the time gave them; what is left
        // is the arrivals' jitter, carried on.
        if (JudgeHeldJump(nowMs, measured ? exact : static_cast<double>(m_nJumpSkipped), step, places)) {
            exact -= static_cast<double>(m_nJumpSkipped);
            outage = 0;
        }
    }
    m_dCarry = measured ? exact - static_cast<double>(std::max(outage, 0LL)) : 0.0;
    // The points first: they are what the instrument measured; the time
    // that is left is the outage's.
    const unsigned long points = m_Held.size() - m_nHeldGaps;
    const unsigned long kept = m_Budget.Charge(nowMs, points);
    step.Dropped += static_cast<unsigned>(points - kept);
    // The newest points go; the gaps filled between them stay.
    unsigned long drop = points - kept;
    std::size_t cut = m_Held.size();
    while (drop > 0 && cut > 0)
        if (!m_HeldIsGap[--cut]) --drop;
    std::size_t end = cut;
    for (std::size_t i = cut; i < m_Held.size(); ++i)
        if (m_HeldIsGap[i]) m_Held[end++] = m_Held[i];
    m_Held.resize(end);
    if (outage > 0) {
        const unsigned long wanted = static_cast<unsigned long>(outage);
        const unsigned long written = m_Budget.SpendUpTo(nowMs, std::min(wanted, BLOCK_PLACES_MAX_OUTAGE));
        step.OutageGaps = static_cast<unsigned>(written);
        step.OutageUnwritten = wanted - written;
        Gaps(places, written);
    }
    step.Released = static_cast<unsigned>(m_Held.size() - m_nHeldGaps);
    places.insert(places.end(), m_Held.begin(), m_Held.end());
    m_Held.clear();
    m_HeldIsGap.clear();
    m_nHeldGaps = 0;
    m_bHolding = false;
}

bool CBlockPlaces::JudgeHeldJump(double nowMs, double measured, BlockPlacesStep& step, std::vector<double>& places) {
    step.Expected = m_nJumpExpected;
    step.Number = m_nJumpNumber;
    step.Skipped = m_nJumpSkipped;
    const double tolerance = BLOCK_PLACES_MARGIN_SECONDS * m_Budget.GetRate();
    if (measured + tolerance < static_cast<double>(m_nJumpSkipped) || !m_Budget.Spend(nowMs, m_nJumpSkipped)) {
        step.Restart = true;
        ++m_nRestarts;
        return false;
    }
    step.Filled = m_nJumpSkipped;
    Gaps(places, m_nJumpSkipped);
    return true;
}

BlockPlacesStep CBlockPlaces::Take(double nowMs, unsigned first, const double* values, unsigned count,
                                   std::vector<double>& places, bool methods) {
    BlockPlacesStep step;
    places.clear();
    if (count == 0) return step;
    first %= kNumberModulus;
    const unsigned expected = m_nNext;
    m_nNext = (first + count) % kNumberModulus;
    // Before the block: the places a previous block left to write.
    std::vector<double>& to = m_bHolding ? m_Held : places;
    if (!m_bKnown) {
        m_bKnown = true;
        m_Budget.Start(nowMs);
    } else if (first != expected) {
        step.Expected = expected;
        step.Number = first;
        const unsigned skipped = (first + kNumberModulus - expected) % kNumberModulus;
        if (skipped < kBackwards) step.Skipped = skipped;
        // Once the buffer was empty, the time judges the jump when the
        // backlog is read: at once when this block leaves it empty.
        const bool judged = skipped < kBackwards && methods && !m_bHolding && m_dDrainedMs >= 0.0 &&
                            m_Budget.GetRate() > 0.0 && skipped <= m_Budget.JumpBound(nowMs);
        if (skipped < kBackwards && !methods) {
            // Not the method's points: the time places their gaps.
        } else if (judged) {
            m_bJumpHeld = m_bHolding = true;
            m_nJumpSkipped = skipped;
            m_nJumpExpected = expected;
            m_nJumpNumber = first;
        } else if (skipped < kBackwards && m_Budget.Spend(nowMs, skipped)) {
            step.Filled = skipped;
            Gaps(to, skipped);
            if (m_bHolding) {
                m_nHeldGaps += skipped;
                m_HeldIsGap.insert(m_HeldIsGap.end(), skipped, true);
            }
        } else {
            step.Restart = true;
            ++m_nRestarts;
            m_bHolding = true;
            // A jump held before it is measured with the restart's outage.
            m_bJumpHeld = false;
        }
    }
    if (!methods) {
        step.Foreign = true;
        m_bHolding = true;
    }
    const bool drained = count < m_nBlockPoints;
    bool released = false;
    if (m_bHolding) {
        if (methods) {
            Append(m_Held, values, count);
            m_HeldIsGap.insert(m_HeldIsGap.end(), count, false);
        }
        released = drained || m_Held.size() >= BLOCK_PLACES_MAX_HELD;
        if (released)
            Release(nowMs, step, places);
        else
            step.Holding = true;
    } else {
        // Points beyond the time were not measured at the method's rate;
        // the backlog the stream began with was measured before its time.
        const bool backlog = m_dDrainedMs < 0.0 && m_nBacklog + count <= BLOCK_PLACES_MAX_HELD;
        if (backlog) m_nBacklog += count;
        const unsigned kept = static_cast<unsigned>(m_Budget.Charge(nowMs, backlog ? 0 : count)) + (backlog ? count : 0);
        step.Dropped = count - kept;
        Append(places, values, kept);
    }
    // The stream is in step again: nothing left over to carry.
    if (!released && drained) m_dCarry = 0.0;
    if (step.Holding) return step;
    if (drained) {
        m_dDrainedMs = nowMs;
        m_nSinceDrained = 0;
    } else {
        m_nSinceDrained += places.size();
    }
    return step;
}
