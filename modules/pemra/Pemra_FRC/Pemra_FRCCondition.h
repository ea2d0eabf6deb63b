// CPemra_FRCCondition: the decision whether to collect now under one
// fraction table row, from the filtered level L and slope S of the row's
// signal. It keeps what the rules remember between cycles: the level state
// (armed, collecting, waiting for the level to fall below the start level
// again), the end flags of the combined rules, and the previous level.
//
// The collection worker owns one for a run and calls it once per cycle
// while the run time lies in the row's window; only the worker's thread
// touches it.
#pragma once

#include "FCTableRow.h"

class CPemra_FRCCondition {
public:
    enum eCondition {
        WASTE_ALL = 0,
        COLLECT_ALL = 1,
        LEVEL = 2,
        SLOPE = 3,
        START_AND_END_AND = 4,
        START_AND_END_OR = 5,
        START_OR_END_AND = 6,
        START_OR_END_OR = 7,
    };
    enum eLevelState { ARMED = 0, COLLECTING = 1, WAITING = 2 };
    // End flags of the combined rules.
    enum : int {
        END_BELOW_STOP_LEVEL = 1,  // the level has fallen through the stop level
        END_STEEP_FALL = 2,        // the slope fell to -StopSlope or below
        END_FALL_FLATTENED = 4,    // after a steep fall the slope rose above -StopSlope
    };

    // A new row (or a new run): armed, no end flags. The previous level is
    // kept: it is the signal's, not the row's.
    void ResetRow();
    // Whether to collect in this cycle. `haveSignal` is false while the
    // row's filter has no sample; then conditions on the signal do not
    // collect and nothing changes.
    bool Evaluate(const FCTableRow& row, bool haveSignal, double level, double slope);

    int GetLevelState() const { return m_nLevelState; }
    int GetEndFlags() const { return m_nEndFlags; }
    double GetPreviousLevel() const { return m_dPreviousLevel; }

private:
    bool LevelRule(const FCTableRow& row, double level);
    bool SlopeRule(const FCTableRow& row, double slope);
    bool CombinedRule(const FCTableRow& row, double level, double slope);

    int m_nLevelState = ARMED;
    int m_nEndFlags = 0;
    double m_dPreviousLevel = 0.0;
};
