// The fraction method's check: one case per rule with its exact message,
// all checks running together, limits reached exactly, no-rack methods, the
// flow in the user's unit and the firmware gate of the input modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataClass.h"
#include "Pemra_FRCMethodCheck.h"
#include "Units.h"

namespace {

// Splits the checker's text into one entry per message. Newlines separate messages and do not end
// them, so a stray one at the end would give an extra empty entry and fail the comparison.
std::vector<std::wstring> Messages(const CString& text) {
    std::vector<std::wstring> lines;
    std::wstring all = text.GetString(), line;
    // An empty text means no messages. Without this line it would come back as one empty message.
    if (all.empty()) return lines;
    for (wchar_t c : all) {
        if (c == L'\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

// A row that passes by itself: the window runs from minute 1 to 2, and 4 ml fits into an 8 ml
// tube. Condition and index are left to the caller, because together they decide whether a signal
// is needed.
FCTableRow CheckRow(int condition, int index) {
    FCTableRow row;
    row.Name = L"F";
    row.StartTime = 1.0;
    row.StopTime = 2.0;
    row.FracVolume = 4.0;
    row.Condition = condition;
    row.Index = index;
    return row;
}

// Passes every check: two RK8 racks, all tubes, 1 ml/min, one signal.
CPemra_FRCMethod GoodMethod() {
    CPemra_FRCMethod m;
    // Replaces the default of 100 ml/min by a small flow well inside the limits of 0.1 and 300.
    m.m_dFlowRate = 1.0;
    m.m_dDeadVolume = 0.5;
    m.m_ExtSignalDataArr = {L"UV"};
    // Condition 1 works without a signal, condition 4 needs one. Index 0 is the one name in the
    // list.
    m.m_FCTable = {CheckRow(1, 0), CheckRow(4, 0)};
    return m;
}

// The result is 1 when the method passes and 0 when at least one message was written.
struct CheckOutcome {
    long result;
    std::vector<std::wstring> messages;
};

// The context holds the firmware version, the user's units and whether a gradient table exists.
// Null units give messages in ml/min.
CheckOutcome Check(const CPemra_FRCMethod& m, PemraMethodCheckContext context = {107, nullptr, false}) {
    CString errors;
    CheckOutcome out;
    out.result = CheckPemraFRCMethod(m, context, errors);
    out.messages = Messages(errors);
    return out;
}

// Each case breaks a passing method in one place and expects exactly that message. Some need a
// second change to stay alone: with rack A of type 3 there are 24 + 48 = 72 tubes, so the last
// tube is lowered from 96 to 72. The limit of 8 ml in that case comes from rack B, the smaller of
// 40 and 8 ml.
TEST(PemraMethodCheck, OneMessagePerRule) {
    struct Case {
        const char* name;
        // Has no captures, so each lambda in the table converts to this plain function pointer.
        void (*change)(CPemra_FRCMethod&);
        const wchar_t* message;
    } cases[] = {
        {"no rack",
         [](CPemra_FRCMethod& m) { m.m_nRackAIndex = m.m_nRackBIndex = 0; m.m_FCTable.clear(); },
         L"No rack is selected. One rack should be selected at least."},
        {"start tube", [](CPemra_FRCMethod& m) { m.m_nStartTube = 0; },
         L"Start tube is 0 but should be between 1 and 96."},
        {"last tube", [](CPemra_FRCMethod& m) { m.m_nLastTube = 97; },
         L"Last tube is 97 but should be between 1 and 96."},
        {"tube order", [](CPemra_FRCMethod& m) { m.m_nStartTube = 10; m.m_nLastTube = 9; },
         L"Last tube is 9 and it is less than start tube 10."},
        {"no gradient", [](CPemra_FRCMethod& m) { m.m_nExtFlowIdx = 1; },
         L"Flow by is \"LC Gradient Total Flow\", but LC gradient table is not available."},
        {"flow", [](CPemra_FRCMethod& m) { m.m_dFlowRate = 300.5; },
         L"Flow rate is 300.5 ml/min but should be between 0.1 and 300 ml/min."},
        {"dead volume", [](CPemra_FRCMethod& m) { m.m_dDeadVolume = -0.25; },
         L"Dead volume is -0.25 ml but should be between 0 and 1000 ml."},
        {"start time", [](CPemra_FRCMethod& m) { m.m_FCTable[1].StartTime = -0.5; },
         L"Start time at fraction row (2) is -0.5 min. but should be positive."},
        {"stop time", [](CPemra_FRCMethod& m) { m.m_FCTable[0].StopTime = 0.75; },
         L"Stop time at fraction row (1) is 0.75 min. but should be above start time 1 min."},
        {"fraction volume",
         [](CPemra_FRCMethod& m) { m.m_nRackAIndex = 3; m.m_nLastTube = 72; m.m_FCTable[0].FracVolume = 8.5; },
         L"Fraction volume at fraction row (1) is 8.5 ml but should be between 0.1 and 8 ml."},
        {"signal index", [](CPemra_FRCMethod& m) { m.m_FCTable[1].Index = 1; },
         L"Signal index at fraction row (2) is invalid (1) with respect to selected condition."},
        {"filter", [](CPemra_FRCMethod& m) { m.m_FCTable[0].Filter = 256; },
         L"Filter at fraction row (1) is 256 but should be between 1 and 255."},
        {"input 1 mode", [](CPemra_FRCMethod& m) { m.m_nDIn1Cfg = 3; },
         L"Digital Input 1 Mode is \"Start/stop by level\", but this option is not available for current firmware."},
        {"input 2 mode", [](CPemra_FRCMethod& m) { m.m_nDIn2Cfg = 5; },
         L"Digital Input 2 Mode is \"Start/restart by pulse\", but this option is not available for current "
         L"firmware."},
    };
    // Firmware 106 is the newest one here that refuses the higher input modes, so the two mode
    // cases fail while the good method, with both modes at 0, still passes.
    const CheckOutcome good = Check(GoodMethod(), {106, nullptr, false});
    EXPECT_EQ(good.result, 1);
    EXPECT_TRUE(good.messages.empty());
    for (const auto& c : cases) {
        CPemra_FRCMethod m = GoodMethod();
        c.change(m);
        const CheckOutcome out = Check(m, {106, nullptr, false});
        EXPECT_EQ(out.result, 0) << c.name;
        // Compares the complete list, so a change that sets off a second rule fails here as well.
        EXPECT_EQ(out.messages, std::vector<std::wstring>{c.message}) << c.name;
    }
}

TEST(PemraMethodCheck, EveryCheckRunsAndLimitsReachedExactlyPass) {
    CPemra_FRCMethod m = GoodMethod();
    // Breaks two rules at once: 97 is above the 96 tubes, and the last tube, 96, now lies before
    // the start tube.
    m.m_nStartTube = 97;
    m.m_dDeadVolume = 1001.0;
    m.m_FCTable[0].Filter = 0;
    m.m_FCTable[1].StartTime = -1.0;
    const CheckOutcome out = Check(m);
    EXPECT_EQ(out.result, 0);
    // The method's own fields are checked before the table, and the rows from first to last. The
    // check does not stop at the first error, so the user sees all of them together.
    ASSERT_EQ(out.messages.size(), 5u);  // start tube, order, dead volume, row 1 filter, row 2 start
    EXPECT_EQ(out.messages[0], L"Start tube is 97 but should be between 1 and 96.");
    EXPECT_EQ(out.messages[1], L"Last tube is 96 and it is less than start tube 97.");
    EXPECT_EQ(out.messages[4], L"Start time at fraction row (2) is -1 min. but should be positive.");

    CPemra_FRCMethod limits = GoodMethod();
    // Limits are compared with a small tolerance: 1e-7 beyond one still passes, while 2e-6 below
    // the lower limit fails at the end of this test. This keeps rounding in unit conversions from
    // refusing a limit typed exactly.
    limits.m_dFlowRate = 300.0 + 1e-7;
    limits.m_dDeadVolume = 1000.0;
    limits.m_FCTable[0].FracVolume = 8.0;
    limits.m_FCTable[0].StopTime = limits.m_FCTable[0].StartTime;  // an empty window passes
    limits.m_FCTable[1].FracVolume = 0.1 - 1e-7;
    limits.m_FCTable[1].Filter = 255;
    // A range of a single tube is allowed, here the last one there is.
    limits.m_nStartTube = limits.m_nLastTube = 96;
    EXPECT_EQ(Check(limits).result, 1);
    limits.m_dFlowRate = 0.1;
    EXPECT_EQ(Check(limits).result, 1);
    limits.m_dFlowRate = 0.1 - 2e-6;
    EXPECT_EQ(Check(limits).result, 0);
}

// With no rack there is no tube count and no tube volume, so the tube range and the fraction
// volume are not checked. The order of the two tubes needs no rack and is still reported.
TEST(PemraMethodCheck, WithoutRacksOnlyTheRackAndOrderMessages) {
    CPemra_FRCMethod m = GoodMethod();
    m.m_nRackAIndex = 0;
    m.m_nRackBIndex = 0;
    m.m_nStartTube = 500;
    m.m_nLastTube = 400;
    m.m_FCTable[0].FracVolume = 1000.0;  // no tube to compare with
    const CheckOutcome out = Check(m);
    EXPECT_EQ(out.messages, (std::vector<std::wstring>{L"No rack is selected. One rack should be selected at least.",
                                                       L"Last tube is 400 and it is less than start tube 500."}));
    // One rack is enough; its tubes are all there are.
    m.m_nRackBIndex = 2;
    m.m_nStartTube = 1;
    // Rack type 2 has 36 tubes, so 37 is the first number that is too high.
    m.m_nLastTube = 37;
    // Above the 8 ml of rack type 1, which is no longer fitted, and accepted because the limit
    // follows the racks in use.
    m.m_FCTable[0].FracVolume = 21.0;
    EXPECT_EQ(Check(m).messages, std::vector<std::wstring>{L"Last tube is 37 but should be between 1 and 36."});
}

// Conditions 0 and 1 ignore the index, even -4 or 9. Conditions 2 and 7 need a signal, and with an
// empty name list not even index 0 is valid.
TEST(PemraMethodCheck, ConditionsWithoutSignalNeedNoIndex) {
    CPemra_FRCMethod m = GoodMethod();
    m.m_ExtSignalDataArr.clear();
    m.m_FCTable = {CheckRow(0, -4), CheckRow(1, 9), CheckRow(2, 0), CheckRow(7, -1)};
    const CheckOutcome out = Check(m);
    EXPECT_EQ(out.messages,
              (std::vector<std::wstring>{
                  L"Signal index at fraction row (3) is invalid (0) with respect to selected condition.",
                  L"Signal index at fraction row (4) is invalid (-1) with respect to selected condition."}));
}

TEST(PemraMethodCheck, FlowInTheUsersUnitAndTheGradientChoice) {
    CUserUnits units;
    // The method keeps its flow in ml/min; the unit changes the message alone. The flow of 0.05
    // becomes 50, and the limits 0.1 and 300 become 100 and 300000.
    units.m_nUnits[CUserUnits::FLOW] = CFlow::fu_ulmin;
    CPemra_FRCMethod m = GoodMethod();
    m.m_dFlowRate = 0.05;
    EXPECT_EQ(Check(m, {107, &units, false}).messages,
              std::vector<std::wstring>{
                  L"Flow rate is 50 \u00b5l/min but should be between 100 and 300000 \u00b5l/min."});

    // With a gradient to follow, the flow by the gradient passes.
    CPemra_FRCMethod byGradient = GoodMethod();
    byGradient.m_nExtFlowIdx = 1;
    // The same choice without a gradient is refused in the table of rules above.
    EXPECT_EQ(Check(byGradient, {107, nullptr, true}).result, 1);
}

// Modes up to 2 pass with firmware 106, and modes from 3 on need at least 107. The cases sit on
// both sides of that border and further away from it.
TEST(PemraMethodCheck, InputModesByFirmware) {
    struct Case {
        long firmware;
        int mode;
        bool passes;
    } cases[] = {{106, 2, true}, {106, 3, false}, {107, 3, true}, {115, 5, true}, {100, 4, false}};
    for (const auto& c : cases) {
        CPemra_FRCMethod m = GoodMethod();
        m.m_nDIn1Cfg = c.mode;
        EXPECT_EQ(Check(m, {c.firmware, nullptr, false}).result == 1, c.passes) << c.firmware << " " << c.mode;
    }
}

}  // namespace
