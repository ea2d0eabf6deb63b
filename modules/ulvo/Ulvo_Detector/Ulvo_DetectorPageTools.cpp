/*
 * Links the detector's method pages to the method they edit. A page first asks for its context,
 * which finds the device records and the method's two parts, and goes on only when that succeeds.
 * The exchange helpers pass a field through a local of the type the shared DDX routine takes and
 * store the result back, whichever way the exchange runs. The rest fills drop lists and decides
 * what may be edited. Nothing here keeps state between calls.
 */
#include "Ulvo_DetectorPageTools.h"

#include "DataClass.h"
#include "MyNumEdit.h"
#include "OutputModes.h"
#include "PageCommon.h"
#include "PageExchange.h"
#include "SDKFunctions.h"
#include "UlvoCommonDetectorMethod.h"
#include "UlvoROConfig.h"
#include "Ulvo_DetectorSpecificMethod.h"
#include "Units.h"
#include "stools.h"

bool GetUlvoPageContext(CSubDeviceRWConfig* record, CROConfig* ro, CBasePoolMethod* method, LPCTSTR source,
                        UlvoPageContext& context) {
    // A failure leaves the parts found before it in the context, so callers must test the answer
    // and not the pointers.
    context = UlvoPageContext{};
    if (!record) {
        KvoAssertFailed(source, __LINE__, L"pSubDeviceRWConfig");
        return false;
    }
    context.record = record;
    context.ro = dynamic_cast<const CUlvoROConfig*>(ro);
    if (!context.ro) {
        KvoAssertFailed(source, __LINE__, L"GetROConfig()");
        return false;
    }
    context.common = GetPageCommon<CUlvoCommonDetectorMethod>(false, record, method, source);
    if (!context.common) return false;
    // The order matters: method is used here without a null test of its own, relying on the common
    // part having been found through it.
    context.specific = dynamic_cast<CUlvo_DetectorSpecificMethod*>(method->GetSpecific());
    if (!context.specific) {
        KvoAssertFailed(source, __LINE__, L"pS");
        return false;
    }
    return true;
}

void ApplyToDlgItems(HWND dialog, void (*function)(HWND item, LPARAM argument), LPARAM argument,
                     std::initializer_list<int> ids) {
    if (!function) return;
    for (int id : ids)
        if (HWND item = ::GetDlgItem(dialog, id)) function(item, argument);
}

void FillUlvoValueCombo(HWND dialog, int id, UlvoValueList list, int count) {
    HWND combo = ::GetDlgItem(dialog, id);
    if (!combo) {
        KvoAssertFailed(L"stools", 278, L"hCombo");
        return;
    }
    // A count beyond the list is cut to its length: 9 asked of a list of 5 fills 5.
    const int entries = count < 0 ? UlvoValueCount(list) : std::min(count, UlvoValueCount(list));
    BeginComboFill(combo);
    for (int i = 0; i < entries; ++i)
        ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(UlvoValueText(list, i).GetString()));
    EndComboFill(combo);
}

void FillUlvoNumberCombo(HWND dialog, int id, const double* values, LPCTSTR unit) {
    HWND combo = ::GetDlgItem(dialog, id);
    if (!combo) {
        KvoAssertFailed(L"stools", 278, L"hCombo");
        return;
    }
    BeginComboFill(combo);
    // The first value not above 0 ends the list, so an array without that end would be read past
    // its last element.
    for (const double* value = values; *value > 0.0; ++value) {
        CString text;
        text.Format(L"%g %s", *value, unit);
        ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
    }
    EndComboFill(combo);
}

int DDX_UlvoNearest(CDataExchange* pDX, int id, double& value, const double* values,
                    bool (*findNearest)(double&, int&)) {
    int index = 0;
    double nearest = value;
    if (findNearest(nearest, index)) value = nearest;
    DDX_PageList(pDX, id, index);
    int count = 0;
    while (values[count] > 0.0) ++count;
    // A position outside the list, such as -1, leaves the value as it was; the ending 0 is never
    // taken as a value.
    if (index >= 0 && index < count) value = values[index];
    return index;
}

void DDX_UlvoNumEdit(CDataExchange* pDX, int id, CMyNumEdit& edit, long& value) {
    int field = static_cast<int>(value);
    DDX_PageNumEdit(pDX, id, edit, field);
    value = field;
}

void DDX_UlvoRadio(CDataExchange* pDX, int id, long& value) {
    LONG field = static_cast<LONG>(value);
    DDX_PageRadio(pDX, id, field);
    value = field;
}

void DDX_UlvoBit(CDataExchange* pDX, int id, long& mask, int bit) {
    bool on = (mask & (1L << bit)) != 0;
    KvoDDXCheck(pDX, id, on);
    // With mask 5, setting bit 1 gives 7 and clearing bit 0 gives 4.
    mask = on ? (mask | (1L << bit)) : (mask & ~(1L << bit));
}

long UlvoTemperatureUnit(const CSubDeviceRWConfig* record) {
    const long unit = record ? record->m_Units.m_nUnits[CUserUnits::TEMPERATURE] : 0;
    return unit == 0 ? long{CTemperature::tu_C} : unit;
}

void ShowUlvoMinPeakWidth(HWND dialog, int rateId, int labelId) {
    HWND rates = ::GetDlgItem(dialog, rateId);
    // A missing rate list gives -1, the same index as a list with no selection.
    const int index = rates ? static_cast<int>(::SendMessageW(rates, CB_GETCURSEL, 0, 0)) : -1;
    ::SetDlgItemTextW(dialog, labelId, FormatMinPeakWidth(index).GetString());
}

UlvoFanEdits GetUlvoFanEdits(int fanMode, bool readOnly) {
    // Mode 2 opens speed alone; a mode outside 1 to 3 opens nothing.
    return {!readOnly && fanMode == 1, !readOnly && fanMode == 2, !readOnly && fanMode == 3};
}

bool IsUlvoThresholdOpen(int threshold, int outputMode, bool readOnly) {
    return !readOnly && IsOutputUsedByMode(threshold, outputMode);
}

bool IsUlvoWlChgAutozeroOpen(long firmware, bool readOnly) { return !readOnly && firmware >= kUlvoExtendedFirmware; }
