// A text of the current module's string table, with the built-in text to
// show when the table lacks it (a module that leaves a framework string
// out, or a host without the modules' tables). Any thread.
#pragma once

#include "kvo/win/cstring.h"

inline CString LoadModuleText(UINT id, LPCTSTR fallback) {
    CString text;
    if (!text.LoadString(id) || text.IsEmpty()) text = fallback;
    return text;
}

// A text of the current module's string table; empty when the table lacks it.
inline CString LoadModuleText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}
