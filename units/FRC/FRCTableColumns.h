// The description of one column of a collector's result table, as the
// station asks it (value kind, default width, decimals, title), from the
// collector's table of columns. Pure; any thread.
#pragma once

#include "kvobase.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

struct FRCTableColumn {
    long valueType;
    long width;
    long decimals;
    UINT nameId;  // the title's string (the module's or the runtime's)
};

// Hidden, disabled and decimals are 0 whatever the answer; a column outside
// the table is reported (under `source`) and answers false.
inline bool DescribeFRCTableColumn(const FRCTableColumn* columns, long count, long col, LPCTSTR source,
                                   long& valueType, long* defaultWidth, long* decimalPlaces, long* hidden,
                                   long* disabled, CString& name) {
    if (hidden) *hidden = 0;
    if (disabled) *disabled = 0;
    if (decimalPlaces) *decimalPlaces = 0;
    if (col < 0 || col >= count) {
        KvoAssertFailed(source, __LINE__, L"0");
        return false;
    }
    const FRCTableColumn& c = columns[col];
    valueType = c.valueType;
    if (defaultWidth) *defaultWidth = c.width;
    if (decimalPlaces) *decimalPlaces = c.decimals;
    name.LoadString(c.nameId);
    return true;
}
