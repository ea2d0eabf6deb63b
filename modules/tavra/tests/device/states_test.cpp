// The subdevice states: readiness needs the instrument ready and the method
// sent, errors carry their severity by the critical level, the Detector's
// state text names the error, else the warning, else lamps off, with long
// texts cut, and copies keep the Tavra fields of their own kind only.
#include <gtest/gtest.h>

#include "TavraTexts.h"
#include "Tavra_DetectorState.h"
#include "Tavra_MathDetectorState.h"
#include "Tavra_PDADetectorState.h"

namespace {

// An empty tail matches any text, and a text shorter than the tail never does.
bool EndsWith(const CString& text, const CString& tail) {
    return text.GetLength() >= tail.GetLength() && text.Right(tail.GetLength()) == tail;
}

// The remark as the state text shows it (the cut has its own test).
CString Shown(const CString& text) { return text.GetLength() > 50 ? text.Left(47) + L"..." : text; }

// The first error code whose text is longer (or not longer) than the cut.
int FindErrorCode(bool longText) {
    // Returns the lowest matching code. A text of exactly the limit counts as not longer, and -1
    // means no code from 0 to 63 fits, so callers assert on the result before using it as a code.
    for (int code = 0; code < 64; ++code)
        if ((GetErrorText(code).GetLength() > CTavra_DetectorState::kMaxRemarkLength) == longText) return code;
    return -1;
}

TEST(TavraDetectorState, ErrorSeverityFollowsTheCriticalLevel) {
    // Severity is 5 below the critical level and 0 from the level upwards: with level 52, error 51
    // gives 5 while 52 and 63 give 0. Level 0 makes even error 0 critical.
    struct Case {
        long level, error, severity;
    } cases[] = {{52, 51, 5}, {52, 52, 0}, {52, 63, 0}, {52, 0, 5}, {0, 0, 0}, {0, 40, 0}, {60, 57, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " error " << c.error);
        CTavra_DetectorState state;
        state.SetCritErrorLevel(c.level);
        // The arguments are the instrument state, the error index and the warning index, with -1
        // for no error or no warning.
        state.SetDeviceStatus(6, c.error, -1);
        EXPECT_EQ(state.GetErrorSeverity(c.error), c.severity);
        long severity = -1, code = -1;
        ASSERT_TRUE(state.GetError(&severity, &code));
        EXPECT_EQ(severity, c.severity);
        EXPECT_EQ(code, c.error);
    }
}

TEST(TavraDetectorState, GetErrorWithoutPointersAndWithoutError) {
    CTavra_DetectorState state;
    state.SetDeviceStatus(6, 3, -1);
    EXPECT_TRUE(state.GetError(nullptr, nullptr));

    // No instrument error: the base answer (an error unless state 1).
    state.SetDeviceStatus(6, -1, 7);
    // This is the state of the base class, kept apart from the instrument state 6 set above.
    // Warning 7 alone does not make GetError report an error.
    state.SetState(1);
    long severity = -1, code = -1;
    EXPECT_FALSE(state.GetError(&severity, &code));
    // When there is no error, the caller's severity stays as it was.
    EXPECT_EQ(severity, -1);
    state.SetState(0);
    EXPECT_TRUE(state.GetError(&severity, &code));
    EXPECT_EQ(code, 1008);
}

TEST(TavraDetectorState, ReadyNeedsTheInstrumentReadyAndTheMethodSent) {
    CTavra_DetectorState detector;
    CTavra_MathDetectorState math;
    CTavra_PDADetectorState pda;
    for (CState* state : {static_cast<CState*>(&detector), static_cast<CState*>(&math),
                          static_cast<CState*>(&pda)}) {
        // Ready alone is not enough, and a sent method does not help once ready is taken back, so
        // both flags are needed at the same time.
        state->SetReady(true);
        state->SetMethodSent(false);
        EXPECT_FALSE(state->IsReady());
        state->SetMethodSent(true);
        EXPECT_TRUE(state->IsReady());
        state->SetReady(false);
        EXPECT_FALSE(state->IsReady());
    }
}

TEST(TavraDetectorState, StateTextNamesErrorThenWarningThenLampsOff) {
    CTavra_DetectorState state;
    state.SetState(1);
    CString text;

    // A new state has seen no poll: the instrument counts as lamps off.
    state.GetStateText(text);
    EXPECT_TRUE(EndsWith(text, L" (Lamp is OFF)")) << text.GetString();

    state.SetDeviceStatus(6, -1, -1);
    CString plain;
    state.GetStateText(plain);
    // Without a remark there must be no bracket at all, so an empty pair would fail here too.
    EXPECT_EQ(plain.Find(L'('), -1) << plain.GetString();

    // A short text appears uncut, so the whole of it can be compared.
    const int shortCode = FindErrorCode(false);
    ASSERT_GE(shortCode, 0);
    state.SetDeviceStatus(6, shortCode, 7);
    state.GetStateText(text);
    EXPECT_TRUE(EndsWith(text, L" (" + GetErrorText(shortCode) + L")")) << text.GetString();
    // Warning 7 is set together with the error, yet only the error may be shown.
    EXPECT_EQ(text.Find(Shown(GetWarningText(7))), -1);

    state.SetDeviceStatus(2, -1, 7);
    state.GetStateText(text);
    EXPECT_TRUE(EndsWith(text, L" (" + Shown(GetWarningText(7)) + L")")) << text.GetString();
}

TEST(TavraDetectorState, LongTextsAreCutToFiftyCharacters) {
    const int longCode = FindErrorCode(true);
    ASSERT_GE(longCode, 0) << "no error text is longer than the cut";
    CTavra_DetectorState state;
    state.SetDeviceStatus(6, longCode, -1);
    CString text;
    state.GetStateText(text);
    // The cut keeps 47 characters and adds three dots, so a text of 51 characters loses its last
    // four and is shown with 50.
    const CString cut = GetErrorText(longCode).Left(47) + L"...";
    EXPECT_EQ(cut.GetLength(), 50);
    EXPECT_TRUE(EndsWith(text, L" (" + cut + L")")) << text.GetString();

    // A text of exactly the limit stays whole.
    int exact = -1;
    for (int code = 0; code < 64 && exact < 0; ++code)
        if (GetErrorText(code).GetLength() == CTavra_DetectorState::kMaxRemarkLength) exact = code;
    // This part runs only if some error text has exactly the limit's length.
    if (exact >= 0) {
        state.SetDeviceStatus(6, exact, -1);
        state.GetStateText(text);
        EXPECT_TRUE(EndsWith(text, L" (" + GetErrorText(exact) + L")")) << text.GetString();
    }
}

TEST(TavraDetectorState, CopyTakesTheInstrumentFieldsAndTheDetectorParts) {
    CTavra_DetectorState source;
    // The values differ from each other and from -1, so a field left out or swapped by the copy
    // shows up.
    source.SetDeviceStatus(5, 40, 3);
    source.SetCritErrorLevel(30);
    source.SetDetectorFlag(true);
    source.SetState(1);
    CTavra_DetectorState copy;
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetDeviceState(), 5);
    EXPECT_EQ(copy.GetErrorIndex(), 40);
    EXPECT_EQ(copy.GetWarningIndex(), 3);
    EXPECT_EQ(copy.GetCritErrorLevel(), 30);
    EXPECT_TRUE(copy.IsDetectorFlag());

    // Another kind of state hands over only what both kinds have.
    CTavra_MathDetectorState math;
    // Index 9 must not replace the copied 40, while the cleared flag must replace the set one.
    math.SetErrorIndex(9);
    math.SetDetectorFlag(false);
    copy.CopyFrom(math);
    EXPECT_EQ(copy.GetErrorIndex(), 40);
    EXPECT_FALSE(copy.IsDetectorFlag());
}

TEST(TavraMirrorStates, ErrorIndexGivesSeverityFiveElseTheBaseAnswer) {
    CTavra_MathDetectorState math;
    CTavra_PDADetectorState pda;
    for (CTavraErrorIndexState* state : {static_cast<CTavraErrorIndexState*>(&math),
                                         static_cast<CTavraErrorIndexState*>(&pda)}) {
        // With state 0 the base class reports an error as well (severity 12, code 1008), so
        // getting 5 and 17 proves that the index takes precedence. Setting the index back to -1
        // lets the base answer through again.
        state->SetState(0);
        state->SetErrorIndex(17);
        long severity = -1, code = -1;
        ASSERT_TRUE(state->GetError(&severity, &code));
        EXPECT_EQ(severity, 5);
        EXPECT_EQ(code, 17);
        EXPECT_TRUE(state->GetError(nullptr, nullptr));

        state->SetErrorIndex(-1);
        severity = code = -1;
        ASSERT_TRUE(state->GetError(&severity, &code));
        EXPECT_EQ(severity, 12);
        EXPECT_EQ(code, 1008);
        state->SetState(1);
        EXPECT_FALSE(state->GetError(&severity, &code));
    }
}

TEST(TavraMirrorStates, CopyTakesTheErrorIndexFromTheSameKindOnly) {
    CTavra_PDADetectorState source;
    source.SetErrorIndex(17);
    source.SetDetectorFlag(true);
    CTavra_PDADetectorState samekind;
    samekind.CopyFrom(source);
    EXPECT_EQ(samekind.GetErrorIndex(), 17);
    EXPECT_TRUE(samekind.IsDetectorFlag());

    CTavra_MathDetectorState otherkind;
    // Both kinds derive from CTavraErrorIndexState, but that shared base is not enough for the
    // index to be copied: it stays at -1, and only the detector flag is taken over.
    otherkind.CopyFrom(source);
    EXPECT_EQ(otherkind.GetErrorIndex(), -1);
    EXPECT_TRUE(otherkind.IsDetectorFlag());
}

}  // namespace
