// The audit lines of an edit of the collector's method, as the property
// control reports them to the station when it hands over a changed method:
// the flow rate (both values in the collector's user flow unit, with the
// unit's name), then the dead volume (ml). A value is changed when old and
// new differ by 1e-6 or more. Pure; window thread in practice.
#pragma once

#include <vector>

#include "kvo/win/cstring.h"

class CNerio_FRCMethod;

std::vector<CString> NerioMethodChangeLines(const CNerio_FRCMethod& before, const CNerio_FRCMethod& after,
                                            long flowUnit);
