/*
 * Maps the pump's numeric codes and status flags to string ids and severities. Error and warning
 * codes go through constant tables searched by one shared lookup; the pump state is decided by an
 * ordered chain of tests instead. Nothing is kept between calls, and the texts are not loaded
 * here.
 */
#include "GantuTexts.h"

#include "GantuWire.h"
#include "gantu_texts.h"

namespace {

struct CodeText {
    int code;
    UINT id;
};

// Some texts serve two codes: the pump moved them when its error list grew.
constexpr CodeText kErrors[] = {
    {0, 4001},  {1, 4002},  {2, 4003},  {3, 4004},  {4, 4005},  {5, 4006},  {6, 4007},  {7, 4008},  {8, 4009},
    {9, 4050},  {10, 4010}, {11, 4021}, {12, 4022}, {13, 4059}, {14, 4060}, {15, 4061}, {17, 4012}, {18, 4013},
    {20, 4015}, {21, 4016}, {22, 4017}, {23, 4018}, {24, 4019}, {25, 4020}, {26, 4021}, {27, 4022}, {28, 4023},
    {29, 4024}, {30, 4025}, {31, 4026}, {33, 4028}, {34, 4029}, {35, 4030}, {36, 4031}, {37, 4032}, {38, 4033},
    {39, 4034}, {40, 4035}, {41, 4036}, {42, 4037}, {43, 4038}, {44, 4039}, {45, 4040}, {46, 4041}, {47, 4042},
    {48, 4043}, {49, 4051}, {50, 4052}, {51, 4046}, {56, 4047}, {57, 4048}, {58, 4049}, {59, 4050}, {60, 4051},
    {61, 4052}, {62, 4053}, {63, 4054},
};

constexpr CodeText kWarnings[] = {
    {0, 4101},  {1, 4102},  {2, 4103},  {3, 4104},  {4, 4105},  {5, 4106},  {11, 4108}, {12, 4109}, {13, 4110},
    {14, 4111}, {17, 4113}, {18, 4114}, {19, 4115}, {20, 4116}, {21, 4117}, {22, 4118}, {23, 4119}, {24, 4120},
    {25, 4121}, {26, 4122}, {27, 4123}, {28, 4124}, {29, 4125}, {30, 4126}, {31, 4127},
};

// Firmware before 1.87 numbers the codes of this range 16 higher than their
// texts are filed under.
constexpr int kShiftedFirst = 32, kShiftedLast = 55, kShift = 16;
constexpr int kLastLowSeverityCode = 23;

template <size_t N>
UINT Find(const CodeText (&table)[N], int code, UINT unknown) {
    // The tables have gaps, such as warnings 6 to 10, so a code is searched for instead of used as
    // an index.
    for (const CodeText& e : table)
        if (e.code == code) return e.id;
    return unknown;
}

}  // namespace

UINT GantuErrorTextId(int code, LONG firmware) {
    // With the older firmware code 40 becomes 24 and finds 4019; code 32 becomes 16, which has no
    // entry and gives the unknown text.
    if (firmware < GANTU_FW_ERROR_CODES && code >= kShiftedFirst && code <= kShiftedLast) code -= kShift;
    return Find(kErrors, code, IDS_GANTU_ERROR_UNKNOWN);
}

UINT GantuWarningTextId(int code) { return Find(kWarnings, code, IDS_GANTU_WARNING_UNKNOWN); }

int GantuErrorSeverity(int code) {
    return code <= kLastLowSeverityCode ? GANTU_SEVERITY_LOW_CODES : GANTU_SEVERITY_HIGH_CODES;
}

UINT GantuPumpStateTextId(const PumpStatus& status) {
    // Order matters: a purge hides a program state, and closed valves count only once purging, a
    // program state and running are ruled out.
    if (status.IsPurging()) return IDS_GANTU_STATE_PURGING;
    if (status.ProgramState > 0)
        return status.IsProgramRunning() ? IDS_GANTU_STATE_PROGRAM_RUNNING : IDS_GANTU_STATE_PROGRAM_MODE;
    if (status.IsRunning()) return IDS_GANTU_STATE_RUNNING;
    if (status.AreValvesClosed()) return IDS_GANTU_STATE_VALVES_CLOSED;
    if (status.IsReady()) return IDS_GANTU_STATE_READY;
    return IDS_GANTU_STATE_NOT_READY;
}
