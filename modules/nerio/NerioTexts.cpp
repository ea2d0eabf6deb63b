/*
 * Fetches strings by id and can append a number after one space.
 */
#include "NerioTexts.h"

CString LoadNerioText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

CString NerioNumberedText(UINT id, long number) {
    CString text;
    text.Format(L"%s %d", LoadNerioText(id).GetString(), static_cast<int>(number));
    return text;
}
