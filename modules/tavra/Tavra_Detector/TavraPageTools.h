// What the method pages of the three Tavra subdevice kinds share: filling
// their drop-down lists, exchanging list positions and the rate lists with
// the common method, reading the numbers typed into table cells, and
// refusing a value the instrument's record cannot hold.
#pragma once

#include <afxwin.h>

#include "GridTable.h"
#include "PageExchange.h"

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CBasePoolMethod;
class CGridCtrl;
class CMyNumEdit;
class CSubDeviceRWConfig;
class CTavraCommonDetectorMethod;

// Fixed texts of the channel lists (compared channel, analog-output channel)
// and of the analog-output ratios, each ended by a null pointer.
extern const LPCTSTR g_szTavraChannelTexts[11];
extern const LPCTSTR g_szTavraRatioTexts[8];
// String ids of the two math functions' lists, each ended by 0.
extern const UINT g_nTavraMathFunction1Ids[9];
extern const UINT g_nTavraMathFunction2Ids[7];

// The seven rates "1 Hz" .. "100 Hz" and the ten time constants "0.01 s" ..
// "10 s", in the order of s_dTavra_DetectorRates / s_dTavra_DetectorTCs
// (FillCombo of stools.h, which reports a missing box).
void FillTavraRateCombo(HWND dialog, int id);
void FillTavraTimeConstantCombo(HWND dialog, int id);

// The common part a page edits: it needs the pool method and its common
// part, and, when `config` is asked for, the subdevice's user
// configuration. Whatever is missing is reported ("pSubDeviceRWConfig",
// "pMethod", "pC") under the page's `source`, and the answer is null: the
// page then exchanges nothing.
CTavraCommonDetectorMethod* GetTavraPageCommon(bool needConfig, const CSubDeviceRWConfig* config,
                                               CBasePoolMethod* method, LPCTSTR source);

// List positions, radio groups, guarded numeric edits and refusals are the
// shared page exchanges of PageExchange.h (units/MyControls).

// The rate list (FillTavraRateCombo) against a stored rate in Hz: the entry
// nearest to the rate (FindBestRate) is exchanged with the list, and in both
// directions the rate becomes that entry's value, so showing a page already
// moves a rate the list lacks to its nearest entry. Answers the position.
int DDX_TavraRate(CDataExchange* pDX, int id, WORD& rate);
// The same for the time-constant list and a time constant in ms.
int DDX_TavraTimeConstant(CDataExchange* pDX, int id, WORD& timeConstantMs);

// Loading only: the field shows `value` with exactly `decimals` places.
void ShowTavraNumber(CDataExchange* pDX, int id, double value, int decimals);

// Tables are shaped and read with GridTable.h (units/MyGridCtrl).
// A cell whose number the record cannot hold: the cell gets the focus, and
// `refusal` (when given) tells it by the column's heading, the row's label
// (the text of its fixed first cell, when the table has one), the cell's
// text and the limits.
void RefuseTavraCell(CGridCtrl& grid, int row, int column, LPCTSTR low, LPCTSTR high, CString* refusal);

// A cell's volts as millivolts, truncated toward zero ("0.1234" is 123);
// a text the cell showed for a stored value ("%.3lf") reads back as that
// value exactly. False outside the signed 16-bit range.
bool ParseTavraCellMillivolts(LPCTSTR text, SHORT& millivolts);

// A table control with the records it shows: loading builds the table and
// fills it; saving reads it back, and a value the records cannot hold is
// refused (RefusePageExchange) with the table's reason.
template <class Table, class Records>
void DDX_TavraTable(CDataExchange* pDX, int id, Table& table, Records& records);


template <class Table, class Records>
void DDX_TavraTable(CDataExchange* pDX, int id, Table& table, Records& records) {
    DDX_Control(pDX, id, table);
    if (!pDX->m_bSaveAndValidate) {
        table.Init();
        table.SetData(records);
        return;
    }
    CString refusal;
    if (!table.GetData(records, &refusal)) RefusePageExchange(pDX, id, refusal);
}
