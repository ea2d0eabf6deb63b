// The Nerio module's texts from its string table (res/texts.rc), found
// through the resource chain of the current module. Any thread.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

CString LoadNerioText(UINT id);
// "%s %d" of the text `id` and a number: "Fraction 3", "Recycle 1".
CString NerioNumberedText(UINT id, long number);
