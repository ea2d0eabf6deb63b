/*
 * Defines the constant tables that turn a stored setting into its text or string id, the position
 * in a table being the stored value. Entries must therefore never be sorted or inserted in
 * between, and the terminator must stay last because readers walk up to it. The header has to be
 * included here: its extern declarations give these const arrays external linkage, and its array
 * sizes must match.
 */
#include "QorMethodValues.h"

#include "qor_pages_ids.h"

// Not in order of duration: 0.2 s and 0.1 s follow 16 s as values 7 and 8.
const LPCTSTR g_szQorTimeConstTexts[10] = {L"0.5 s", L"0.75 s", L"1 s",   L"2 s",   L"4 s",
                                           L"8 s",   L"16 s",   L"0.2 s", L"0.1 s", nullptr};
const LPCTSTR g_szQorDFunctionTexts[10] = {L"D",         L"A+B",      L"A\u2212B", L"(A+B)/2",  L"(A\u2212B)/2",
                                           L"max(A,B)", L"A/B",      L"\u2212A",  L"|A|",      nullptr};
const LPCTSTR g_szQorDisplayChannelTexts[6] = {L"A", L"B", L"C", L"D", L"ABCD", nullptr};
// The stored value is one less than the number shown: value 3 reads "4 (50%)".
const LPCTSTR g_szQorBrightnessTexts[9] = {L"1 (12.5%)", L"2 (25%)", L"3 (37.5%)", L"4 (50%)", L"5 (62.5%)",
                                           L"6 (75%)",   L"7 (87.5%)", L"8 (100%)", nullptr};

const LPCTSTR g_szQorRatioTexts[8] = {L"---",    L"0.1 V/AU", L"0.2 V/AU", L"0.5 V/AU",
                                      L"1 V/AU", L"2 V/AU",   L"5 V/AU",   nullptr};

const UINT g_nQorLampStateIds[4] = {IDS_QOR_LAMP_KEEP, IDS_QOR_LAMP_TURN_ON, IDS_QOR_LAMP_TURN_OFF, 0};
const UINT g_nQorLampModeIds[3] = {IDS_QOR_LAMP_MODE_DISABLED, IDS_QOR_LAMP_MODE_ENABLED, 0};
// Ids written as a base plus an offset need consecutive string ids in value order: LeakMode 2
// shows the string IDS_QOR_LEAK_OFF + 2. The lists below depend on this too.
const UINT g_nQorLeakModeIds[5] = {IDS_QOR_LEAK_OFF, IDS_QOR_LEAK_OFF + 1, IDS_QOR_LEAK_OFF + 2, IDS_QOR_LEAK_OFF + 3, 0};
const UINT g_nQorKeyLockIds[4] = {IDS_QOR_KEY_LOCKED, IDS_QOR_KEY_LOCKED + 1, IDS_QOR_KEY_LOCKED + 2, 0};
const UINT g_nQorNegativeRangeIds[4] = {IDS_QOR_NEGATIVE_NORMAL, IDS_QOR_NEGATIVE_NORMAL + 1,
                                        IDS_QOR_NEGATIVE_NORMAL + 2, 0};
const UINT g_nQorInputModeIds[5] = {IDS_QOR_INPUT_NONE, IDS_QOR_INPUT_NONE + 1, IDS_QOR_INPUT_NONE + 2,
                                    IDS_QOR_INPUT_NONE + 3, 0};
const UINT g_nQorOutputModeIds[11] = {IDS_QOR_OUTPUT_OFF,     IDS_QOR_OUTPUT_OFF + 1, IDS_QOR_OUTPUT_OFF + 2,
                                      IDS_QOR_OUTPUT_OFF + 3, IDS_QOR_OUTPUT_OFF + 4, IDS_QOR_OUTPUT_OFF + 5,
                                      IDS_QOR_OUTPUT_OFF + 6, IDS_QOR_OUTPUT_OFF + 7, IDS_QOR_OUTPUT_OFF + 8,
                                      IDS_QOR_OUTPUT_OFF + 9, 0};
