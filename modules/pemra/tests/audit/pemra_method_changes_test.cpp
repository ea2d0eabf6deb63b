// The audit of an edited fraction method: which field gives which sentence,
// in which order, the tolerance of the real fields, the row-count rule, the
// beeper bits, the signal names of each side and values outside their lists.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "PemraMethodChanges.h"
#include "Pemra_FRCMethod.h"
#include "Units.h"
#include "pemra_audit_ids.h"

namespace {

using PemraAuditEdit = std::function<void(CPemra_FRCMethod&)>;
using PemraAuditList = std::vector<std::pair<UINT, std::wstring>>;

// Defaults with two signal names and one level row, so that every row field
// has a value to change from.
CPemra_FRCMethod PemraAuditBase() {
    // Fields not set here keep the defaults of CPemra_FRCMethod, and the expected sentences quote
    // them as old values, such as flow rate 100 and last tube 96. A changed default therefore
    // fails the text comparisons below.
    CPemra_FRCMethod m;
    // The row's Index is left at its default, which the expected texts show as the first name, so
    // setting it to 1 moves from UV 254 to RI.
    m.m_ExtSignalDataArr = {CString(L"UV 254"), CString(L"RI")};
    FCTableRow row;
    // The capital matters: the row name case changes only this letter to lower case and still
    // expects a message, so names must be compared with case.
    row.Name = L"Peak";
    row.StartTime = 2;
    row.StopTime = 3;
    row.FracVolume = 5;
    row.Condition = 2;
    row.StartLevel = 10;
    row.StopLevel = 5;
    row.Filter = 3;
    // Exactly one row goes in. PemraRow relies on it being there, and edits that keep the count at
    // one let the audit compare row fields.
    m.m_FCTable.push_back(row);
    return m;
}

// Runs the audit on two methods built from the same base. The before edit reaches both sides, the
// after edit only the new one, so only what after changes can be reported. The messages come back
// in the order the audit gave them.
PemraAuditList PemraAudit(const PemraAuditEdit& after, long flowUnit = CFlow::fu_mlmin,
                          const PemraAuditEdit& before = {}) {
    CPemra_FRCMethod from = PemraAuditBase();
    if (before) before(from);
    // The copy must follow the before edit. Taken earlier, it would lack that edit, and the
    // prepared starting value would itself count as a change.
    CPemra_FRCMethod to = from;
    // Calling an empty std::function throws, so the check is what lets a test pass {} to compare
    // two equal methods.
    if (after) after(to);
    PemraAuditList seen;
    RecordPemraMethodChanges(from, to, flowUnit,
                             [&](UINT id, const CString& t) { seen.emplace_back(id, t.GetString()); });
    return seen;
}

// Each change assigns a fixed value instead of adding to the old one, and touches a field no other
// case sets. That lets the same entries run alone or one after another on a single method.
struct PemraAuditCase {
    const char* name;
    PemraAuditEdit change;
    UINT id;
    std::wstring text;
};

// Row 0 here is row (1) in the messages. The reference points into the vector, so it must not be
// kept across a push_back.
FCTableRow& PemraRow(CPemra_FRCMethod& m) { return m.m_FCTable[0]; }

// Every field changed alone gives exactly its one message; the table lists
// them in the audit's order, and changing all of them at once must give them
// in that same order.
const std::vector<PemraAuditCase>& PemraSingleFieldCases() {
    using M = CPemra_FRCMethod;
    // A new field belongs at the position where the audit reports it, because the order is tested
    // too. Both racks share one id, as do both digital inputs, so only the text tells them apart.
    // For the beep bit, 0x0B has bit 2 clear; getting just one message means the default mask has
    // all four low bits set.
    static const std::vector<PemraAuditCase> cases = {
        {"flow by", [](M& m) { m.m_nExtFlowIdx = 1; }, IDS_PEMRA_CHG_FLOW_BY,
         L"Flow-by selections was changed from Const Flow Rate to LC Gradient Total Flow."},
        {"flow rate", [](M& m) { m.m_dFlowRate = 2.5; }, IDS_PEMRA_CHG_FLOW_RATE,
         L"Flow rate was changed from 100 to 2.5 ml/min."},
        {"dead volume", [](M& m) { m.m_dDeadVolume = 0.35; }, IDS_PEMRA_CHG_DEAD_VOLUME,
         L"Dead volume was changed from 0 to 0.35 ml."},
        {"row name", [](M& m) { PemraRow(m).Name = L"peak"; }, IDS_PEMRA_CHG_ROW_NAME,
         L"Name at row (1) was changed from Peak to peak."},
        {"row start", [](M& m) { PemraRow(m).StartTime = 2.25; }, IDS_PEMRA_CHG_ROW_START,
         L"Start time at row (1) was changed from 2 to 2.25 min."},
        {"row stop", [](M& m) { PemraRow(m).StopTime = 13; }, IDS_PEMRA_CHG_ROW_STOP,
         L"Stop time at row (1) was changed from 3 to 13 min."},
        {"row volume", [](M& m) { PemraRow(m).FracVolume = 7.5; }, IDS_PEMRA_CHG_ROW_VOLUME,
         L"Frac. volume at row (1) was changed from 5 to 7.5 ml."},
        {"row condition", [](M& m) { PemraRow(m).Condition = 3; }, IDS_PEMRA_CHG_ROW_CONDITION,
         L"Condition at row (1) was changed from Level to Slope."},
        {"row signal", [](M& m) { PemraRow(m).Index = 1; }, IDS_PEMRA_CHG_ROW_SIGNAL,
         L"Signal at row (1) was changed from UV 254 to RI."},
        {"row start level", [](M& m) { PemraRow(m).StartLevel = -1.5; }, IDS_PEMRA_CHG_ROW_START_LEVEL,
         L"Start level at row (1) was changed from 10 to -1.5."},
        {"row stop level", [](M& m) { PemraRow(m).StopLevel = 6; }, IDS_PEMRA_CHG_ROW_STOP_LEVEL,
         L"Stop level at row (1) was changed from 5 to 6."},
        {"row start slope", [](M& m) { PemraRow(m).StartSlope = 0.5; }, IDS_PEMRA_CHG_ROW_START_SLOPE,
         L"Start slope at row (1) was changed from 0 to 0.5."},
        {"row stop slope", [](M& m) { PemraRow(m).StopSlope = -0.5; }, IDS_PEMRA_CHG_ROW_STOP_SLOPE,
         L"Stop slope at row (1) was changed from 0 to -0.5."},
        {"row filter", [](M& m) { PemraRow(m).Filter = 12; }, IDS_PEMRA_CHG_ROW_FILTER,
         L"Filter at row (1) was changed from 3 to 12."},
        {"rack A", [](M& m) { m.m_nRackAIndex = 2; }, IDS_PEMRA_CHG_RACK,
         L"Rack A was changed from RK8 (6x8, 8ml) to RK21 (6x6, 21ml)."},
        {"rack B", [](M& m) { m.m_nRackBIndex = 0; }, IDS_PEMRA_CHG_RACK,
         L"Rack B was changed from RK8 (6x8, 8ml) to ---- (0x0, 0ml)."},
        {"start tube", [](M& m) { m.m_nStartTube = 4; }, IDS_PEMRA_CHG_START_TUBE,
         L"Start tube was change from 1 to 4."},
        {"last tube", [](M& m) { m.m_nLastTube = 40; }, IDS_PEMRA_CHG_LAST_TUBE,
         L"Last tube was changed from 96 to 40."},
        {"reset at", [](M& m) { m.m_nResetAt = 2; }, IDS_PEMRA_CHG_RESET_AT,
         L"Reset at was changed from Each Run to Open Instrument."},
        {"after last", [](M& m) { m.m_nAfterLast = 1; }, IDS_PEMRA_CHG_AFTER_LAST,
         L"After last tube was changed from Waste to Shutdown."},
        {"brightness", [](M& m) { m.m_nBrightness = 0; }, IDS_PEMRA_CHG_BRIGHTNESS,
         L"Display brightness was changed from 4 (50%) to 1 (12.5%)."},
        {"beep bit", [](M& m) { m.m_nBeepMask = 0x0B; }, IDS_PEMRA_CHG_BEEP_CLEARED,
         L"Sound flag Warnings was cleared."},
        {"key lock", [](M& m) { m.m_nKeyLock = 1; }, IDS_PEMRA_CHG_KEY_LOCK,
         L"Remote keylock was changed from Locked to Allow RUN/CW."},
        {"leak mode", [](M& m) { m.m_nLeakMode = 2; }, IDS_PEMRA_CHG_LEAK_MODE,
         L"Leakage mode was changed from As warning to As error."},
        {"input 1", [](M& m) { m.m_nDIn1Cfg = 5; }, IDS_PEMRA_CHG_DIN_CFG,
         L"Dig. input 1 mode was change from Off to Start/restart by pulse."},
        {"input 2", [](M& m) { m.m_nDIn2Cfg = 2; }, IDS_PEMRA_CHG_DIN_CFG,
         L"Dig. input 2 mode was change from Off to Next."},
        {"output", [](M& m) { m.m_nDOutCfg = 8; }, IDS_PEMRA_CHG_DOUT_CFG,
         L"Dig. output 1 mode was change from Remote (On/Off) to On when DIN2 is low."},
        {"analog input", [](M& m) { m.m_nAInCfg = 1; }, IDS_PEMRA_CHG_AIN_CFG,
         L"Analog input was changed from None to 1."},
    };
    return cases;
}

TEST(PemraMethodChanges, EachFieldChangedAloneGivesItsOneMessage) {
    for (const auto& c : PemraSingleFieldCases()) {
        SCOPED_TRACE(c.name);
        // The base is built afresh for each case, so no edit carries over into the next one.
        const PemraAuditList seen = PemraAudit(c.change);
        // ASSERT leaves the test function, which protects the seen[0] reads below but also skips
        // the remaining cases.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].first, c.id);
        EXPECT_EQ(seen[0].second, c.text);
    }
}

TEST(PemraMethodChanges, AllFieldsChangedReportInFieldOrder) {
    const PemraAuditList seen = PemraAudit([](CPemra_FRCMethod& m) {
        // The row count stays at one throughout, otherwise the row messages would give way to the
        // size message.
        for (const auto& c : PemraSingleFieldCases()) c.change(m);
    });
    const auto& cases = PemraSingleFieldCases();
    ASSERT_EQ(seen.size(), cases.size());
    // Only the texts are compared here; the ids are checked by the single-field test.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(seen[i].second, cases[i].text) << cases[i].name;
}

TEST(PemraMethodChanges, EqualMethodsAndChangesBelowTheToleranceGiveNothing) {
    EXPECT_TRUE(PemraAudit({}).empty());
    // The edits go both up and down by 5e-7. An exact comparison would report them, since 100 +
    // 5e-7 is a different double from 100.
    EXPECT_TRUE(PemraAudit([](CPemra_FRCMethod& m) {
                    m.m_dFlowRate += 5e-7;
                    m.m_dDeadVolume += 5e-7;
                    PemraRow(m).StartTime += 5e-7;
                    PemraRow(m).StopSlope -= 5e-7;
                }).empty());
}

TEST(PemraMethodChanges, ARowCountChangeIsOneSizeMessageAndNoRowIsCompared) {
    const PemraAuditList seen = PemraAudit([](CPemra_FRCMethod& m) {
        // On its own this rename would give a name message, so the single size message below
        // proves that rows are skipped. It comes before the push_back, which may move the rows.
        PemraRow(m).Name = L"changed";
        m.m_FCTable.push_back(FCTableRow{});
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, L"Size of fraction table was changed from 1 to 2.");
}

TEST(PemraMethodChanges, BeepBitsReportEachChangedBitInBitOrder) {
    // From 0x01 to 0x0A, bit 0 is cleared, bits 1 and 3 are set, and bit 2 is clear on both sides
    // and stays silent.
    const PemraAuditList seen = PemraAudit([](CPemra_FRCMethod& m) { m.m_nBeepMask = 0x0A; }, CFlow::fu_mlmin,
                                           [](CPemra_FRCMethod& m) { m.m_nBeepMask = 0x01; });
    const PemraAuditList want = {{IDS_PEMRA_CHG_BEEP_CLEARED, L"Sound flag Keyboard was cleared."},
                                 {IDS_PEMRA_CHG_BEEP_SET, L"Sound flag Errors was set."},
                                 {IDS_PEMRA_CHG_BEEP_SET, L"Sound flag Operations was set."}};
    EXPECT_EQ(seen, want);
    // Bits above the four flags are not the operator's and take no part.
    EXPECT_TRUE(PemraAudit([](CPemra_FRCMethod& m) { m.m_nBeepMask |= 0x30; }).empty());
}

TEST(PemraMethodChanges, FlowRateIsReportedInTheSubdeviceFlowUnit) {
    // The method holds its rate in ml/min whatever the unit passed in; only the text is converted,
    // so 2.5 becomes 2500 and the default 100 becomes 100000.
    const PemraAuditList seen = PemraAudit([](CPemra_FRCMethod& m) { m.m_dFlowRate = 2.5; }, CFlow::fu_ulmin);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, L"Flow rate was changed from 100000 to 2500 \u00b5l/min.");
}

TEST(PemraMethodChanges, SignalNamesComeFromEachSidesListAndOutsideGivesDashes) {
    PemraAuditList seen = PemraAudit([](CPemra_FRCMethod& m) {
        // Only the new side gets this list. Index 0 is looked up in the old list and index 2 in
        // the new one, and the replaced list gives no message of its own.
        m.m_ExtSignalDataArr = {CString(L"A"), CString(L"B"), CString(L"C")};
        PemraRow(m).Index = 2;
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, L"Signal at row (1) was changed from UV 254 to C.");
    // Both sides now have the two base names, so index 2 is one past the end.
    seen = PemraAudit([](CPemra_FRCMethod& m) { PemraRow(m).Index = 2; });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, L"Signal at row (1) was changed from UV 254 to ---.");
}

TEST(PemraMethodChanges, ValuesOutsideTheirListsAreNamedByNumber) {
    const PemraAuditList seen = PemraAudit([](CPemra_FRCMethod& m) {
        PemraRow(m).Condition = 9;
        m.m_nBrightness = 12;
        m.m_nRackAIndex = 7;
    });
    // Brightness was set before the rack, yet its message comes after it: the order follows the
    // audit, not the edits.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].second, L"Condition at row (1) was changed from Level to 9.");
    // The rack table names every unknown type as no rack.
    EXPECT_EQ(seen[1].second, L"Rack A was changed from RK8 (6x8, 8ml) to ---- (0x0, 0ml).");
    // An unknown brightness is shown as stored, 12, whereas a known one is shown one higher with
    // its percentage, as 0 gives 1 (12.5%).
    EXPECT_EQ(seen[2].second, L"Display brightness was changed from 4 (50%) to 12.");
}

}  // namespace
