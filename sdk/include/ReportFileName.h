// File names the report dialogs propose for "Save To File".
#pragma once

#include "afx.h"
#include "kvo/win/cstring.h"

// Replaces every character a file name cannot hold (<>:"/\|?* and control
// characters) by "_". The name comes out without any folder part, so texts
// from the instrument cannot point the proposal somewhere else.
void MakeValidFileName(CString& name);

// "<device>_SN<serial>_<kind>_<YYYYMMDDhhmmss>.rtf" in local time, made valid.
CString MakeReportFileName(const CString& deviceName, const CString& serialNumber, LPCTSTR kind, const CTime& time);
