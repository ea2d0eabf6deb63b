// The run-time class test of the detector method parts' copy and compare:
// the other part as this level's class, or a report and null.
#pragma once

#include "kvobase.h"

template <class Level, class Part>
const Level* DetectorPartAs(const Part& other, int line, LPCTSTR expression) {
    auto* level = dynamic_cast<const Level*>(&other);
    if (!level) KvoAssertFailed(L"CDetectorMethods", line, expression);
    return level;
}
