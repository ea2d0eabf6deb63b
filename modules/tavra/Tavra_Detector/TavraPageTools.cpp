/*
 * Carries values between the method pages' dialog items and the fields of the common method. A
 * list exchange snaps the stored number to a table entry, passes that position through the combo
 * box and writes the entry's value back into the caller's field. Filling and exchanging use the
 * same tables, so a list position is also a table index. Cell text takes another path: it is
 * parsed as volts and becomes signed 16-bit millivolts, or is turned down.
 */
#include "TavraPageTools.h"

#include <cmath>
#include <cwctype>

#include "GridCtrl.h"
#include "GridTable.h"
#include "MyNumEdit.h"
#include "PageCommon.h"
#include "SDKFunctions.h"
#include "PoolMethod.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraMethodValues.h"
#include "TavraTexts.h"
#include "kvobase.h"
#include "pages_ids.h"
#include "stools.h"

const LPCTSTR g_szTavraChannelTexts[11] = {L"A", L"B", L"C", L"D", L"E", L"F", L"G", L"H", L"M1", L"M2", nullptr};
const LPCTSTR g_szTavraRatioTexts[8] = {L"0.2V/AU", L"0.5V/AU", L"1V/AU", L"2V/AU", L"5V/AU", L"10V/AU", L"---",
                                        nullptr};
const UINT g_nTavraMathFunction1Ids[9] = {3807, 3808, 3809, 3810, 3811, 3812, 3813, 3814, 0};
const UINT g_nTavraMathFunction2Ids[7] = {3815, 3816, 3817, 3818, 3819, 3820, 0};

namespace {

void rateText(CString& text, double rate) { text.Format(L"%s %s", KvoFormatValue(rate, -5, 0, TRUE, 0).GetString(), L"Hz"); }
void secondsText(CString& text, double seconds) {
    text.Format(L"%s %s", KvoFormatValue(seconds, -5, 0, TRUE, 0).GetString(), L"s");
}

// The list's position of a table entry: loading selects `index`, saving
// reads the selection (none keeps `index`).
int exchangePosition(CDataExchange* pDX, int id, int index) {
    HWND combo = pDX->PrepareCtrl(id);
    if (!pDX->m_bSaveAndValidate) {
        ::SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        return index;
    }
    const int selected = static_cast<int>(::SendMessage(combo, CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL answers CB_ERR, which is -1, when nothing is selected; falling back to the
    // caller's index keeps that -1 out of the table lookup that follows.
    return selected >= 0 ? selected : index;
}

}  // namespace

void FillTavraRateCombo(HWND dialog, int id) { FillCombo(dialog, id, s_dTavra_DetectorRates, rateText); }

void FillTavraTimeConstantCombo(HWND dialog, int id) { FillCombo(dialog, id, s_dTavra_DetectorTCs, secondsText); }

CTavraCommonDetectorMethod* GetTavraPageCommon(bool needConfig, const CSubDeviceRWConfig* config,
                                               CBasePoolMethod* method, LPCTSTR source) {
    return GetPageCommon<CTavraCommonDetectorMethod>(needConfig, config, method, source);
}

void ShowTavraNumber(CDataExchange* pDX, int id, double value, int decimals) {
    if (pDX->m_bSaveAndValidate) return;
    ::SetWindowTextW(pDX->PrepareEditCtrl(id), KvoFormatValue(value, decimals, 0, FALSE, 0));
}

int DDX_TavraRate(CDataExchange* pDX, int id, WORD& rate) {
    int index = 0;
    FindBestRate(rate, index);
    index = exchangePosition(pDX, id, index);
    rate = static_cast<WORD>(s_dTavra_DetectorRates[index]);
    return index;
}

int DDX_TavraTimeConstant(CDataExchange* pDX, int id, WORD& timeConstantMs) {
    int index = 0;
    FindBestTimeConstant(timeConstantMs, index);
    index = exchangePosition(pDX, id, index);
    // Whole milliseconds: 0.01 s must stay 10 ms however binary holds it.
    timeConstantMs = static_cast<WORD>(std::lround(s_dTavra_DetectorTCs[index] * 1000.0));
    return index;
}

bool ParseTavraCellMillivolts(LPCTSTR text, SHORT& millivolts) {
    const double volts = CMyNumEdit::ParseReal(text ? text : L"");
    // NaN has to be stopped here: comparisons with it are false, so the range test below would let
    // it through to the cast.
    if (!std::isfinite(volts)) return false;
    const double scaled = volts * 1000.0;
    // A text of three places is a whole number of millivolts that binary
    // may hold a hair below it; only what lies truly between two of them is
    // cut off.
    const double nearest = std::round(scaled);
    // The text 1.005 scales to a hair below 1005, lies within 1e-6 of it and is stored as 1005,
    // where plain truncation would give 1004. The text 0.1234 scales to 123.4, is 0.4 away from
    // 123 and is cut to 123.
    const double mv = std::fabs(scaled - nearest) < 1e-6 ? nearest : std::trunc(scaled);
    // The range is tested before the cast, because converting a double that SHORT cannot hold is
    // undefined. 32.767 V passes and 32.768 V does not; on refusal `millivolts` keeps its old
    // value.
    if (mv < -32768.0 || mv > 32767.0) return false;
    millivolts = static_cast<SHORT>(mv);
    return true;
}

void RefuseTavraCell(CGridCtrl& grid, int row, int column, LPCTSTR low, LPCTSTR high, CString* refusal) {
    RefuseGridCell(grid, row, column, LoadModuleString(IDS_TAVRA_CELL_RANGE), low, high, refusal);
}
