// The choice lists of the fraction method's fields and of the fraction
// conditions: value n of a field shows as entry n of its list. The pages,
// the print, the audit and the method check all read these lists. Pure,
// any thread.
#pragma once

#include <cstddef>
#include <vector>

#include "kvo/win/cstring.h"
#include "pemra_method.h"

inline constexpr UINT kPemraLeakModeTexts[] = {IDS_PEMRA_LEAK_OFF, IDS_PEMRA_LEAK_WARNING, IDS_PEMRA_LEAK_ERROR};
inline constexpr UINT kPemraKeyLockTexts[] = {IDS_PEMRA_KEYLOCK_LOCKED, IDS_PEMRA_KEYLOCK_RUN_CW,
                                              IDS_PEMRA_KEYLOCK_UNLOCKED};
// Bit n of the beep mask.
inline constexpr UINT kPemraBeepBitTexts[] = {IDS_PEMRA_BEEP_KEYBOARD, 3827, 3828, IDS_PEMRA_BEEP_OPERATIONS};
inline constexpr UINT kPemraAnalogInputTexts[] = {IDS_PEMRA_AIN_NONE};
inline constexpr UINT kPemraDigitalInputTexts[] = {3869, 3870, 3871, 3872, 3873, 3874};
inline constexpr UINT kPemraDigitalOutputTexts[] = {3833, 3834, 3835, 3836, 3837, 3838, 3839, 3840, 3841};
inline constexpr UINT kPemraResetAtTexts[] = {3862, 3863, 3864};
inline constexpr UINT kPemraAfterLastTexts[] = {IDS_PEMRA_AFTER_LAST_WASTE, IDS_PEMRA_AFTER_LAST_SHUTDOWN};
inline constexpr UINT kPemraFlowByTexts[] = {IDS_PEMRA_FLOW_BY_CONST, IDS_PEMRA_FLOW_BY_GRADIENT};
inline constexpr UINT kPemraConditionTexts[] = {3852, 3853, 3854, 3855, 3856, 3857, 3858, 3859};

// Entry `value` of a list; empty for a value outside it.
CString PemraChoiceText(const UINT* ids, std::size_t count, int value);
template <std::size_t N>
CString PemraChoiceText(const UINT (&ids)[N], int value) {
    return PemraChoiceText(ids, N, value);
}

// Display brightness level `index` (0..7) as the panel shows it: "1 (12.5%)"
// to "8 (100%)"; empty outside the levels.
CString PemraBrightnessText(int index);
inline constexpr int kPemraBrightnessLevels = 8;
// The name of signal `index` in a method's signal-name list, "---" when the
// index lies outside it.
CString PemraSignalName(const std::vector<CString>& names, int index);
