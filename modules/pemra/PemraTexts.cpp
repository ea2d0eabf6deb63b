/*
 * Translates the collector's numeric codes into string table ids, texts and severities. Error and
 * warning codes are looked up in two constant tables, and a code found in neither gets a fallback
 * rather than a failure. States need no table: their string ids follow each other in state order.
 * ErrorText and WarningText only chain the id lookup and the string load, so a new code needs just
 * a table entry and its string.
 */
#include "PemraTexts.h"

#include "pemra_texts.h"

namespace {
struct ErrorEntry {
    int code;
    UINT id;
    int severity;
};

// Codes 24 and 25 have no text of their own.
constexpr ErrorEntry kErrors[] = {
    {1, 4001, PEMRA_SEVERITY_ERROR},    {2, 4002, PEMRA_SEVERITY_ERROR},    {3, 4003, PEMRA_SEVERITY_ERROR},
    {4, 4004, PEMRA_SEVERITY_ERROR},    {5, 4005, PEMRA_SEVERITY_ERROR},    {6, 4006, PEMRA_SEVERITY_WARNING},
    {7, 4007, PEMRA_SEVERITY_ERROR},    {8, 4008, PEMRA_SEVERITY_ERROR},    {9, 4009, PEMRA_SEVERITY_ERROR},
    {10, 4010, PEMRA_SEVERITY_ERROR},   {11, 4011, PEMRA_SEVERITY_ERROR},   {12, 4012, PEMRA_SEVERITY_ERROR},
    {13, 4013, PEMRA_SEVERITY_ERROR},   {14, 4014, PEMRA_SEVERITY_ERROR},   {15, 4015, PEMRA_SEVERITY_WARNING},
    {16, 4016, PEMRA_SEVERITY_WARNING}, {17, 4017, PEMRA_SEVERITY_WARNING}, {18, 4018, PEMRA_SEVERITY_WARNING},
    {19, 4019, PEMRA_SEVERITY_ERROR},   {20, 4020, PEMRA_SEVERITY_ERROR},   {21, 4021, PEMRA_SEVERITY_WARNING},
    {22, 4022, PEMRA_SEVERITY_WARNING}, {23, 4023, PEMRA_SEVERITY_WARNING}, {26, 4024, PEMRA_SEVERITY_WARNING},
    {27, 4025, PEMRA_SEVERITY_WARNING}, {28, 4026, PEMRA_SEVERITY_WARNING}, {29, 4027, PEMRA_SEVERITY_ERROR},
    {58, 4028, PEMRA_SEVERITY_ERROR},   {59, 4029, PEMRA_SEVERITY_ERROR},   {62, 4030, PEMRA_SEVERITY_ERROR},
    {63, 4031, PEMRA_SEVERITY_ERROR},
};

// Code 13 has no text of its own.
constexpr struct {
    int code;
    UINT id;
} kWarnings[] = {
    {7, 4101},  {8, 4102},  {9, 4103},  {10, 4104}, {11, 4105},
    {12, 4106}, {14, 4108}, {15, 4109}, {16, 4110}, {17, 4111},
};

// A linear search by code, since codes have gaps and cannot serve as an index: code 26 has id
// 4024, right after code 23 with 4023. Null means the code is not listed, which callers must
// handle.
const ErrorEntry* FindError(int code) {
    for (const auto& e : kErrors)
        if (e.code == code) return &e;
    return nullptr;
}
}  // namespace

CString LoadPemraText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

UINT ErrorTextId(int code) {
    const ErrorEntry* e = FindError(code);
    return e ? e->id : IDS_PEMRA_ERROR_UNKNOWN;
}

UINT WarningTextId(int code) {
    for (const auto& w : kWarnings)
        if (w.code == code) return w.id;
    return IDS_PEMRA_WARNING_UNKNOWN;
}

CString ErrorText(int code) { return LoadPemraText(ErrorTextId(code)); }
CString WarningText(int code) { return LoadPemraText(WarningTextId(code)); }

int ErrorSeverity(int code) {
    const ErrorEntry* e = FindError(code);
    // An error code missing from the table counts as a warning, not as an error.
    return e ? e->severity : PEMRA_SEVERITY_WARNING;
}

CString StateText(int state) {
    // Values below 0 or above 4 share the service text; the test also keeps the sum below within
    // the five state strings.
    if (state < PEMRA_STATE_NONE || state > PEMRA_STATE_PAUSED) return LoadPemraText(IDS_PEMRA_STATE_SERVICE);
    // State 3 loads the id IDS_PEMRA_STATE_FIRST + 3, so the strings must stay consecutive and in
    // the order of the enum.
    return LoadPemraText(IDS_PEMRA_STATE_FIRST + static_cast<UINT>(state));
}

bool IsReadyState(int state) { return state == PEMRA_STATE_IDLE || state == PEMRA_STATE_RUNNING; }
bool IsIdleState(int state) { return state == PEMRA_STATE_IDLE; }
// Only bit 4 counts: 0x30 gives true, 0x0F false.
bool IsCollectingFlag(int valveFlags) { return (valveFlags & 0x10) != 0; }
