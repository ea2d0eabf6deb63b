// The Heliq thermostat state: the status byte's texts, the error and warning
// codes taken from the record (the highest set bit) with their texts and the
// 50-character cut, the severity by the critical-error level, the station's
// state text and error answer, readiness with the run's busy flag, and copies
// whose codes follow the record they carry.
#include <gtest/gtest.h>

#include <string>

#include "HeliqTexts.h"
#include "Heliq_ThermostatState.h"
#include "kvo/mfc/module_state.h"

namespace {

std::wstring Text(const CString& text) { return text.GetString(); }

// The lists hold bit numbers, not mask values: {6, 40} sets bits 6 and 40 of the error mask. The
// default status 0xC0 means control on, so a record built without a status gets no "Thermostat is
// OFF" remark.
ThermostatStatus HeliqStateRecord(std::initializer_list<int> errors, std::initializer_list<int> warnings,
                                  DWORD status = 0xC0) {
    ThermostatStatus s;
    for (int code : errors) s.ErrorMask.Set(code);
    for (int code : warnings) s.WarningMask.Set(code);
    s.Status = status;
    return s;
}

class HeliqStateTest : public ::testing::Test {
protected:
    // The module state is switched by a member rather than by a local, so it holds from before the
    // test body starts until the fixture is destroyed, when the previous state comes back.
    HeliqStateTest() : m_Scope(AfxGetStaticModuleState()) {}
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(HeliqStateTest, StatusByteNamesTheModeAndThePhase) {
    // The top two bits choose the mode, and the low bits count only when both are set: 0x81 stays
    // "Idle" and 0x41 stays "Preoper...". The low part is matched as a whole number, not bit by
    // bit: 0xC1 is heating, but 0xC5, which also has bit 0 set, is "Ready".
    const struct {
        DWORD status;
        const wchar_t* text;
    } cases[] = {
        {0x00, L"Init..."},    {0x40, L"Preoper..."}, {0x80, L"Idle"},       {0x81, L"Idle"},
        {0xC1, L"Heating..."}, {0xC2, L"Cooling..."}, {0xC0, L"Ready"},      {0xC5, L"Ready"},
        {0xFF, L"Ready"},      {0x41, L"Preoper..."},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(CHeliq_ThermostatState::StateText(c.status)), c.text) << c.status;
    // The low bits 3 are neither heating (1) nor cooling (2), yet control counts as on; 0x80 lacks
    // the 0x40 bit and counts as off.
    EXPECT_TRUE(HeliqIsControlOn(0xC3));
    EXPECT_FALSE(HeliqIsControlOn(0x80));
}

TEST_F(HeliqStateTest, CodesHaveTheirTextsAndUnknownCodesShareOne) {
    // Errors and warnings have separate tables, so code 3 is a known warning but an unknown error.
    // The cases cover the last known warning, 12, and its neighbour 13, the gap at error 59, and
    // -1, which GetErrorCode returns when no error bit is set.
    const struct {
        int code;
        const wchar_t* error;
        const wchar_t* warning;
    } cases[] = {
        {0, L"Display communication internal error!", L"Event counter limit reached!"},
        {3, L"Unknown error!", L"EEPROM access denied!"},
        {5, L"Configuration backup failed! Check all settings.", L"Power supply overvotage!"},
        {12, L"Unknown error!", L"Group1 fan voltage failed!"},
        {13, L"Unknown error!", L"Unknown warning!"},
        {40, L"Reserve.", L"Unknown warning!"},
        {48, L"IO interface safety stop! Press HEAT to reset!", L"Unknown warning!"},
        {59, L"Unknown error!", L"Unknown warning!"},
        {61, L"Temperature sensor init error!", L"Unknown warning!"},
        {-1, L"Unknown error!", L"Unknown warning!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(CHeliq_ThermostatState::ErrorText(c.code)), c.error) << c.code;
        EXPECT_EQ(Text(CHeliq_ThermostatState::WarningText(c.code)), c.warning) << c.code;
    }
}

TEST_F(HeliqStateTest, HighestErrorBitIsTheErrorWithItsSeverityByTheCriticalLevel) {
    // The highest bit wins, so {6, 40} reports 40. A code below the level has severity 5, and one
    // at or above it has 0: at level 32, code 31 gives 5 and code 32 gives 0, while raising the
    // level to 41 turns code 40 from 0 into 5.
    const struct {
        std::initializer_list<int> errors;
        LONG level;
        long severity, code;
    } cases[] = {
        {{6, 40}, 32, 0, 40},
        {{6, 40}, 41, 5, 40},
        {{6}, 32, 5, 6},
        {{34}, 32, 0, 34},
        {{31}, 32, 5, 31},
        {{32}, 32, 0, 32},
        {{0, 63}, 32, 0, 63},
    };
    for (const auto& c : cases) {
        CHeliq_ThermostatState state;
        state.SetState(1);
        state.SetCritErrorLevel(c.level);
        state.SetStatusRecord(HeliqStateRecord(c.errors, {}));
        // No case expects -1, so an output that GetError leaves unwritten fails the comparisons
        // below.
        long severity = -1, code = -1;
        EXPECT_TRUE(state.GetError(&severity, &code));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(severity, c.severity) << c.code << " at level " << c.level;
        EXPECT_EQ(state.GetSeverity(static_cast<int>(c.code)), c.severity);
    }
}

TEST_F(HeliqStateTest, WithoutAnErrorTheFrameworkAnswers) {
    CHeliq_ThermostatState state;
    state.SetState(1);
    // A warning alone is no error: GetError returns false and the error code is -1, while warning
    // 8 is still reported through its own getter.
    state.SetStatusRecord(HeliqStateRecord({}, {8}));
    long severity = -1, code = -1;
    EXPECT_FALSE(state.GetError(&severity, &code));
    EXPECT_EQ(state.GetErrorCode(), -1);
    EXPECT_EQ(state.GetWarningCode(), 8);
}

TEST_F(HeliqStateTest, StateTextAddsTheRemarkCutToFiftyCharacters) {
    // The framework's own text for the same state is the base of the expected strings, so the test
    // does not depend on its wording.
    CState plain;
    plain.SetState(1);
    CString base;
    plain.GetStateText(base);
    const struct {
        const char* name;
        ThermostatStatus record;
        std::wstring remark;
    } cases[] = {
        {"a short error", HeliqStateRecord({6}, {8}), L" (Ethernet init error!)"},
        {"the 69-character leakage error is cut", HeliqStateRecord({42}, {}),
         L" (Leakage! Remove all leaks. Dry up sensor and wa...)"},
        {"the 93-character warning is cut", HeliqStateRecord({}, {8}),
         L" (Temperature tolerance over limit! Too big diffe...)"},
        {"a short warning", HeliqStateRecord({}, {2}),
         L" (EEPROM access failed!)"},
        {"no error, no warning, control off", HeliqStateRecord({}, {}, 0x80), L" (Thermostat is OFF)"},
        {"no error, no warning, control on", HeliqStateRecord({}, {}, 0xC0), L""},
    };
    // The first case carries both an error and a warning and expects the error's text, so the
    // error takes precedence. A long remark keeps 47 characters plus three dots, 50 in all; the
    // space and parentheses around it are not counted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CHeliq_ThermostatState state;
        state.SetState(1);
        state.SetStatusRecord(c.record);
        CString text;
        state.GetStateText(text);
        // Only a record without errors is compared in full against the base; with an error, just
        // the ending is checked.
        if (c.record.ErrorMask.IsEmpty()) EXPECT_EQ(Text(text), Text(base) + c.remark);
        else EXPECT_TRUE(Text(text).ends_with(c.remark)) << Text(text);
    }
}

TEST_F(HeliqStateTest, RemarkCutKeepsFiftyAndCutsFiftyOne) {
    // Exactly 50 characters pass unchanged; at 51 the text shrinks to 47 characters and "...",
    // which is 50 again.
    const CString fifty(L'x', 50);
    EXPECT_EQ(HeliqCutRemark(fifty), fifty);
    EXPECT_EQ(Text(HeliqCutRemark(CString(L'y', 51))), std::wstring(47, L'y') + L"...");
}

TEST_F(HeliqStateTest, BusyRunIsNotReady) {
    CHeliq_ThermostatState state;
    state.SetState(1);
    state.SetReady(true);
    EXPECT_TRUE(state.IsReady());
    // Busy masks readiness without clearing it: once busy is reset, IsReady is true again with no
    // second SetReady call.
    state.SetBusy(true);
    EXPECT_TRUE(state.IsBusy());
    EXPECT_FALSE(state.IsReady());
    state.SetBusy(false);
    EXPECT_TRUE(state.IsReady());
    state.SetReady(false);
    EXPECT_FALSE(state.IsReady());
}

TEST_F(HeliqStateTest, FirmwareNumberIsUnknownUntilIdentified) {
    CHeliq_ThermostatState state;
    EXPECT_EQ(state.GetFirmwareNumber(), HELIQ_FW_UNKNOWN);
    // The unknown value sorts below the IO configuration version, so a minimum-version comparison
    // against that constant fails until the thermostat is identified.
    EXPECT_LT(state.GetFirmwareNumber(), HELIQ_FW_IO_CONFIG);
    // The dotted text becomes one integer, 2 * 100 + 21 = 221, so versions can be compared as
    // numbers.
    state.SetFirmwareNumber(L"2.21");
    EXPECT_EQ(state.GetFirmwareNumber(), 221);
    EXPECT_EQ(state.GetCritErrorLevel(), 32);
}

TEST_F(HeliqStateTest, CopyCarriesTheRecordWithItsCodesAndTheThermostatValues) {
    CHeliq_ThermostatState source;
    source.SetState(1);
    ThermostatStatus record = HeliqStateRecord({34}, {3}, 0xC1);
    record.Temperature = 41.5;
    record.DigitalInputs = 0x02;
    source.SetStatusRecord(record);
    // The state keeps this temperature apart from the record's, and in kelvin: 41.5 degrees
    // Celsius + 273.15 = 314.65.
    source.SetTemperature(314.65, true);
    source.SetBusy(true);
    // The firmware and the level differ from a new state's values, so the last checks would notice
    // if CopyFrom carried either of them over.
    source.SetFirmwareNumber(L"3.15");
    source.SetCritErrorLevel(40);

    CHeliq_ThermostatState target;
    // The target starts with other codes, 6 and 8, so codes left over from its old record cannot
    // pass for the copied 34 and 3.
    target.SetStatusRecord(HeliqStateRecord({6}, {8}));
    target.CopyFrom(source);
    EXPECT_EQ(target.GetStatusByte(), 0xC1u);
    EXPECT_DOUBLE_EQ(target.GetStatusRecord().Temperature, 41.5);
    EXPECT_EQ(target.GetDigitalInputs(), 0x02);
    // The codes tell the record the target now keeps, not the one it had.
    EXPECT_EQ(target.GetErrorCode(), 34);
    EXPECT_EQ(target.GetWarningCode(), 3);
    EXPECT_TRUE(target.IsTemperatureValid());
    EXPECT_DOUBLE_EQ(target.GetTemperature(), 314.65);
    EXPECT_TRUE(target.GetBusy());
    // The level and the firmware are the target's own instrument's.
    EXPECT_EQ(target.GetFirmwareNumber(), HELIQ_FW_UNKNOWN);
    EXPECT_EQ(target.GetCritErrorLevel(), 32);

    CState plain;
    target.CopyFrom(plain);  // another kind: the record stays
    EXPECT_EQ(target.GetErrorCode(), 34);
}

TEST_F(HeliqStateTest, BitListsNameEverySetCodeAscending) {
    CHeliq_ThermostatState state;
    // The codes are given out of order and reach both ends of the error mask, 0 and 63, with 33 in
    // its upper half. The lists come back ascending whatever the order of setting, and the return
    // value is the number of codes listed.
    state.SetStatusRecord(HeliqStateRecord({63, 0, 33}, {12, 1}));
    CCodeIndexList errors, warnings;
    EXPECT_EQ(state.GetErrorBits(errors), 3);
    EXPECT_EQ(errors, (CCodeIndexList{0, 33, 63}));
    EXPECT_EQ(state.GetWarningBits(warnings), 2);
    EXPECT_EQ(warnings, (CCodeIndexList{1, 12}));
}

}  // namespace
