// The Ulvo detector state: the highest error and warning worked out from
// the record's masks, the severity on each side of the critical level, the
// error the station reads, the state line's remark, copies between states,
// and the error log's rows.
#include <gtest/gtest.h>

#include <string>

#include "DeviceLogReport.h"
#include "UlvoErrorLog.h"
#include "Ulvo_DetectorState.h"

namespace {

std::wstring stateText(const CString& text) { return text.GetString(); }

// Fields other than these three keep the defaults of CUlvoStatus.
CUlvoStatus statusWith(int state, CBitMask64 errors, CBitMask64 warnings) {
    CUlvoStatus status;
    status.m_nState = state;
    status.m_Errors = errors;
    status.m_Warnings = warnings;
    return status;
}

// The first mask argument holds bits 0 to 31, the second bits 32 to 63: 0x1008 is errors 3 and 12,
// and 1u << 20 in the second is error 52. The highest error alone decides the severity, 0 from the
// critical level upwards and 5 below it, so 63 together with 1 gives 0.
TEST(UlvoDetectorState, HighestNumbersAndSeverityFromMasks) {
    const struct {
        const char* name;
        CBitMask64 errors, warnings;
        long level;
        long highestError, highestWarning, severity;
    } cases[] = {
        {"nothing active", CBitMask64(0, 0), CBitMask64(0, 0), 52, -1, -1, -1},
        {"errors 3 and 12", CBitMask64(0x1008, 0), CBitMask64(0, 0), 52, 12, -1, 5},
        {"error 0 alone", CBitMask64(0x1, 0), CBitMask64(0, 0), 52, 0, -1, 5},
        {"error 52 at the level", CBitMask64(0, 1u << 20), CBitMask64(0, 0), 52, 52, -1, 0},
        {"error 51 below it", CBitMask64(0, 1u << 19), CBitMask64(0, 0), 52, 51, -1, 5},
        {"error 63 and 1", CBitMask64(0x2, 0x80000000), CBitMask64(0, 0), 52, 63, -1, 0},
        {"error 40 at level 32", CBitMask64(0, 1u << 8), CBitMask64(0, 0), 32, 40, -1, 0},
        {"error 31 at level 32", CBitMask64(0x80000000, 0), CBitMask64(0, 0), 32, 31, -1, 5},
        {"warnings only", CBitMask64(0, 0), CBitMask64(0x40001, 0), 52, -1, 18, -1},
        {"both", CBitMask64(0x4, 0), CBitMask64(0, 0x1), 52, 2, 32, 5},
    };
    for (const auto& c : cases) {
        CUlvo_DetectorState state;
        state.SetCritErrorLevel(c.level);
        state.SetStatus(statusWith(8, c.errors, c.warnings));
        EXPECT_EQ(state.GetHighestError(), c.highestError) << c.name;
        EXPECT_EQ(state.GetHighestWarning(), c.highestWarning) << c.name;
        // No row expects -7, so an output that GetError leaves untouched fails the comparisons for
        // an active error.
        long severity = -7, code = -7;
        const bool answered = state.GetError(&severity, &code);
        // The severity column counts only in rows with an error; warnings alone do not make one.
        if (c.highestError >= 0) {
            EXPECT_TRUE(answered) << c.name;
            EXPECT_EQ(code, c.highestError) << c.name;
            EXPECT_EQ(severity, c.severity) << c.name;
            // Both outputs are optional while an error is active.
            EXPECT_TRUE(state.GetError(nullptr, nullptr)) << c.name;
        } else {
            // The base's answer: never an instrument error number.
            EXPECT_NE(code, c.highestError) << c.name;
        }
    }
}

// The highest numbers follow the latest record and do not accumulate: error 12 and warning 0 both
// return to -1 once the masks are empty.
TEST(UlvoDetectorState, AClearedMaskClearsTheHighestNumbers) {
    CUlvo_DetectorState state;
    state.SetStatus(statusWith(8, CBitMask64(0x1000, 0), CBitMask64(0x1, 0)));
    ASSERT_EQ(state.GetHighestError(), 12);
    state.SetStatus(statusWith(8, CBitMask64(), CBitMask64()));
    EXPECT_EQ(state.GetHighestError(), -1);
    EXPECT_EQ(state.GetHighestWarning(), -1);
}

// With no level set, 51 gives 5 and 52 gives 0, so the default level is 52 and the level itself
// already counts as critical. The number -1, no error, lies below it and gives 5.
TEST(UlvoDetectorState, SeverityAroundTheDefaultLevel) {
    CUlvo_DetectorState state;
    EXPECT_EQ(state.GetSeverity(12), 5);
    EXPECT_EQ(state.GetSeverity(51), 5);
    EXPECT_EQ(state.GetSeverity(52), 0);
    EXPECT_EQ(state.GetSeverity(-1), 5);
    state.SetCritErrorLevel(32);
    EXPECT_EQ(state.GetSeverity(40), 0);
    EXPECT_EQ(state.GetSeverity(12), 5);
}

TEST(UlvoDetectorState, ErrorAndWarningListsRising) {
    CUlvo_DetectorState state;
    state.SetStatus(statusWith(8, CBitMask64(0x1008, 0x1), CBitMask64(0, 0x80000000)));
    // The 99 put in beforehand must vanish, which shows that the list is replaced and not appended
    // to. The returned value is the number of codes: bits 3 and 12 of the low half and bit 0 of
    // the high half make three, the last being 32.
    CCodeIndexList errors{99}, warnings;
    EXPECT_EQ(state.GetErrorList(errors), 3);
    EXPECT_EQ(errors, (CCodeIndexList{3, 12, 32}));
    EXPECT_EQ(state.GetWarningList(warnings), 1);
    EXPECT_EQ(warnings, (CCodeIndexList{63}));
}

TEST(UlvoDetectorState, StateTextRemark) {
    // An error's text wins over a warning's, and either wins over the lamp remark. The cut rows
    // keep 47 characters and add three dots, 50 in all, while shorter texts stay whole. Without
    // errors or warnings, states 1 and 2 give the lamp remark and states 3 and 8 give none.
    const struct {
        const char* name;
        int state;
        CBitMask64 errors, warnings;
        const wchar_t* remark;  // null: nothing appended
    } cases[] = {
        {"error 11, cut", 8, CBitMask64(1u << 11, 0), CBitMask64(),
         L" (Code for D/A converter is out of range (wrong c...)"},
        {"warning 0, cut", 8, CBitMask64(), CBitMask64(1, 0),
         L" (Optical calibration is wrong, device working in...)"},
        {"error 14, whole", 8, CBitMask64(1u << 14, 0), CBitMask64(1, 0), L" (Autozero was aborted!)"},
        {"error before warning", 2, CBitMask64(1u << 12, 0), CBitMask64(1, 0), L" (Set wavelength out of range!)"},
        {"lamps off", 2, CBitMask64(), CBitMask64(), L" (Lamp is OFF)"},
        {"starting up", 1, CBitMask64(), CBitMask64(), L" (Lamp is OFF)"},
        {"ready", 8, CBitMask64(), CBitMask64(), nullptr},
        {"lamps updating", 3, CBitMask64(), CBitMask64(), nullptr},
    };
    for (const auto& c : cases) {
        // The qualified call bypasses the Ulvo override and yields the base class's line alone, so
        // the test checks what is appended without spelling out the base's wording.
        CUlvo_DetectorState plain;
        CString base;
        plain.CState::GetStateText(base);
        CUlvo_DetectorState state;
        state.SetStatus(statusWith(c.state, c.errors, c.warnings));
        CString text;
        state.GetStateText(text);
        const std::wstring expected = stateText(base) + (c.remark ? c.remark : L"");
        EXPECT_EQ(stateText(text), expected) << c.name;
    }
    // A state that never read a record shows the idle instrument's remark.
    CUlvo_DetectorState fresh;
    CString text;
    fresh.GetStateText(text);
    EXPECT_NE(stateText(text).find(L" (Lamp is OFF)"), std::wstring::npos);
    // The wavelength before any record is the default 254.0.
    EXPECT_EQ(fresh.GetWavelength(), 254.0);
}

TEST(UlvoDetectorState, ReadyNeedsTheReadyBitAndTheSentMethod) {
    // All four combinations are tried; one flag alone is not enough.
    const struct {
        bool ready, sent, expected;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        CUlvo_DetectorState state;
        state.SetReady(c.ready);
        state.SetMethodSent(c.sent);
        EXPECT_EQ(state.IsReady(), c.expected) << c.ready << c.sent;
    }
}

TEST(UlvoDetectorState, CopyKeepsTheLampsAndFollowsTheMasks) {
    CUlvoStatus source = statusWith(8, CBitMask64(1u << 5, 0), CBitMask64(1u << 2, 0));
    source.m_nD2Lamp = 1;
    source.m_nWLamp = 1;
    source.m_dWavelength = 300.0;
    source.m_nDigIn = 2;
    source.m_nDigOut = 1;
    source.m_dAnalogIn = 4.0;
    CUlvo_DetectorState from;
    from.SetStatus(source);
    from.SetDetectorFlag(true);

    // The target's lamps, 3 and 4, differ from the source's 1 and 1, so a copy that took them over
    // would show.
    CUlvoStatus mine;
    mine.m_nD2Lamp = 3;
    mine.m_nWLamp = 4;
    CUlvo_DetectorState to;
    to.SetStatus(mine);
    to.CopyFrom(from);

    CUlvoStatus copied;
    to.GetStatus(copied);
    EXPECT_EQ(copied.m_nD2Lamp, 3);
    EXPECT_EQ(copied.m_nWLamp, 4);
    EXPECT_EQ(to.GetDeviceState(), 8);
    EXPECT_EQ(to.GetWavelength(), 300.0);
    EXPECT_EQ(to.GetDigIn(), 2);
    EXPECT_EQ(to.GetDigOut(), 1);
    EXPECT_EQ(to.GetAnalogIn(), 4.0);
    // The target had no errors or warnings of its own, so 5 and 2 must come from the copied masks,
    // 1u << 5 and 1u << 2.
    EXPECT_EQ(to.GetHighestError(), 5);
    EXPECT_EQ(to.GetHighestWarning(), 2);
    EXPECT_TRUE(to.IsDetectorFlag());

    // SetStatus itself takes the lamps too.
    to.SetStatus(source);
    to.GetStatus(copied);
    EXPECT_EQ(copied.m_nD2Lamp, 1);
    EXPECT_EQ(copied.m_nWLamp, 1);
}

// The time goes in as seconds and is printed in hours: 5400 / 3600 = 1.500. An empty mask prints
// as three dashes. Set bits run from high to low, so 0x9 with 0x1 in the upper half reads 32,3,0,
// the reverse of the state's own lists. Braces and backslashes in the description gain a
// backslash, since RTF would otherwise take them as markup.
TEST(UlvoErrorLog, RowOfAnEntry) {
    const struct {
        const char* name;
        ErrorLogEntry entry;
        const wchar_t* row;
    } cases[] = {
        {"ready after autozero",
         MakeUlvoErrorLogEntry(5, 8, 7, 5400, CBitMask64(1u << 2, 0), CBitMask64(), L"f:00000000, ERR02:RS232"),
         L"5\\tab Ready\\tab Autozero...\\tab 1.500\\tab 2\\tab ---\\tab f:00000000, ERR02:RS232\\par\n"},
        {"several bits, highest first, literal braces",
         MakeUlvoErrorLogEntry(0, 2, 99, 0, CBitMask64(0x9, 0x1), CBitMask64(0, 0x80000000), L"{x}\\"),
         L"0\\tab Idle\\tab Service\\tab 0.000\\tab 32,3,0\\tab 63\\tab \\{x\\}\\\\\\par\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stateText(c.entry.ToRtf(&UlvoLogStateText, kUlvoErrorLogForm)), c.row) << c.name;
}

TEST(UlvoErrorLog, TheReportsTableHasNoCalendarColumn) {
    DeviceLogReport report(L"Corvel-QX7", L"SN1", L"1.17 (2016/1/1)", L"TCP_IP", L"KvoVakuUlvo v3.5.0.0",
                           &UlvoLogStateText, kUlvoErrorLogForm);
    report.m_ErrorLog.push_back(MakeUlvoErrorLogEntry(1, 8, 2, 7200, CBitMask64(), CBitMask64(1, 0), L"f:00000001"));
    const std::wstring rtf = stateText(report.ToRtf(nullptr));
    // Six tab stops separate the seven columns; a column added to the form needs its stop here as
    // well as its heading below.
    EXPECT_NE(rtf.find(L"\\pard\\tx800\\tx2500\\tx4200\\tx5400\\tx6600\\tx7800\n"), std::wstring::npos);
    EXPECT_NE(rtf.find(L"{\\ul\\b ID\\tab State\\tab Prev. state\\tab Time [h]\\tab Errors\\tab Warnings\\tab "
                       L"Description}\\par"),
              std::wstring::npos);
    EXPECT_EQ(rtf.find(L"Date and Time"), std::wstring::npos);
    // 7200 seconds print as 2.000 hours. Warning bit 0 prints as 0, which is distinct from the
    // dashes of the empty error mask beside it.
    EXPECT_NE(rtf.find(L"1\\tab Ready\\tab Idle\\tab 2.000\\tab ---\\tab 0\\tab f:00000001\\par\n"),
              std::wstring::npos);
}

}  // namespace
