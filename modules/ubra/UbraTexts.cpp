#include "UbraTexts.h"

#include "UbraWire.h"
#include "ubra_texts.h"

namespace {

CString Load(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

// State code 5 is one the pump does not give: it reads as unknown.
constexpr long kStateWithoutText = 5;
constexpr long kErrorCodes = 10;

}  // namespace

CString UbraStateText(long code) {
    if (code < 0 || code >= UBRA_STATE_CODES || code == kStateWithoutText) return Load(IDS_UBRA_STATE_UNKNOWN);
    return Load(IDS_UBRA_STATE_TEXT_FIRST + static_cast<UINT>(code));
}

CString UbraErrorText(long code) {
    if (code < 0 || code >= kErrorCodes) return Load(IDS_UBRA_ERROR_UNKNOWN);
    return Load(IDS_UBRA_ERROR_TEXT_FIRST + static_cast<UINT>(code));
}
