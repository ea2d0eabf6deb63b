// What in a pump gradient table the pump layer refuses, told row by row: a
// time before the row before it, a negative flow, a share outside 0..100 %,
// shares that do not add up to 100 %. Each message names the row by its key
// ("Row2"), the value and the limits it breaks, so that the station's user
// can mend the file; the texts are the module's strings (LCGradient.rc).
//
// The share sum matters only where a missing share would be delivered as
// another solvent: the runtime's gradient scales the shares of a row to
// 100 % (CPumpGradient::NormalizeShares), which absorbs the tenths that
// rounding each share to one decimal loses (33.3/33.3/33.3/0), and a row of
// flow 0 delivers nothing whatever its shares. Such a fault is marked, so
// that a pump that delivers one solvent only can pass over it.
//
// Pure: reads the node's "PumpGradient" table only; any thread.
#pragma once

#include <vector>

#include "kvo/win/cstring.h"

class CKeyNode;

struct CPumpGradientFault {
    CString m_Text;
    // The row's shares alone do not add up: a fault for a pump that mixes
    // solvents, none for a pump that delivers one.
    bool m_bShareSum = false;
};

// The faults of the table under `node`; none when the node holds no table or
// the table is sound. A table whose rows cannot all be read is one fault.
std::vector<CPumpGradientFault> PumpGradientFaults(const CKeyNode* node);
