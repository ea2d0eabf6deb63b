#include "UbraTexts.h"

#include "ModuleText.h"
#include "UbraWire.h"
#include "ubra_texts.h"

namespace {

// State code 5 is one the pump does not give: it reads as unknown.
constexpr long kStateWithoutText = 5;
constexpr long kErrorCodes = 10;

}  // namespace

CString UbraStateText(long code) {
    const bool known = code >= 0 && code < UBRA_STATE_CODES && code != kStateWithoutText;
    return LoadModuleText(known ? IDS_UBRA_STATE_TEXT_FIRST + static_cast<UINT>(code) : IDS_UBRA_STATE_UNKNOWN, L"");
}

CString UbraErrorText(long code) {
    const bool known = code >= 0 && code < kErrorCodes;
    return LoadModuleText(known ? IDS_UBRA_ERROR_TEXT_FIRST + static_cast<UINT>(code) : IDS_UBRA_ERROR_UNKNOWN, L"");
}
