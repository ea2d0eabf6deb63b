/*
 * Turns an instrument error code into its severity and text.
 */
#include "PemraTexts.h"
#include "Pemra_FRCProtocol.h"

void PemraPollErrorReport(int code, long& severity, CString& text) {
    severity = ErrorSeverity(code);
    text = ErrorText(code);
}
