/*
 * Maps state, error and warning numbers to string ids and loads the texts, and answers simple
 * questions about state codes. The ids are computed by adding the number to the first id of a run,
 * so the string table must keep each run consecutive and in the instrument's order.
 */
#include "UlvoTexts.h"

#include "afxwin.h"
#include "ulvo_texts.h"

UINT GetUlvoStateTextId(int state) {
    // State 8 gives the first id plus 7. Codes 16 to 18 share one text, and what is left, such as
    // 0 or 12, falls to the service text.
    if (state >= ULVO_STATE_STARTING && state <= 10) return IDS_ULVO_STATE_FIRST + static_cast<UINT>(state - 1);
    if (state >= 16 && state <= 18) return IDS_ULVO_STATE_TESTING;
    return IDS_ULVO_STATE_SERVICE;
}

UINT GetUlvoErrorTextId(int error) {
    if (error >= 0 && error <= 46) return IDS_ULVO_ERROR_FIRST + static_cast<UINT>(error);
    // The high errors have a run of their own: 52 gives its first id, 57 that id plus 5, while 47
    // to 51 get the unknown text.
    if (error >= 52 && error <= 57) return IDS_ULVO_ERROR_HIGH + static_cast<UINT>(error - 52);
    return IDS_ULVO_ERROR_UNKNOWN;
}

UINT GetUlvoWarningTextId(int warning) {
    if (warning >= 0 && warning <= 18) return IDS_ULVO_WARNING_FIRST + static_cast<UINT>(warning);
    return IDS_ULVO_WARNING_UNKNOWN;
}

CString LoadUlvoString(UINT id) {
    CString text;
    text.LoadString(AfxGetInstanceHandle(), id);
    return text;
}

namespace {
CString loadText(UINT id, bool fromModule) {
    if (fromModule) return LoadUlvoString(id);
    CString text;
    text.LoadString(id);
    return text;
}
}  // namespace

CString FormatStateText(int state, bool fromModule) { return loadText(GetUlvoStateTextId(state), fromModule); }

CString FormatErrorText(int error, bool fromModule) { return loadText(GetUlvoErrorTextId(error), fromModule); }

CString FormatWarningText(int warning, bool fromModule) {
    return loadText(GetUlvoWarningTextId(warning), fromModule);
}

bool IsStateReady(int state) { return state == ULVO_STATE_READY; }

bool IsStateLampsOff(int state) { return state < ULVO_STATE_LAMPS_UPDATING; }

bool IsStateNotOperating(int state) {
    return state == ULVO_STATE_STARTING || state == ULVO_STATE_IDLE || state == ULVO_STATE_PREHEATING;
}

bool IsStateStartingUp(int state) { return state == ULVO_STATE_STARTING; }

bool IsZeroOrOne(int value) { return value == 0 || value == 1; }
