/*
 * Gives the display name for a setting's numeric value and fills drop-down lists with those names.
 * A setting's names stand either in a table of string ids or in a table of fixed texts, and the
 * lookup, the count and the combo filling all go through the two list functions. The value is the
 * index into its table, so the order of entries is part of the method's data format.
 */
#include "HeliqMethodTexts.h"

#include <span>

#include <afxwin.h>

#include "heliq_method_ids.h"

namespace {

// Position is the value here, as in HELIQ_HEAT_KEEP 0, ON 1, OFF 2; reordering a table would
// rename settings already stored.
constexpr UINT kHeliqHeatTexts[] = {IDS_HELIQ_HEAT_KEEP, IDS_HELIQ_HEAT_ON, IDS_HELIQ_HEAT_OFF};
constexpr UINT kHeliqLeakTexts[] = {IDS_HELIQ_LEAK_OFF, IDS_HELIQ_LEAK_WARNING, IDS_HELIQ_LEAK_ERROR};
constexpr UINT kHeliqKeyLockTexts[] = {IDS_HELIQ_KEYLOCK_LOCKED, IDS_HELIQ_KEYLOCK_ALLOW, IDS_HELIQ_KEYLOCK_UNLOCKED};
// Indexed by bit number, not by mask: the errors flag, mask value 2, is entry 1.
constexpr UINT kHeliqBeepTexts[] = {IDS_HELIQ_BEEP_KEYBOARD, IDS_HELIQ_BEEP_ERRORS, IDS_HELIQ_BEEP_WARNINGS,
                                    IDS_HELIQ_BEEP_OPERATIONS};
constexpr UINT kHeliqLogTexts[] = {IDS_HELIQ_LOG_NORMAL, IDS_HELIQ_LOG_DETAIL};
constexpr UINT kHeliqAnalogInputTexts[] = {IDS_HELIQ_AIN_OFF, IDS_HELIQ_AIN_TEMP_CONTROL};
constexpr UINT kHeliqDigitalInputTexts[] = {IDS_HELIQ_DIN_OFF, IDS_HELIQ_DIN_SAFETY_STOP, IDS_HELIQ_DIN_HEAT};
constexpr UINT kHeliqDigitalOutputTexts[] = {IDS_HELIQ_DOUT_OFF,  IDS_HELIQ_DOUT_REMOTE, IDS_HELIQ_DOUT_ERROR,
                                             IDS_HELIQ_DOUT_HEAT, IDS_HELIQ_DOUT_DIN1,   IDS_HELIQ_DOUT_DIN2};
constexpr LPCTSTR kHeliqBrightnessTexts[] = {L"1 (12.5%)", L"2 (25%)",   L"3 (37.5%)", L"4 (50%)",
                                             L"5 (62.5%)", L"6 (75%)", L"7 (87.5%)", L"8 (100%)"};
constexpr LPCTSTR kHeliqDisplayUnitTexts[] = {L"\u00b0C", L"\u00b0F", L"K"};

// The spans point at constants of static lifetime, so they stay valid after the return. A setting
// with fixed texts gets an empty span.
std::span<const UINT> HeliqStringList(HeliqSetting setting) {
    switch (setting) {
    case HeliqSetting::Heat: return kHeliqHeatTexts;
    case HeliqSetting::LeakMode: return kHeliqLeakTexts;
    case HeliqSetting::KeyLock: return kHeliqKeyLockTexts;
    case HeliqSetting::BeepBit: return kHeliqBeepTexts;
    case HeliqSetting::LogLevel: return kHeliqLogTexts;
    case HeliqSetting::AnalogInput: return kHeliqAnalogInputTexts;
    case HeliqSetting::DigitalInput: return kHeliqDigitalInputTexts;
    case HeliqSetting::DigitalOutput: return kHeliqDigitalOutputTexts;
    default: return {};
    }
}

std::span<const LPCTSTR> HeliqFixedList(HeliqSetting setting) {
    switch (setting) {
    case HeliqSetting::Brightness: return kHeliqBrightnessTexts;
    case HeliqSetting::DisplayUnit: return kHeliqDisplayUnitTexts;
    default: return {};
    }
}

}  // namespace

int HeliqSettingCount(HeliqSetting setting) {
    // One of the two lists is empty for a given setting, so the sum is the other's size. A setting
    // entered in both would be counted twice and let HeliqSettingText index past its table.
    return static_cast<int>(HeliqStringList(setting).size() + HeliqFixedList(setting).size());
}

CString HeliqSettingText(HeliqSetting setting, long value) {
    CString text;
    // The bounds check has to precede the unsigned cast and the indexing, neither of which checks
    // anything.
    if (value < 0 || value >= HeliqSettingCount(setting)) return text;
    const auto index = static_cast<std::size_t>(value);
    if (auto fixed = HeliqFixedList(setting); !fixed.empty()) {
        text = fixed[index];
    } else {
        text.LoadString(HeliqStringList(setting)[index]);
    }
    return text;
}

CString HeliqSettingName(HeliqSetting setting, long value) {
    CString text = HeliqSettingText(setting, value);
    // An empty text also results when the string cannot be loaded, so that case shows the number
    // too; brightness 8 is outside 0 to 7 and gives "8".
    if (text.IsEmpty()) text.Format(L"%d", static_cast<int>(value));
    return text;
}

void FillHeliqSettingCombo(HWND combo, HeliqSetting setting) {
    if (!combo) return;
    ::SendMessage(combo, CB_RESETCONTENT, 0, 0);
    // Added in value order so that an entry's index is its setting value; this holds only for a
    // combo box without the CBS_SORT style.
    for (int i = 0; i < HeliqSettingCount(setting); ++i) {
        const CString text = HeliqSettingText(setting, i);
        ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
    }
}
