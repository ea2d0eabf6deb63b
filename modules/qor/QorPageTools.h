// What the Qor method pages (Detector pages and PDA page) share: the rate
// list with its peak-width hint, the exchange of the one shared sample rate,
// and the common part a page edits. Window thread of the page.
#pragma once

#include <afxwin.h>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CBasePoolMethod;
class CQorCommonDetectorMethod;
class CSubDeviceRWConfig;

// The rates 20, 10, 5, 2, 1 Hz in the runtime's number format.
void FillQorRateCombo(HWND dialog, int id);
// "(Min. peak width at base %.4lf min)" for the rate at `index` (20 points
// across a peak's base); empty for no rate (an index outside the list).
CString FormatQorMinPeakWidth(int index);

// The sample rate against the rate list: the method's rate is matched to
// its nearest list entry, the list exchanges that entry, and in both
// directions the base rate and SampleRate become the entry's rate, so
// showing a page already normalises a rate the list lacks. Then the hint
// `hintId` follows the list's selection.
void DDX_QorRate(CDataExchange* pDX, int id, int hintId, CQorCommonDetectorMethod& common);
// The hint alone, after the user chose another rate.
void ShowQorMinPeakWidth(HWND page, int listId, int hintId);

// The page's common part (see GetPageCommon), as the Qor class.
CQorCommonDetectorMethod* GetQorPageCommon(bool needConfig, const CSubDeviceRWConfig* config,
                                           CBasePoolMethod* method, LPCTSTR source);
