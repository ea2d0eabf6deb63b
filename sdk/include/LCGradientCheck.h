// What in a pump gradient table the pump layer refuses, told row by row: a
// time before the row before it, a negative flow, a share outside 0..100 %,
// shares that do not add up to 100 % (the pump would deliver the rest as
// solvent D). Each message names the row by its key ("Row2"), the value and
// the limits it breaks, so that the station's user can mend the file.
//
// Pure: reads the node's "PumpGradient" table only; any thread.
#pragma once

#include <vector>

#include "kvo/win/cstring.h"

class CKeyNode;

// The messages for the table under `node`; none when the node holds no
// table or the table is sound. A table whose rows cannot all be read is one
// message.
std::vector<CString> PumpGradientFaults(const CKeyNode* node);
