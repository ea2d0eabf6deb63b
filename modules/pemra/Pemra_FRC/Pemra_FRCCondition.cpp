/*
 * Turns a row's condition and the current level and slope into a yes or no for this cycle.
 * Waste-all and collect-all rows answer without looking at the signal; the others go through one
 * of three small state machines that share the level state. The result depends on earlier calls as
 * well as on the values passed in, so ResetRow has to come before the first call for a new row, or
 * the old row's state would carry over.
 */
#include "Pemra_FRCCondition.h"

void CPemra_FRCCondition::ResetRow() {
    m_nLevelState = ARMED;
    m_nEndFlags = 0;
}

bool CPemra_FRCCondition::Evaluate(const FCTableRow& row, bool haveSignal, double level, double slope) {
    switch (row.Condition) {
        case WASTE_ALL:
            return false;
        case COLLECT_ALL:
            return true;
        case LEVEL:
            return haveSignal && LevelRule(row, level);
        case SLOPE:
            return haveSignal && SlopeRule(row, slope);
        case START_AND_END_AND:
        case START_AND_END_OR:
        case START_OR_END_AND:
        case START_OR_END_OR:
            return haveSignal && CombinedRule(row, level, slope);
        default:
            return false;
    }
}

bool CPemra_FRCCondition::LevelRule(const FCTableRow& row, double level) {
    const double previous = m_dPreviousLevel;
    m_dPreviousLevel = level;
    switch (m_nLevelState) {
        case COLLECTING:
            // Stopping takes a crossing between two cycles, not just a low level. With start 5 and
            // stop 10, a level of 6 starts collecting and goes on below 10; 12 followed by 9 stops
            // it, and the state then waits for a level under 5.
            if (previous >= row.StopLevel && row.StopLevel > level) {
                // Fallen through the stop level. With the start below the
                // stop level the level must first leave the band, or the
                // next cycle would start again at once.
                m_nLevelState = row.StartLevel < row.StopLevel ? WAITING : ARMED;
                return false;
            }
            return true;
        case WAITING:
            if (level < row.StartLevel) m_nLevelState = ARMED;
            return false;
        default:
            if (level > row.StartLevel) {
                m_nLevelState = COLLECTING;
                return true;
            }
            return false;
    }
}

bool CPemra_FRCCondition::SlopeRule(const FCTableRow& row, double slope) {
    switch (m_nLevelState) {
        case COLLECTING:
            // The steep fall only changes the state: this cycle still collects, and collection
            // ends in the first later cycle whose slope is above -StopSlope.
            if (slope <= -row.StopSlope) m_nLevelState = WAITING;
            return true;
        case WAITING:
            // The peak's tail is collected while it still falls steeply.
            if (slope <= -row.StopSlope) return true;
            m_nLevelState = ARMED;
            return false;
        default:
            if (slope > row.StartSlope) {
                m_nLevelState = COLLECTING;
                return true;
            }
            return false;
    }
}

bool CPemra_FRCCondition::CombinedRule(const FCTableRow& row, double level, double slope) {
    const double previous = m_dPreviousLevel;
    m_dPreviousLevel = level;
    const bool startAnd = row.Condition == START_AND_END_AND || row.Condition == START_AND_END_OR;
    const bool endAnd = row.Condition == START_AND_END_AND || row.Condition == START_OR_END_AND;

    if (m_nLevelState != COLLECTING) {
        const bool levelUp = level > row.StartLevel, slopeUp = slope > row.StartSlope;
        if (startAnd ? (levelUp && slopeUp) : (levelUp || slopeUp)) {
            m_nLevelState = COLLECTING;
            m_nEndFlags = 0;
            return true;
        }
        return false;
    }

    // The flag outlasts the crossing cycle, so the level and slope ends need not coincide. A level
    // back above the stop level withdraws it; one equal to it changes nothing.
    if (previous >= row.StopLevel && level < row.StopLevel)
        m_nEndFlags |= END_BELOW_STOP_LEVEL;
    else if (level > row.StopLevel)
        m_nEndFlags &= ~END_BELOW_STOP_LEVEL;
    if (slope <= -row.StopSlope)
        m_nEndFlags |= END_STEEP_FALL;
    else if (slope > row.StartSlope)
        m_nEndFlags &= ~END_STEEP_FALL;
    // With StopSlope 2, a slope of -3 sets the steep flag and a following -1 sets this one.
    if ((m_nEndFlags & END_STEEP_FALL) && slope > -row.StopSlope) m_nEndFlags |= END_FALL_FLATTENED;

    constexpr int kAll = END_BELOW_STOP_LEVEL | END_STEEP_FALL | END_FALL_FLATTENED;
    const bool stop = endAnd ? (m_nEndFlags & kAll) == kAll
                             : (m_nEndFlags & (END_BELOW_STOP_LEVEL | END_FALL_FLATTENED)) != 0;
    if (!stop) return true;
    m_nLevelState = ARMED;
    m_nEndFlags = 0;
    return false;
}
