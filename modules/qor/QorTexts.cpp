/*
 * Gives the instrument's state and error numbers their texts, classes and lamp displays. A state
 * or bit number is added to the first string id of its block, so the ids in the string table must
 * keep the order of the numbers. Error bits go through one of two tables, chosen by series18, and
 * the severity follows from the class found there.
 */
#include "QorTexts.h"

#include "afxwin.h"
#include "qor_texts.h"

CString LoadQorString(UINT id) {
    // The module's own table, not the current resource context's.
    CString text;
    text.LoadString(AfxGetInstanceHandle(), id);
    return text;
}

namespace {

CString Load(UINT id) { return LoadQorString(id); }

bool IsKnownState(int state) { return (state >= 0 && state <= 9) || (state >= 16 && state <= 18); }

}  // namespace

CString GetQorStateText(int state) {
    // The number is added as it is: state 16 reads FIRST + 16, and the ids for 10 to 15 are not
    // used here.
    if (IsKnownState(state)) return Load(IDS_QOR_STATE_FIRST + state);
    CString text;
    // The cast keeps the remainder from going negative: -1 shows as 255, 300 as 44.
    text.Format(Load(IDS_QOR_STATE_UNKNOWN), static_cast<unsigned>(state) % 256u);
    return text;
}

CString GetErrorBitText(int bit) {
    if (bit < 0) return Load(IDS_QOR_NO_ERROR);
    if (bit > 63) return Load(IDS_QOR_ERROR_UNKNOWN);
    return Load(IDS_QOR_ERROR18_FIRST + bit);
}

CString GetOldErrorText(int bit) {
    if (bit < 0) return Load(IDS_QOR_NO_ERROR);
    return Load(IDS_QOR_OLD_ERROR_FIRST + bit % 32);
}

CString GetErrorText(int bit, bool series18) { return series18 ? GetErrorBitText(bit) : GetOldErrorText(bit); }

bool BitCountsAsError(int bit, int level) {
    if (bit < 0) return false;
    switch (bit) {
        case 32: case 33: case 34: case 35:
        case 40: case 41: case 42: case 43:
        case 45: case 48: case 49: case 52:
            return false;
        case 57: return level >= 3;
        default: return true;
    }
}

bool OldBitCountsAsError(int bit) {
    if (bit < 0) return false;
    switch (bit % 32) {
        case 0: case 1: case 2: case 4: case 5: case 6: case 7: case 8: case 14: case 23: return true;
        default: return false;
    }
}

bool CountsAsError(int bit, bool series18, int level) {
    return series18 ? BitCountsAsError(bit, level) : OldBitCountsAsError(bit);
}

int GetErrorSeverity(int bit, bool series18, int level) {
    // Tested first, because both class tests return false for a negative bit and it would come out
    // as a warning.
    if (bit < 0) return QOR_SEVERITY_NONE;
    return CountsAsError(bit, series18, level) ? QOR_SEVERITY_ERROR : QOR_SEVERITY_WARNING;
}

bool IsMeasuringState(int state) { return state == QOR_STATE_MEASURING || state == QOR_STATE_CONT_SCAN; }
bool IsStreamingState(int state) { return state == QOR_STATE_CONT_SCAN || state == QOR_STATE_AUTOZERO; }
// Not the opposite of IsBusyState: self-test (7) is neither idle nor busy, and a negative state is
// both.
bool IsIdleState(int state) { return state <= QOR_STATE_IDLE; }
bool IsFactoryCalState(int state) { return state == QOR_STATE_FACTORY_CAL; }
bool IsAutozeroState(int state) { return state == QOR_STATE_AUTOZERO; }
bool IsBusyState(int state) { return state != QOR_STATE_IDLE && state != QOR_STATE_SELF_TEST; }

int GetLampIndicator(int state) {
    switch (state) {
        case QOR_STATE_IDLE:
        case QOR_STATE_SELF_TEST: return 0;
        case QOR_STATE_INIT_LAMP:
        case QOR_STATE_FACTORY_CAL: return 2;
        default: return 1;
    }
}

// Grouped differently from GetLampIndicator: autozero has its own text but shares indicator 1 with
// measuring, and factory calibration shows 2 there but the service text here.
CString GetLampStateText(int state) {
    switch (state) {
        case QOR_STATE_IDLE: return Load(IDS_QOR_LAMP_OFF);
        case QOR_STATE_INIT_LAMP: return Load(IDS_QOR_LAMP_UPDATING);
        case QOR_STATE_MEASURING:
        case QOR_STATE_CONT_SCAN: return Load(IDS_QOR_LAMP_READY);
        case QOR_STATE_AUTOZERO: return Load(IDS_QOR_LAMP_AUTOZERO);
        case QOR_STATE_SELF_TEST: return Load(IDS_QOR_LAMP_STARTING);
        default: return Load(IDS_QOR_LAMP_SERVICE);
    }
}
