/*
 * Ties the Qor rate table to the page controls. The combo box, the peak-width hint and the data
 * exchange all use the same index into s_dQor_DetectorRates, so the list must keep the table's
 * order.
 */
#include "QorPageTools.h"

#include "ModuleText.h"
#include "NearestRate.h"
#include "PageCommon.h"
#include "PageExchange.h"
#include "QorCommonDetectorMethod.h"
#include "SDKFunctions.h"
#include "qor_pages_ids.h"
#include "stools.h"

namespace {
void rateText(CString& text, double rate) {
    text.Format(L"%s %s", KvoFormatValue(rate, -5, 0, TRUE, 0).GetString(), L"Hz");
}
}  // namespace

void FillQorRateCombo(HWND dialog, int id) { FillCombo(dialog, id, s_dQor_DetectorRates, rateText); }

CString FormatQorMinPeakWidth(int index) {
    return FormatMinPeakWidthHint(LoadModuleText(IDS_QOR_MIN_PEAK_WIDTH, L""), s_dQor_DetectorRates, index);
}

void ShowQorMinPeakWidth(HWND page, int listId, int hintId) {
    HWND list = ::GetDlgItem(page, listId);
    HWND hint = ::GetDlgItem(page, hintId);
    // A page without the list or the hint is left as it is. With nothing selected CB_GETCURSEL
    // returns -1, which yields an empty hint.
    if (!list || !hint) return;
    ::SetWindowTextW(hint, FormatQorMinPeakWidth(static_cast<int>(::SendMessage(list, CB_GETCURSEL, 0, 0))));
}

void DDX_QorRate(CDataExchange* pDX, int id, int hintId, CQorCommonDetectorMethod& common) {
    int index = 0;
    // A stored rate of 12 snaps to the entry 10, and both rate fields are then set to 10.
    SnapToDetectorRate(common.m_nSampleRate, index);
    DDX_PageList(pDX, id, index);
    // An index outside the table leaves both rates unchanged.
    if (index >= 0 && index < kQorDetectorRateCount) {
        common.m_dRate = s_dQor_DetectorRates[index];
        common.m_nSampleRate = static_cast<LONG>(s_dQor_DetectorRates[index]);
    }
    // Must follow the list exchange, because the hint is read from the list's current selection.
    ShowQorMinPeakWidth(pDX->m_pDlgWnd->GetSafeHwnd(), id, hintId);
}

CQorCommonDetectorMethod* GetQorPageCommon(bool needConfig, const CSubDeviceRWConfig* config,
                                           CBasePoolMethod* method, LPCTSTR source) {
    return GetPageCommon<CQorCommonDetectorMethod>(needConfig, config, method, source);
}
