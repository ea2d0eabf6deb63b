/*
 * Turns the instrument's state, error and warning codes into string ids and then into texts, and
 * answers yes-or-no questions about states. Each text getter maps its code to an id first, then
 * loads that id either from the module or through the current resource context.
 */
#include "TavraTexts.h"

#include "ConfigKeys.h"
#include "afxwin.h"

UINT GetDeviceStateTextId(int state) {
    if (state >= TAVRA_STATE_STARTING && state <= TAVRA_STATE_READY)
        return IDS_TAVRA_STATE_FIRST + static_cast<UINT>(state - TAVRA_STATE_STARTING);
    return IDS_TAVRA_STATE_SERVICE;
}

UINT GetErrorTextId(int code) {
    // Codes 0 to 35 take ids 4001 to 4036; code 52 continues at 4037 and 57 ends at 4042. The
    // codes between, 36 to 51, fall through to the unknown text.
    if (code >= 0 && code <= 35) return IDS_TAVRA_ERROR_FIRST + static_cast<UINT>(code);
    if (code >= 52 && code <= 57) return IDS_TAVRA_ERROR_HIGH + static_cast<UINT>(code - 52);
    return IDS_TAVRA_ERROR_UNKNOWN;
}

UINT GetWarningTextId(int code) {
    if (code >= 0 && code <= 7) return IDS_TAVRA_WARNING_FIRST + static_cast<UINT>(code);
    return IDS_TAVRA_WARNING_UNKNOWN;
}

CString LoadModuleString(UINT id) {
    CString text;
    text.LoadString(AfxGetInstanceHandle(), id);
    return text;
}

namespace {
CString loadText(UINT id, bool fromModule) {
    if (fromModule) return LoadModuleString(id);
    CString text;
    text.LoadString(id);
    return text;
}
}  // namespace

CString GetDeviceStateText(int state, bool fromModule) { return loadText(GetDeviceStateTextId(state), fromModule); }

CString GetErrorText(int code, bool fromModule) { return loadText(GetErrorTextId(code), fromModule); }

CString GetWarningText(int code, bool fromModule) { return loadText(GetWarningTextId(code), fromModule); }

bool IsStateReady(int state) { return state == TAVRA_STATE_READY; }

// Also true for 0 and negative states, although GetDeviceStateTextId gives those the service text.
bool IsStateLampsOff(int state) { return state <= TAVRA_STATE_LAMP_OFF; }

bool IsStateAutozero(int state) { return state == TAVRA_STATE_AUTOZERO; }

bool IsStateNotOperating(int state) {
    return state == TAVRA_STATE_STARTING || state == TAVRA_STATE_LAMP_OFF || state == TAVRA_STATE_PREHEATING;
}

bool IsZeroOrOne(int value) { return value == 0 || value == 1; }

bool StringsEqual(const CString& a, const CString& b) { return ConfigTextsEqual(a, b); }
