// File names the report dialogs propose for "Save To File", and the
// writing of the chosen file. Window thread.
#pragma once

#include "afx.h"
#include "kvo/win/cstring.h"

// "<device>_SN<serial>_<kind>_<YYYYMMDDhhmmss>.rtf" in local time, with
// every character a file name cannot hold (<>:"/\|?* and control
// characters) turned into "_". The name comes out without any folder part,
// so texts from the instrument cannot point the proposal somewhere else.
CString MakeReportFileName(const CString& deviceName, const CString& serialNumber, LPCTSTR kind, const CTime& time);

// Writes `document` as a text file at `path` (created or emptied). False
// when the file cannot be opened or a write fails (a full disk, a vanished
// folder): the caller tells the user the file is not whole.
bool SaveReportFile(const CString& path, const CString& document);
