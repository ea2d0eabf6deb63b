// What the Ulvo detector's four method pages share: finding the method
// parts and configurations a page needs (and reporting what is missing),
// filling their drop lists from the method's value lists, exchanging the
// rate and time-constant lists, the long fields and the temperature unit,
// and the rules that switch controls on and off. Window thread.
#pragma once

#include <afxwin.h>

#include <initializer_list>

#include "UlvoMethodValues.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CBasePoolMethod;
class CMyNumEdit;
class CROConfig;
class CSubDeviceRWConfig;
class CUlvoCommonDetectorMethod;
class CUlvoROConfig;
class CUlvo_DetectorSpecificMethod;

// The first firmware with the extra output modes, the "---" ratio and the
// wavelength-change autozero option.
inline constexpr long kUlvoExtendedFirmware = 110;

// What a page edits and reads.
struct UlvoPageContext {
    CUlvoCommonDetectorMethod* common = nullptr;
    CUlvo_DetectorSpecificMethod* specific = nullptr;
    const CUlvoROConfig* ro = nullptr;
    CSubDeviceRWConfig* record = nullptr;
};

// Fills `context`; whatever is missing is reported under the page's
// `source` ("pSubDeviceRWConfig", "GetROConfig()", "pMethod", "pC", "pS")
// and the answer is false: the page then exchanges nothing. `method` may
// be null.
bool GetUlvoPageContext(CSubDeviceRWConfig* record, CROConfig* ro, CBasePoolMethod* method, LPCTSTR source,
                        UlvoPageContext& context);
// The same for a page (a CGenericPage) through its owner control.
template <class Page>
bool GetUlvoPageContext(Page& page, LPCTSTR source, UlvoPageContext& context) {
    auto* owner = page.GetProperty();
    return GetUlvoPageContext(page.GetSubDeviceRWConfig(), owner ? owner->GetROConfig() : nullptr,
                              page.GetPoolMethod(), source, context);
}

// Calls `function`(item, `argument`) for each dialog item of `ids` that the
// dialog has (to enable a group of controls, say).
void ApplyToDlgItems(HWND dialog, void (*function)(HWND item, LPARAM argument), LPARAM argument,
                     std::initializer_list<int> ids);

// The list's first `count` entries (all of them when count is below 0).
void FillUlvoValueCombo(HWND dialog, int id, UlvoValueList list, int count = -1);
// One entry per value of the 0-ended `values`: its number text, a blank and `unit`.
void FillUlvoNumberCombo(HWND dialog, int id, const double* values, LPCTSTR unit);

// A list of `values` against a stored value: the value first moves to its
// nearest entry (`findNearest`), that entry is exchanged with the list, and
// in both directions the value becomes the list entry of the exchanged
// position, so showing a page already puts the method on what it shows.
// Answers the position.
int DDX_UlvoNearest(CDataExchange* pDX, int id, double& value, const double* values,
                    bool (*findNearest)(double&, int&));
// A numeric edit or a radio group for a long field.
void DDX_UlvoNumEdit(CDataExchange* pDX, int id, CMyNumEdit& edit, long& value);
void DDX_UlvoRadio(CDataExchange* pDX, int id, long& value);
// A check box for one bit of a mask; the other bits stay.
void DDX_UlvoBit(CDataExchange* pDX, int id, long& mask, int bit);

// The temperature unit the user chose for the detector (0, none, is Celsius).
long UlvoTemperatureUnit(const CSubDeviceRWConfig* record);
// "(Min. peak width ...)" of the rate list's current selection into `labelId`.
void ShowUlvoMinPeakWidth(HWND dialog, int rateId, int labelId);

// Enabling rules. The fan mode opens its one setting (1 voltage, 2 speed,
// 3 illuminator temperature); a digital output mode opens the thresholds
// it compares with; the wavelength-change option needs firmware 110. A
// read-only page opens none of them.
struct UlvoFanEdits {
    bool voltage;
    bool speed;
    bool temperature;
};
UlvoFanEdits GetUlvoFanEdits(int fanMode, bool readOnly);
bool IsUlvoThresholdOpen(int threshold, int outputMode, bool readOnly);  // threshold 0 is A, 1 is B
bool IsUlvoWlChgAutozeroOpen(long firmware, bool readOnly);
