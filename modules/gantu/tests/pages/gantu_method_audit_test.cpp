// The audit lines of an edited pump method: each setting changed alone gives
// exactly its line (values in the user's units, list values by name), the
// tolerance of real values, the auxiliary lines only for an auxiliary pump
// and only over the channels in use, and several changes in the fixed order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DataClass.h"
#include "Gantu_LC/Gantu_LCMethodAudit.h"
#include "Gantu_LC/Gantu_LCSpecificMethod.h"
#include "Units.h"
#include "gantu_pages_ids.h"

namespace {

// Makes two copies of a pump method's settings, changes one of them and checks the audit lines
// that GantuMethodAuditLines gives for the difference. A case carries the changes as functions,
// and Lines applies them and passes the copies on with the channel count, the auxiliary pump flag
// and the user's units. The table of single changes runs twice, with and without an auxiliary
// pump, so a new row has to suit both tests: one changed setting, and either id 0 or exactly one
// line. The remaining tests build their own cases and judge the texts alone.
struct GantuAuditCase {
    const char* name;
    std::function<void(CGantu_LCSpecificMethod&)> before;  // applied to both parts first
    std::function<void(CGantu_LCSpecificMethod&)> change;  // then to the new part only
    UINT id;           // 0: no line
    const wchar_t* text;
};

// The user works in µl/min and bar; the pump has two channels.
class GantuMethodAuditTest : public ::testing::Test {
protected:
    // Neither unit is the one the method stores, so a value printed without conversion would show:
    // 1.5 ml/min has to come out as 1500 and 2.5 MPa as 25.
    GantuMethodAuditTest() {
        m_Units.m_nUnits[CUserUnits::FLOW] = CFlow::fu_ulmin;
        m_Units.m_nUnits[CUserUnits::PRESSURE] = CPressure::pu_bar;
    }
    // The defaults match the fixture's pump, two channels with an auxiliary pump. A test about the
    // channel count or the auxiliary pump passes its own values.
    std::vector<GantuAuditLine> Lines(const GantuAuditCase& c, bool auxPump = true, int channels = 2) {
        CGantu_LCSpecificMethod before;
        // The starting pressure unit is pinned to 0, which the PressureUnit row expects to be
        // named MPa, so that row does not hang on the constructor's choice.
        before.m_nPressUnit = 0;
        if (c.before) c.before(before);
        // The copy has to be taken after c.before has run. Taken earlier, the preparation would
        // itself count as a difference and add lines of its own.
        CGantu_LCSpecificMethod after(before);
        c.change(after);
        return GantuMethodAuditLines(before, after, channels, auxPump, m_Units);
    }
    // Each test gets a fresh fixture, so a test may replace the units without touching the others.
    CUserUnits m_Units;
};

// Rows without a preparing function start from the constructor's values, so their texts also fix
// those defaults: an initial flow of 1 ml/min reads as 1000 µl/min. A row with id 0 is a change
// that must stay silent, such as a flow moved by 5e-7, a share of a channel not in use, or a beep
// bit above the lowest four.
const GantuAuditCase kGantuAuditSingleChanges[] = {
    {"AuxMode", nullptr, [](auto& s) { s.m_nAuxPumpMode = 1; }, IDS_GANTU_AUDIT_AUX_MODE,
     L"Pump mode of aux LC was changed from Constant Flow to Constant Pressure."},
    {"AuxFlow", nullptr, [](auto& s) { s.m_dAuxInitFlow = 1.5; }, IDS_GANTU_AUDIT_AUX_FLOW,
     L"Initial flow of aux LC was changed from 1000 to 1500 \u00b5l/min."},
    {"AuxFlowWithinTolerance", nullptr, [](auto& s) { s.m_dAuxInitFlow += 5e-7; }, 0, nullptr},
    {"AuxPressure", nullptr, [](auto& s) { s.m_dAuxInitPressure = 2.5; }, IDS_GANTU_AUDIT_AUX_PRESSURE,
     L"Initial pressure of aux LC was changed from 10 to 25 bar."},
    {"AuxComposition", nullptr,
     [](auto& s) {
         // Two decimals go in and one comes out: 70.04 prints as 70.0 and 29.96 as 30.0. The two
         // shares still add up to 100.
         s.m_dAuxSolvent[0] = 70.04;
         s.m_dAuxSolvent[1] = 29.96;
     },
     IDS_GANTU_AUDIT_AUX_COMPOSITION, L"Solvent composition od aux LC was changed from A100.0%B0.0% to A70.0%B30.0%."},
    {"AuxShareOfUnusedChannel", nullptr, [](auto& s) { s.m_dAuxSolvent[2] = 12.0; }, 0, nullptr},
    {"AuxLowLimit", nullptr, [](auto& s) { s.m_dAuxLowPLimit = 0.5; }, IDS_GANTU_AUDIT_AUX_LOW_LIMIT,
     L"Low pressure limit of aux LC was changed from 0 to 5 bar."},
    {"AuxHighLimit", nullptr, [](auto& s) { s.m_dAuxHighPLimit = 35.0; }, IDS_GANTU_AUDIT_AUX_HIGH_LIMIT,
     L"High pressure limit of aux LC was changed from 400 to 350 bar."},
    {"Compensation", nullptr, [](auto& s) { s.m_nCompensation = 2; }, IDS_GANTU_AUDIT_COMPENSATION,
     L"Compensation was changed from Off to Learned 1 (mem)."},
    {"MaxPulsation", nullptr, [](auto& s) { s.m_dMaxPulsation = 2.5; }, IDS_GANTU_AUDIT_MAX_PULSATION,
     L"Max. pressure pulsation of aux LC was changed from 20 to 25 bar."},
    {"Brightness", nullptr, [](auto& s) { s.m_nBrightness = 7; }, IDS_GANTU_AUDIT_BRIGHTNESS,
     L"Brightness was changed from 4 (50%) to 8 (100%)."},
    {"PressureUnit", nullptr, [](auto& s) { s.m_nPressUnit = 2; }, IDS_GANTU_AUDIT_PRESS_UNIT,
     L"Pressure unit was changed from MPa to psi."},
    {"BeepFlagCleared", nullptr, [](auto& s) { s.m_nBeepMode = 13; }, IDS_GANTU_AUDIT_BEEP_CLEARED,
     L"Sound flag Errors was cleared."},
    {"BeepFlagSet", [](auto& s) { s.m_nBeepMode = 7; }, [](auto& s) { s.m_nBeepMode = 15; },
     IDS_GANTU_AUDIT_BEEP_SET, L"Sound flag Operations was set."},
    {"BeepBitBeyondTheFour", nullptr, [](auto& s) { s.m_nBeepMode |= 0x10; }, 0, nullptr},
    {"KeyLock", nullptr, [](auto& s) { s.m_nRemoteKeyLock = 0; }, IDS_GANTU_AUDIT_KEY_LOCK,
     L"Remote key lock was changed from Allow PUMP, PURGE, FLOW to Locked."},
    {"LeakageUse", nullptr, [](auto& s) { s.m_nLeakageUse = 1; }, IDS_GANTU_AUDIT_LEAKAGE_USE,
     L"Leakage usage was changed from As Error to As Warning."},
    {"SolventUse", nullptr, [](auto& s) { s.m_nSolventUse = 2; }, IDS_GANTU_AUDIT_SOLVENT_USE,
     L"Solvents limit usage was changed from Off to As Error."},
    {"SolventsLimitInMlWhateverTheUnits", nullptr, [](auto& s) { s.m_dSolventsLimit = 250.5; },
     IDS_GANTU_AUDIT_SOLVENTS_LIMIT, L"Solvents limit was changed from 100 to 250.5 ml."},
    {"AutoValveClosing", nullptr, [](auto& s) { s.m_byAutoGrValveClosing = 0; }, IDS_GANTU_AUDIT_AUTO_VALVE_CLOSING,
     L"Automatic valve closing was changed from On to Off."},
    {"LogLevel", nullptr, [](auto& s) { s.m_nLogLevel = 1; }, IDS_GANTU_AUDIT_LOG_LEVEL,
     L"Log level was changed from Normal to Detail."},
    {"AnalogInput", nullptr, [](auto& s) { s.m_nAIn1Cfg = 1; }, IDS_GANTU_AUDIT_ANALOG_INPUT,
     L"Analog input 1 mode was changed from Off to Flow."},
    {"DigitalInput1", nullptr, [](auto& s) { s.m_nDIn1Cfg = 3; }, IDS_GANTU_AUDIT_DIGITAL_INPUT,
     L"Digital input 1 mode was changed from Off to Program Start."},
    {"DigitalInput2", nullptr, [](auto& s) { s.m_nDIn2Cfg = 1; }, IDS_GANTU_AUDIT_DIGITAL_INPUT,
     L"Digital input 2 mode was changed from Off to Safety Stop."},
    {"DigitalOutput", nullptr, [](auto& s) { s.m_nDOutCfg = 7; }, IDS_GANTU_AUDIT_DIGITAL_OUTPUT,
     L"Digital output 1 mode was changed from Remote (On/Off) to Leakage."},
    {"ValveIndex", nullptr, [](auto& s) { s.m_nValveIndex[2] = 5; }, IDS_GANTU_AUDIT_VALVE_INDEX,
     L"Valve C index was changed from 2 (C) to 5 (F)."},
    {"ValveIndexOutsideTheList", nullptr, [](auto& s) { s.m_nValveIndex[0] = 9; }, IDS_GANTU_AUDIT_VALVE_INDEX,
     L"Valve A index was changed from 0 (A) to 9."},
};

TEST_F(GantuMethodAuditTest, EachSingleChangeGivesExactlyItsLine) {
    for (const GantuAuditCase& c : kGantuAuditSingleChanges) {
        SCOPED_TRACE(c.name);
        const std::vector<GantuAuditLine> lines = Lines(c);
        // A silent row has no text, so the loop goes on before the comparison below would read its
        // null pointer.
        if (c.id == 0) {
            EXPECT_TRUE(lines.empty()) << lines.size();
            continue;
        }
        // The count has to stop the test when it is wrong, since the next lines read the first
        // element. It also catches a change that gives a second line.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].id, c.id);
        EXPECT_EQ(std::wstring(lines[0].text.GetString()), c.text);
    }
}

TEST_F(GantuMethodAuditTest, AuxiliarySettingsAreNotAuditedWithoutAnAuxiliaryPump) {
    for (const GantuAuditCase& c : kGantuAuditSingleChanges) {
        SCOPED_TRACE(c.name);
        // The test relies on the auxiliary ids being numbered in one run from the mode to the high
        // limit, with no other setting's id in between. A new auxiliary line needs an id inside
        // that run.
        const bool aux = c.id >= IDS_GANTU_AUDIT_AUX_MODE && c.id <= IDS_GANTU_AUDIT_AUX_HIGH_LIMIT;
        // Rows with id 0 stay at no line, auxiliary rows drop from one line to none, and the
        // others keep theirs.
        EXPECT_EQ(Lines(c, false).size(), (c.id != 0 && !aux) ? 1u : 0u);
    }
}

TEST_F(GantuMethodAuditTest, CompositionFollowsTheChannelCount) {
    // The same change is silent in the table above, where two channels are in use. The closing 0
    // and null are not read here, as this test compares the text itself.
    const GantuAuditCase shareC{"C", nullptr, [](auto& s) { s.m_dAuxSolvent[2] = 12.0; }, 0, nullptr};
    // With four channels the line lists all four shares as they are stored. A at 100 and C at 12
    // add up to 112, and the audit does not even them out.
    const std::vector<GantuAuditLine> lines = Lines(shareC, true, 4);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(std::wstring(lines[0].text.GetString()),
              L"Solvent composition od aux LC was changed from A100.0%B0.0%C0.0%D0.0% to A100.0%B0.0%C12.0%D0.0%.");
}

TEST_F(GantuMethodAuditTest, SeveralChangesComeInTheFixedOrder) {
    // The settings are changed in the reverse of the expected order, so the order of the lines
    // must come from the audit and not from the order of the edits.
    const GantuAuditCase many{"many", nullptr,
                              [](auto& s) {
                                  s.m_nValveIndex[3] = 0;
                                  s.m_nValveIndex[0] = 3;
                                  s.m_nDOutCfg = 2;
                                  // The starting value has all four low bits set, and 0x6 is 0110
                                  // in binary. One field therefore gives two lines, the lower
                                  // bit's first.
                                  s.m_nBeepMode = 0x6;  // bits 0 and 3 cleared
                                  s.m_nCompensation = 1;
                                  s.m_dAuxHighPLimit = 30.0;
                                  s.m_nAuxPumpMode = 1;
                              },
                              0, nullptr};
    std::vector<std::wstring> texts;
    for (const GantuAuditLine& line : Lines(many)) texts.emplace_back(line.text.GetString());
    const std::vector<std::wstring> expected = {
        L"Pump mode of aux LC was changed from Constant Flow to Constant Pressure.",
        L"High pressure limit of aux LC was changed from 400 to 300 bar.",
        L"Compensation was changed from Off to Learned 0 (tmp).",
        L"Sound flag Keyboard was cleared.",
        L"Sound flag Operations was cleared.",
        L"Digital output 1 mode was changed from Remote (On/Off) to Error.",
        L"Valve A index was changed from 0 (A) to 3 (D).",
        L"Valve D index was changed from 3 (D) to 0 (A).",
    };
    // Comparing the whole list finds a missing, an extra and a misplaced line alike.
    EXPECT_EQ(texts, expected);
}

TEST_F(GantuMethodAuditTest, BaseUnitsWhenTheUserChoseNone) {
    // This replaces the units set by the fixture's constructor. Without a chosen unit the stored
    // numbers appear as they are, 1 and 0.25, with the base unit's label.
    m_Units = CUserUnits();
    const GantuAuditCase flow{"flow", nullptr, [](auto& s) { s.m_dAuxInitFlow = 0.25; }, 0, nullptr};
    const std::vector<GantuAuditLine> lines = Lines(flow);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(std::wstring(lines[0].text.GetString()), L"Initial flow of aux LC was changed from 1 to 0.25 ml/min.");
}

}  // namespace
