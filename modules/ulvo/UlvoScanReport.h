// The exports of a finished Ulvo scan (CUlvoScanData): the RTF document the
// scan dialog saves and copies to the clipboard, the plain text it copies
// beside it, and the file name it proposes for saving. Pure, any thread
// (the scan dialog calls them on its window thread).
#pragma once

#include "UlvoScanData.h"
#include "afx.h"
#include "kvo/win/cstring.h"

// The RTF document: header, title, identity lines, the graph when
// `pictureRtf` holds its picture group (EmfToRtfPicture; empty: none), the
// column heads and one row per wavelength, or "No data!" for a scan without
// a kind. Texts from the instrument are escaped.
CString UlvoScanToRtf(const CUlvoScanData& scan, const CString& pictureRtf);
// The same content with tabs, without communication and driver lines.
CString UlvoScanToText(const CUlvoScanData& scan);

// "<model>_SN<serial>_<kind>_<YYYYMMDDhhmmss>.rtf" for the Ulvo reports
// (kind "info", "log" or "scan"); model and serial text come from the
// instrument, so every character a file name cannot hold becomes "_" and
// no folder part can come out.
CString MakeUlvoReportFileName(const CString& model, const CString& serialNumber, LPCTSTR kind, const CTime& time);
