// The Gantu pump state: the error and warning codes taken from the status
// record (the highest set bit), their texts from the module's string table
// with the renumbering of firmware before 1.87, the pump's state text, the
// station's state text and error answer, and a copy that carries the whole
// record (the program state with it).
#include <gtest/gtest.h>

#include <string>

#include "Gantu_LCState.h"
#include "kvo/mfc/module_state.h"

namespace {

// Copies the text into a std::wstring, so that expectations compare contents; two bare wide
// pointers would be compared by address.
std::wstring Text(const CString& text) { return text.GetString(); }

// Builds a status record by setting one bit for each code, so the order in the lists does not
// matter: {63, 0, 31} reads back as 0, 31, 63. The default flags 0x80 with program 0 are the state
// whose text is "Ready", which keeps flags out of the tests about codes.
PumpStatus GantuStateRecord(std::initializer_list<int> errors, std::initializer_list<int> warnings, DWORD flags = 0x80,
                            BYTE program = 0) {
    PumpStatus s;
    for (int code : errors) s.Errors.Set(code);
    for (int code : warnings) s.Warnings.Set(code);
    s.Flags = flags;
    s.ProgramState = program;
    return s;
}

class GantuStateTest : public ::testing::Test {
protected:
    // The module state stays switched for the whole life of the fixture, because the error and
    // warning texts are loaded from the module's string table.
    GantuStateTest() : m_Scope(AfxGetStaticModuleState()) {}
    AFX_MAINTAIN_STATE2 m_Scope;
};

// Firmware 1.86 and 1.87 stand on the two sides of the renumbering. The code answered stays the
// same and only its text moves: 40 is the solvent D text on 1.87 but the pressure peak text on
// 1.86. The set {0, 63} covers both ends of the code range, and codes without a text of their own
// get the unknown error text.
TEST_F(GantuStateTest, ErrorIsTheHighestCodeAndItsTextFollowsTheFirmware) {
    struct {
        const wchar_t* firmware;
        std::initializer_list<int> errors;
        int code;
        const wchar_t* text;
    } const cases[] = {
        {L"1.87", {3, 40}, 40, L"Solvent D under limit!"},
        {L"1.86", {3, 40}, 40, L"Pressure peak over safety limit!"},
        {L"1.86", {55}, 55, L"Solvent C under limit!"},
        {L"1.86", {32}, 32, L"Unknown error!"},
        {L"1.86", {56}, 56, L"Configuration type not recognized!"},
        {L"1.86", {59}, 59, L"Ethernet init error!"},
        {L"5.00", {16}, 16, L"Unknown error!"},
        {L"5.00", {9}, 9, L"Ethernet init error!"},
        {L"5.00", {59}, 59, L"Ethernet init error!"},
        {L"5.00", {0, 63}, 63, L"Gradient valve overcurrent!"},
        {L"5.00", {11}, 11, L"Gradient valve voltage failed!"},
        {L"5.00", {26}, 26, L"Gradient valve voltage failed!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " fw " << CStringA(c.firmware).GetString());
        CGantu_LCState state;
        state.SetFirmwareText(c.firmware);
        state.StoreStatus(GantuStateRecord(c.errors, {}));
        EXPECT_EQ(state.GetErrorCode(), c.code);
        EXPECT_EQ(Text(state.GetErrorText(state.GetErrorCode())), c.text);
    }
}

// Firmware 1.00 is below 1.87, so a renumbering applied to warnings by mistake would show here.
// Code 0 is a real warning and must not be taken for "none".
TEST_F(GantuStateTest, WarningTextsHaveNoFirmwareShift) {
    struct {
        int code;
        const wchar_t* text;
    } const cases[] = {
        {0, L"Event counter limit reached!"},
        {5, L"Box leakage! Remove all leaks. Dry up sensor and wait for 60s to update."},
        {6, L"Unknown warning."},
        {13, L"Learning in progress! Operate pump steadily."},
        {16, L"Unknown warning."},
        {31, L"High pressure limit derated due to higher flow rate."},
        {40, L"Unknown warning."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        CGantu_LCState state;
        state.SetFirmwareText(L"1.00");
        state.StoreStatus(GantuStateRecord({}, {c.code}));
        EXPECT_EQ(state.GetWarningCode(), c.code);
        EXPECT_EQ(Text(state.GetWarningText(c.code)), c.text);
    }
}

TEST_F(GantuStateTest, EveryCodeFindsATextInTheStringTable) {
    // One firmware from each side of the renumbering, so that both ways of finding an error text
    // are walked through all 64 codes.
    for (const wchar_t* firmware : {L"1.00", L"5.00"}) {
        CGantu_LCState state;
        state.SetFirmwareText(firmware);
        for (int code = 0; code < 64; ++code) {
            SCOPED_TRACE(code);
            EXPECT_FALSE(state.GetErrorText(code).IsEmpty());
            EXPECT_FALSE(state.GetWarningText(code).IsEmpty());
        }
    }
}

TEST_F(GantuStateTest, FreshStateHasNoCodesAndTheFirmwareOfNoIdentification) {
    CGantu_LCState state;
    // "No code" is -1 because 0 is a valid code.
    EXPECT_EQ(state.GetErrorCode(), -1);
    EXPECT_EQ(state.GetWarningCode(), -1);
    // The number is the version times 100: 1.00 gives 100, 5.10 gives 510 and 10.02 gives 1002. A
    // pump not yet identified therefore counts as firmware older than 1.87.
    EXPECT_EQ(state.GetFirmwareNumber(), 100);
    EXPECT_EQ(state.GetStatusFlags(), 0x80u);
    EXPECT_DOUBLE_EQ(state.GetStatus().Pressure, 0.0);
    double pressure = 0;
    // The answer is false, yet the pressure is still written: it starts at 0 here and comes back
    // as the default 1.0.
    EXPECT_FALSE(state.GetPurgeRequest(&pressure));
    EXPECT_DOUBLE_EQ(pressure, 1.0);
    state.SetFirmwareText(L"5.10");
    EXPECT_EQ(state.GetFirmwareNumber(), 510);
    state.SetFirmwareText(L"10.02");
    EXPECT_EQ(state.GetFirmwareNumber(), 1002);
}

// The rows fix the order of the conditions. Purging (0x20) wins over a program, and a program wins
// over plain running, so 0xC0 with program 80 is "Prog. mode" and not "Running". Programs 79 and
// 80 stand on the two sides of the upper end of a running program. Without 0x80 the pump is not
// ready, even with 0x40 set.
TEST_F(GantuStateTest, PumpStateTextTakesTheFirstConditionThatHolds) {
    struct {
        DWORD flags;
        BYTE program;
        const wchar_t* text;
    } const cases[] = {
        {0xE0, 20, L"Purging"},   {0xC0, 20, L"Prog. running"}, {0xC0, 79, L"Prog. running"}, {0xC0, 80, L"Prog. mode"},
        {0x80, 5, L"Prog. mode"}, {0xC0, 0, L"Running"},        {0x88, 0, L"Valves closed"},  {0x80, 0, L"Ready"},
        {0x00, 0, L"Not ready"},  {0x40, 0, L"Not ready"},
    };
    for (const auto& c : cases) {
        // The cast makes the trace print a number; a BYTE would be streamed as a character.
        SCOPED_TRACE(testing::Message() << c.flags << "/" << int(c.program));
        CGantu_LCState state;
        state.StoreStatus(GantuStateRecord({}, {}, c.flags, c.program));
        EXPECT_EQ(Text(state.GetPumpStateText()), c.text);
    }
}

TEST_F(GantuStateTest, StateTextAddsTheErrorElseTheWarningElsePurging) {
    CGantu_LCState plain;
    CString base;
    // The base text is taken from a state without codes, so the test does not depend on its
    // wording, only on what is added to it.
    plain.GetStateText(base);
    ASSERT_FALSE(base.IsEmpty());
    struct {
        const char* name;
        PumpStatus record;
        const wchar_t* remark;
    } const cases[] = {
        {"nothing", GantuStateRecord({}, {}), nullptr},
        {"error and warning", GantuStateRecord({41}, {0}), L"Pressure over high limit!"},
        {"warning", GantuStateRecord({}, {0}), L"Event counter limit reached!"},
        {"purging", GantuStateRecord({}, {}, 0xA0), L"Purging"},
        {"warning while purging", GantuStateRecord({}, {14}, 0xA0), L"Pressure pulsation over limit!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGantu_LCState state;
        state.SetFirmwareText(L"5.00");
        state.StoreStatus(c.record);
        CString text;
        state.GetStateText(text);
        // The remark follows in brackets after a space, for example the base text and then "
        // (Purging)". Only one remark is added: error 41 hides warning 0, and warning 14 hides the
        // purging of flags 0xA0.
        const std::wstring expected = Text(base) + (c.remark ? std::wstring(L" (") + c.remark + L")" : L"");
        EXPECT_EQ(Text(text), expected);
    }
}

TEST_F(GantuStateTest, ErrorAnswerCarriesTheSeverityOfItsCode) {
    CGantu_LCState plain;
    // The same start value, -3, is used here and for the warned state below, so the comparison
    // holds whether or not the base answer writes its outputs.
    long baseSeverity = -3, baseCode = -3;
    const bool baseAnswer = plain.GetError(&baseSeverity, &baseCode);
    struct {
        int code;
        // Codes 23 and 24 stand on the two sides of the border: up to 23 the severity is 5, from
        // 24 on it is 0.
        long severity;
    } const cases[] = {{0, 5}, {23, 5}, {24, 0}, {63, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        CGantu_LCState state;
        // A warning is stored beside each error to show that it changes neither the code nor the
        // severity.
        state.StoreStatus(GantuStateRecord({c.code}, {1}));
        long severity = -1, code = -1;
        EXPECT_TRUE(state.GetError(&severity, &code));
        EXPECT_EQ(severity, c.severity);
        EXPECT_EQ(code, c.code);
    }
    // A warning alone is no error: the base answer.
    CGantu_LCState warned;
    warned.StoreStatus(GantuStateRecord({}, {3}));
    long severity = -3, code = -3;
    EXPECT_EQ(warned.GetError(&severity, &code), baseAnswer);
    EXPECT_EQ(severity, baseSeverity);
    EXPECT_EQ(code, baseCode);
}

TEST_F(GantuStateTest, CopyCarriesTheWholeRecordWithItsCodes) {
    CGantu_LCState source;
    // These values differ from those of a fresh state (flags 0x80, pressure 0, no codes), so a
    // field that was not copied would show.
    PumpStatus record = GantuStateRecord({40}, {2}, 0xC0, 20);
    record.Pressure = 12.5;
    record.Shares[1] = 35.0;
    source.StoreStatus(record);
    // The purge request is set apart from the status record and must be copied too; 2.5 differs
    // from the default 1.0.
    source.SetPurgeRequest(true, 2.5);
    CGantu_LCState copy;
    copy.CopyFrom(source);
    const PumpStatus copied = copy.GetStatus();
    // The program state is the source's: a copy shows the same pump.
    EXPECT_EQ(copied.ProgramState, 20);
    EXPECT_EQ(copy.GetProgramState(), 20);
    EXPECT_TRUE(copy.IsProgramRunning());
    EXPECT_EQ(copied.Flags, 0xC0u);
    EXPECT_DOUBLE_EQ(copy.GetStatus().Pressure, 12.5);
    EXPECT_DOUBLE_EQ(copied.Shares[1], 35.0);
    EXPECT_EQ(copy.GetErrorCode(), 40);
    EXPECT_EQ(copy.GetWarningCode(), 2);
    double pressure = 0;
    EXPECT_TRUE(copy.GetPurgeRequest(&pressure));
    EXPECT_DOUBLE_EQ(pressure, 2.5);

    // From a state of another kind only the base part is taken.
    CState other;
    copy.CopyFrom(other);
    // The codes of the first copy stay; they are not reset to -1.
    EXPECT_EQ(copy.GetErrorCode(), 40);
    EXPECT_EQ(copy.GetProgramState(), 20);
}

TEST_F(GantuStateTest, ListsAndSharesAreBoundedCopies) {
    CGantu_LCState state;
    PumpStatus record = GantuStateRecord({63, 0, 31}, {5, 32});
    for (int i = 0; i < 4; ++i) record.Shares[i] = 10.0 * (i + 1);
    state.StoreStatus(record);
    CCodeIndexList errors, warnings;
    // The lists come in ascending order whatever the order of setting, and the return value is the
    // number of codes.
    EXPECT_EQ(state.GetErrorList(errors), 3);
    EXPECT_EQ(errors, (CCodeIndexList{0, 31, 63}));
    EXPECT_EQ(state.GetWarningList(warnings), 2);
    EXPECT_EQ(warnings, (CCodeIndexList{5, 32}));
    // Two places more than there are channels, filled with -1, so that a write past the fourth
    // share would be seen.
    double shares[6] = {-1, -1, -1, -1, -1, -1};
    EXPECT_EQ(state.GetShares(shares, 6), 4);
    EXPECT_DOUBLE_EQ(shares[3], 40.0);
    EXPECT_DOUBLE_EQ(shares[4], -1.0);
    // The smaller of the room given and the four channels is answered; a null array gives 0.
    EXPECT_EQ(state.GetShares(shares, 2), 2);
    EXPECT_EQ(state.GetShares(nullptr, 4), 0);
}

}  // namespace
