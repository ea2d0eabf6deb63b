/*
 * Names a logged state code through StateText, as the monitor's state line does.
 */
#include "PemraErrorLog.h"

#include "PemraTexts.h"

CString PemraLogStateText(int state) { return StateText(state); }
