// The child key of a subdevice record inside a device configuration. The
// Detector, MathDetector and PDADetector records of one configuration are
// kept under one node, so the key carries the record's class as well as its
// index: with the index alone, record 0 of each kind would overwrite the
// others'.
#pragma once

#include "DataClass.h"

inline CString TavraRecordKeyName(const CDataClass& record, int index) {
    CString key;
    key.Format(L"%s %d", record.GetClassName(), index);
    return key;
}
