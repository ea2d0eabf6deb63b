// The value lists of the Qor method's settings, in the order of the values
// they name: the method pages fill their lists from them, and the prints and
// the change record read the same lists. Fixed texts end with a null
// pointer, string-id lists with 0. Read-only; any thread.
#pragma once

#include "kvo/win/types.h"

// "0.5 s" .. "0.1 s" by TimeConstIdx 0..8.
extern const LPCTSTR g_szQorTimeConstTexts[10];
// "D", "A+B", "A−B", "(A+B)/2", "(A−B)/2", "max(A,B)", "A/B", "−A", "|A|"
// by DFunc 0..8 (the minus signs are U+2212).
extern const LPCTSTR g_szQorDFunctionTexts[10];
// "A", "B", "C", "D", "ABCD" by ChanSel 0..4.
extern const LPCTSTR g_szQorDisplayChannelTexts[6];
// "1 (12.5%)" .. "8 (100%)" by Brightness 0..7.
extern const LPCTSTR g_szQorBrightnessTexts[9];

// "---", "0.1 V/AU" .. "5 V/AU" by ARatio 0..6.
extern const LPCTSTR g_szQorRatioTexts[8];

// String ids by value: LampState (keep, on, off), AutoLampMode (disabled,
// enabled), LeakMode, RemoteKeyLock, NegativeRange.
extern const UINT g_nQorLampStateIds[4];
extern const UINT g_nQorLampModeIds[3];
extern const UINT g_nQorLeakModeIds[5];
extern const UINT g_nQorKeyLockIds[4];
extern const UINT g_nQorNegativeRangeIds[4];
// DInCfg (None, Make Autozero, Lamp On, Lamp Off) and DOutCfg ("Off (Open)"
// .. "On when fatal error").
extern const UINT g_nQorInputModeIds[5];
extern const UINT g_nQorOutputModeIds[11];

// The output thresholds S1 and S2 (mAU).
inline constexpr int kQorOutputThresholdMin = -100;
inline constexpr int kQorOutputThresholdMax = 4000;
// Which threshold an output mode uses: IsOutputUsedByMode (OutputModes.h).

// The D threshold's limits (mAU, two decimals).
inline constexpr double kQorDThresholdMin = 0.5;
inline constexpr double kQorDThresholdMax = 999.99;
