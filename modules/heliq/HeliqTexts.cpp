/*
 * Turns status words, error codes and warning codes into string resource ids, ranks an error's
 * severity and shortens remarks. The functions are independent, keep no state and load no text.
 */
#include "HeliqTexts.h"

#include "ThermostatStatus.h"
#include "heliq_texts.h"

namespace {

struct CodeText {
    int code;
    UINT id;
};

// Looked up by code, not by position: the codes have gaps (3, 7 to 31, 51 to 55, 59) while the ids
// run on.
constexpr CodeText kErrors[] = {
    {0, 3901},  {1, 3902},  {2, 3903},  {4, 3904},  {5, 3905},  {6, 3906},  {32, 3907}, {33, 3908},
    {34, 3909}, {35, 3910}, {36, 3911}, {37, 3912}, {38, 3913}, {39, 3914}, {40, 3915}, {41, 3916},
    {42, 3917}, {43, 3918}, {44, 3919}, {45, 3920}, {46, 3921}, {47, 3922}, {48, 3923}, {49, 3924},
    {50, 3925}, {56, 3926}, {57, 3927}, {58, 3928}, {60, 3929}, {61, 3930},
};

// The warnings are numbered without gaps: code n is text 3951 + n.
constexpr int kLastWarning = 12;

constexpr int kRemarkKept = HELIQ_REMARK_MAX - 3;

}  // namespace

UINT HeliqStateTextId(DWORD status) {
    switch (status & HELIQ_MODE_MASK) {
        case HELIQ_MODE_INIT:
            return IDS_HELIQ_STATE_INIT;
        case HELIQ_MODE_PREOPERATIONAL:
            return IDS_HELIQ_STATE_PREOPERATIONAL;
        case HELIQ_MODE_IDLE:
            return IDS_HELIQ_STATE_IDLE;
        default:
            break;
    }
    // The modes above win over these two tests, and heating wins over cooling.
    if (HeliqIsHeating(status)) return IDS_HELIQ_STATE_HEATING;
    if (HeliqIsCooling(status)) return IDS_HELIQ_STATE_COOLING;
    return IDS_HELIQ_STATE_READY;
}

UINT HeliqErrorTextId(int code) {
    for (const CodeText& e : kErrors)
        if (e.code == code) return e.id;
    return IDS_HELIQ_ERROR_UNKNOWN;
}

UINT HeliqWarningTextId(int code) {
    // Checked before the unsigned cast, which would turn a negative code into a huge id.
    if (code < 0 || code > kLastWarning) return IDS_HELIQ_WARNING_UNKNOWN;
    return IDS_HELIQ_WARNING_FIRST + static_cast<UINT>(code);
}

// The level itself is critical: with level 32, code 31 gives 5 and code 32 gives 0.
long HeliqErrorSeverity(int code, LONG critErrorLevel) {
    return code < critErrorLevel ? HELIQ_SEVERITY_BELOW_CRITICAL : HELIQ_SEVERITY_CRITICAL;
}

CString HeliqCutRemark(const CString& remark) {
    if (remark.GetLength() <= HELIQ_REMARK_MAX) return remark;
    return remark.Left(kRemarkKept) + L"...";
}
