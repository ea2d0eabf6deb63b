// The Pemra collector state and its code tables: error and warning texts
// and severities, operating-state texts and predicates, and the remark the
// state text carries (error, end of rack, manual mode, warning; long texts
// cut).
#include <gtest/gtest.h>

#include "PemraTexts.h"
#include "Pemra_FRCState.h"

namespace {

// Checks the code tables first, then the state object that builds its texts from them. The table
// tests walk rows of codes, including gaps and values just outside the ranges, which must fall
// back to an unknown text. The state tests set device state, error, warning and run flags, and
// compare the resulting text with the state's own base text plus a remark in brackets. A code of
// -1 stands for no error or no warning in the state, while the tables treat it like an unlisted
// code.
TEST(PemraTexts, ErrorCodes) {
    struct Case {
        int code;
        const wchar_t* text;
        int severity;
    } cases[] = {
        {1, L"Unexpected X axis optoswitch signal!", 0},
        {5, L"Required position out of bounds, recalibrate plotter bounds!", 0},
        {6, L"Display communication error!", 5},
        {14, L"Y axis undervoltage!", 0},
        {15, L"X axis wrong command!", 5},
        {18, L"Y axis not performed command!", 5},
        {19, L"Leakage! Remove all leaks, dry up sensor and wait 60s for update.", 0},
        {23, L"Rs232 communication error!", 5},
        {24, L"Unknown error!", 5},
        {25, L"Unknown error!", 5},
        {26, L"FRAM write error!", 5},
        {28, L"Power supply overvoltage!", 5},
        {29, L"Collect/waste valve switching malfunction!", 0},
        {30, L"Unknown error!", 5},
        {58, L"Device type error!", 0},
        {59, L"HW configuration error!", 0},
        {62, L"Emergency stop X!", 0},
        {63, L"Emergency stop Y!", 0},
        {0, L"Unknown error!", 5},
        {64, L"Unknown error!", 5},
        {-1, L"Unknown error!", 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorText(c.code), c.text) << c.code;
        EXPECT_EQ(ErrorSeverity(c.code), c.severity) << c.code;
    }
}

TEST(PemraTexts, WarningCodesStatesAndFlags) {
    // Code 13 is a gap inside the range, and 6 and 18 lie just outside it; all three give the
    // unknown text.
    struct Case {
        int code;
        const wchar_t* text;
    } warnings[] = {
        {7, L"Display communication failed!"}, {8, L"Command buffer full!"},   {9, L"X axis thermal warning!"},
        {12, L"Leakage sensor not found or malfunction!"}, {13, L"Unknown warning!"}, {14, L"Fram access failed!"},
        {17, L"Power supply overvoltage!"},     {6, L"Unknown warning!"},       {18, L"Unknown warning!"},
    };
    for (const auto& c : warnings) EXPECT_EQ(WarningText(c.code), c.text) << c.code;

    // Ready and idle differ for state 3 only, which is ready but not idle. The last row shows that
    // a value below the range reads as Service, just as 5 does.
    struct State {
        int state;
        const wchar_t* text;
        bool ready, idle;
    } states[] = {
        {0, L"----", false, false}, {1, L"Idle", true, true},      {2, L"Busy", false, false},
        {3, L"Running", true, false}, {4, L"Paused", false, false}, {5, L"Service", false, false},
        {-1, L"Service", false, false},
    };
    for (const auto& s : states) {
        EXPECT_EQ(StateText(s.state), s.text) << s.state;
        EXPECT_EQ(IsReadyState(s.state), s.ready) << s.state;
        EXPECT_EQ(IsIdleState(s.state), s.idle) << s.state;
    }
    // Only bit 0x10 decides: 0xFF contains it, while 0xEF is 0xFF without that bit.
    EXPECT_TRUE(IsCollectingFlag(0x10));
    EXPECT_TRUE(IsCollectingFlag(0xFF));
    EXPECT_FALSE(IsCollectingFlag(0xEF));
}

// A running state with a method sent, as after a run start.
class PemraState : public ::testing::Test {
protected:
    // State 1 is needed for a clean start: with 0, GetError reports an error even though the
    // collector has none.
    void SetUp() override {
        m_State.SetState(1);
        m_State.SetMethodSent(true);
    }
    CString StateText() {
        CString text;
        m_State.GetStateText(text);
        return text;
    }
    // Taken from the state's own text id, so the tests check the remark without fixing the wording
    // in front of it.
    CString Base() { return LoadPemraText(m_State.GetStateTextID()); }

    CPemra_FRCState m_State;
};

TEST_F(PemraState, FreshStateReportsNoInstrumentError) {
    // The odd start value shows that GetError leaves the severity untouched when it returns false.
    long severity = -7, code = -7;
    EXPECT_FALSE(m_State.GetError(&severity, &code));
    EXPECT_EQ(severity, -7);
    EXPECT_EQ(m_State.GetDeviceState(), 1);
    EXPECT_EQ(m_State.GetErrorCode(), -1);
    EXPECT_EQ(m_State.GetWarningCode(), -1);
    EXPECT_FALSE(Base().IsEmpty());
    EXPECT_EQ(StateText(), Base());
    // Without the platform's normal state the framework's own error shows.
    m_State.SetState(0);
    EXPECT_TRUE(m_State.GetError(&severity, &code));
    EXPECT_EQ(code, 1008);
}

TEST_F(PemraState, ErrorGivesSeverityCodeAndRemark) {
    // The arguments are device state, error and warning. With both codes set, the error 6 supplies
    // the remark and the warning 9 stays out of the text.
    m_State.SetStatus(2, 6, 9);
    long severity = -1, code = -1;
    ASSERT_TRUE(m_State.GetError(&severity, &code));
    EXPECT_EQ(severity, 5);
    EXPECT_EQ(code, 6);
    // Callers that only want to know whether there is an error may pass null for both results.
    EXPECT_TRUE(m_State.GetError(nullptr, nullptr));
    EXPECT_EQ(StateText(), Base() + L" (Display communication error!)");

    // A code the table does not list is still an error: 24 is passed on unchanged, with severity 5
    // and the unknown text.
    m_State.SetStatus(2, 24, -1);
    ASSERT_TRUE(m_State.GetError(&severity, &code));
    EXPECT_EQ(severity, 5);
    EXPECT_EQ(code, 24);
    EXPECT_EQ(StateText(), Base() + L" (Unknown error!)");
}

TEST_F(PemraState, LongTextsAreCut) {
    // The remark is cut to 50 characters: the first 47 of the text and three dots. The base text
    // and the brackets do not count towards this.
    m_State.SetStatus(1, 5, -1);
    EXPECT_EQ(StateText(), Base() + L" (Required position out of bounds, recalibrate pl...)");
    m_State.SetStatus(1, -1, 11);
    EXPECT_EQ(StateText(), Base() + L" (Leakage! Remove all leaks, dry up sensor and wa...)");
}

// The rows fix the order in which one remark is chosen. An error wins, then the end of the rack,
// then the manual mode, which counts only during a run. A warning shows only when no run is
// active, so warning 9 with manual mode 0 gives no remark while running and its text otherwise.
TEST_F(PemraState, RemarkChoice) {
    struct Case {
        const char* name;
        long error, warning, manual;
        bool endOfRack, run, collecting;
        const wchar_t* remark;  // null: none
    } cases[] = {
        {"error before end of rack", 7, 9, 1, true, true, false, L"X axis step loss!"},
        {"end of rack before manual mode", -1, 9, 1, true, true, false, L"End of rack reached"},
        {"running, collect all", -1, 9, 1, false, true, false, L"Collect All"},
        {"running, waste all", -1, -1, 2, false, true, false, L"Waste All"},
        {"running, mode 3 wastes", -1, -1, 3, false, true, false, L"Waste All"},
        {"running under the method hides the warning", -1, 9, 0, false, true, false, nullptr},
        {"not running shows the warning", -1, 9, 0, false, false, false, L"X axis thermal warning!"},
        {"not running ignores the manual mode", -1, -1, 1, false, false, false, nullptr},
        {"unknown warning", -1, 13, 0, false, false, false, L"Unknown warning!"},
        {"collecting names the state", -1, 9, 0, false, false, true, L"X axis thermal warning!"},
    };
    for (const auto& c : cases) {
        // A new object for each row keeps flags from an earlier row from leaking into the next.
        CPemra_FRCState state;
        state.SetState(1);
        state.SetStatus(3, c.error, c.warning);
        state.SetManualMode(c.manual);
        state.SetEndOfRack(c.endOfRack);
        state.SetRunActive(c.run);
        state.SetCollecting(c.collecting);
        // Busy follows the run flag alone: the device state is 3 in every row, yet rows without a
        // run are not busy.
        EXPECT_EQ(state.IsBusy(), c.run) << c.name;
        CString base;
        // Collecting replaces the state's own text with the collecting text; the remark is still
        // added behind it.
        if (c.collecting)
            base = LoadPemraText(CFRCState::kCollectingTextId);
        else
            base = LoadPemraText(state.GetStateTextID());
        CString text;
        state.GetStateText(text);
        EXPECT_EQ(text, c.remark ? base + L" (" + c.remark + L")" : base) << c.name;
    }
}

TEST_F(PemraState, ReadyNeedsTheMethodSentAndRunMakesBusy) {
    // SetUp never calls SetReady, so a new state already counts as ready once the method is sent.
    EXPECT_TRUE(m_State.IsReady());
    m_State.SetMethodSent(false);
    EXPECT_FALSE(m_State.IsReady());
    // Restored first, so that the next refusal comes from SetReady(false) alone.
    m_State.SetMethodSent(true);
    m_State.SetReady(false);
    EXPECT_FALSE(m_State.IsReady());

    // Collecting alone does not make the Pemra collector busy; a run does.
    m_State.SetCollecting(true);
    EXPECT_TRUE(m_State.IsCollecting());
    EXPECT_FALSE(m_State.IsBusy());
    m_State.SetRunActive(true);
    EXPECT_TRUE(m_State.IsBusy());
    EXPECT_TRUE(m_State.IsRunActive());
}

TEST_F(PemraState, CopyTakesTheCollectorPartOnly) {
    // Count, collecting, error, run and end of rack are all set to values that differ from the
    // target's, so each check below shows whether that value was copied.
    CPemra_FRCState source;
    source.SetState(1);
    source.SetCount(4);
    source.SetCollecting(true);
    source.SetStatus(3, 6, 9);
    source.SetRunActive(true);
    source.SetEndOfRack(true);
    m_State.CopyFrom(source);
    EXPECT_EQ(m_State.GetCount(), 4);
    EXPECT_TRUE(m_State.IsCollecting());
    // The source holds error 6, but the target keeps its own -1; likewise the run and end-of-rack
    // flags stay false. Code that needs these after a CopyFrom has to set them itself.
    EXPECT_EQ(m_State.GetErrorCode(), -1);
    EXPECT_FALSE(m_State.IsRunActive());
    EXPECT_FALSE(m_State.IsEndOfRack());
}

}  // namespace
