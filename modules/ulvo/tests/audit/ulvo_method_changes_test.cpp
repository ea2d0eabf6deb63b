// The audit of an edited Ulvo method: which setting gives which sentence,
// in which order, the tolerance of the real settings, the beeper bits and
// the rows of the wavelength program.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "UlvoCommonDetectorMethod.h"
#include "UlvoMethodChanges.h"
#include "Ulvo_DetectorSpecificMethod.h"
#include "Units.h"
#include "ulvo_audit_ids.h"

namespace {

// One side of a comparison: the common and the specific half of a method, which the audit takes
// together.
struct UlvoAuditSides {
    CUlvoCommonDetectorMethod common;
    CUlvo_DetectorSpecificMethod specific;
};
using UlvoAuditEdit = std::function<void(UlvoAuditSides&)>;
using UlvoAuditList = std::vector<std::pair<UINT, std::wstring>>;

// Runs the audit on two methods that differ only by the edit in after: before is applied to both
// sides, after to the new side alone. Either may be empty; without before both sides keep their
// constructed defaults, and without after they stay equal. The result holds the messages in the
// order the audit sent them.
UlvoAuditList UlvoAudit(const UlvoAuditEdit& before, const UlvoAuditEdit& after, long unit = CTemperature::tu_C) {
    UlvoAuditSides from, to;
    if (before) {
        before(from);
        before(to);
    }
    if (after) after(to);
    UlvoAuditList seen;
    // The sink writes into the local list by reference, so it is valid only during this call; the
    // audit has to send its messages before it returns.
    const UlvoMethodChangeSink sink = [&](UINT id, const CString& t) { seen.emplace_back(id, t.GetString()); };
    RecordUlvoMethodChanges({from.common, from.specific}, {to.common, to.specific}, unit, sink);
    return seen;
}

// Replaces the program with the given rows. The count is set first and the rows are then filled by
// index, so the table ends with exactly as many valid rows as the list has, whatever it held
// before.
void UlvoSetRows(CWLTable& table, std::initializer_list<std::pair<double, double>> rows) {
    table.SetCount(static_cast<long>(rows.size()));
    int i = 0;
    for (const auto& [time, wavelength] : rows) {
        table.GetRow(i).m_dTime = time;
        table.GetRow(i).m_dWavelength = wavelength;
        ++i;
    }
}

// One edit of a single field, with the message id and the full sentence it must give against the
// method of UlvoAuditStart.
struct UlvoAuditCase {
    const char* name;
    UlvoAuditEdit change;
    UINT id;
    std::wstring text;
};

// Every field changed alone gives exactly its one message; the table lists
// them in the audit's order, and changing all of them at once must give them
// in that same order.
const std::vector<UlvoAuditCase>& UlvoSingleFieldCases() {
    using S = UlvoAuditSides;
    // The order of the rows is part of the test, because AllFieldsChangedTogetherComeInFieldOrder
    // compares by position. A new row belongs where the audit reports its field, must change a
    // field no other row touches, and must move it away from its value in UlvoAuditStart, or it
    // would give no message. The two thresholds share one id, as do the two digital inputs; there
    // only the text tells which one was meant.
    static const std::vector<UlvoAuditCase> cases = {
        {"wavelength", [](S& s) { s.specific.m_dWavelength = 280; }, IDS_ULVO_CHG_WAVELENGTH,
         L"Wavelength was changed from 254 to 280 nm."},
        {"D2 lamp", [](S& s) { s.common.m_nPriLamp = 2; }, IDS_ULVO_CHG_PRI_LAMP,
         L"Deuterium lamp was changed from Turn On to Turn Off."},
        {"W lamp", [](S& s) { s.common.m_nSecLamp = 0; }, IDS_ULVO_CHG_SEC_LAMP,
         L"Tungsten lamp was changed from Turn On to Keep State."},
        {"rate", [](S& s) { s.common.m_dRate = 20; }, IDS_ULVO_CHG_RATE, L"Rate was changed from 10.00 to 20.00 Hz."},
        {"time constant", [](S& s) { s.common.m_dTimeConst = 2; }, IDS_ULVO_CHG_TIME_CONST,
         L"Time constant was changed from 1.00 to 2.00 s."},
        {"threshold A", [](S& s) { s.common.m_nThresholdA = 150; }, IDS_ULVO_CHG_THRESHOLD,
         L"Threshold A was changed from 100 to 150."},
        {"threshold B", [](S& s) { s.common.m_nThresholdB = 2500; }, IDS_ULVO_CHG_THRESHOLD,
         L"Threshold B was changed from 2000 to 2500."},
        {"preheat", [](S& s) { s.common.m_nLampsPreheatTime = 60; }, IDS_ULVO_CHG_PREHEAT,
         L"Lamp preheat time was changed from 0 to 60 s."},
        {"lamp use", [](S& s) { s.common.m_nLampUse = 1; }, IDS_ULVO_CHG_LAMP_USE,
         L"Lamp usage was changed from Both to W."},
        {"lamp turn mode", [](S& s) { s.common.m_nLampsTurnMode = 1; }, IDS_ULVO_CHG_LAMP_TURN_MODE,
         L"Lamp turn mode was changed from Off to On."},
        {"optical filter", [](S& s) { s.common.m_nOptFilterUse = 3; }, IDS_ULVO_CHG_OPT_FILTER,
         L"Optical filter was changed from Auto to Yellow."},
        {"brightness", [](S& s) { s.common.m_nBrightness = 0; }, IDS_ULVO_CHG_BRIGHTNESS,
         L"Brightness was changed from 8 (100%) to 1 (12.5%)."},
        {"abs units", [](S& s) { s.common.m_nAbsUnits = 2; }, IDS_ULVO_CHG_ABS_UNITS,
         L"ABS unit was changed from AU to mAU zero supp.."},
        {"abs precision", [](S& s) { s.common.m_nAbsPrecision = 3; }, IDS_ULVO_CHG_ABS_PRECISION,
         L"ABS precision was changed from 1.2346 to 1.234567."},
        {"fan mode", [](S& s) { s.common.m_nFanMode = 3; }, IDS_ULVO_CHG_FAN_MODE,
         L"Fan mode was changed from Off to Const. Temperature."},
        {"fan speed", [](S& s) { s.common.m_nFanSpeed = 4000; }, IDS_ULVO_CHG_FAN_SPEED,
         L"Fan speed was changed from 3000 to 4000 RPM."},
        {"fan voltage", [](S& s) { s.common.m_dFanVoltage = 12.5; }, IDS_ULVO_CHG_FAN_VOLTAGE,
         L"Fan voltage was changed from 12.000 to 12.500 V."},
        {"illuminator", [](S& s) { s.common.m_dIlluminatorTemper = 45; }, IDS_ULVO_CHG_ILLUM_TEMPER,
         L"Illumination temperature was changed from 40 to 45 \u00b0C."},
        {"analog range", [](S& s) { s.common.m_nARange = 3; }, IDS_ULVO_CHG_A_RANGE,
         L"Analog output range was changed from 1V to 4V."},
        {"analog ratio", [](S& s) { s.common.m_nARatio = 6; }, IDS_ULVO_CHG_A_RATIO,
         L"Analog output ratio was changed from 1V/AU to ---."},
        {"analog offset", [](S& s) { s.common.m_nAOffset = 250; }, IDS_ULVO_CHG_A_OFFSET,
         L"Analog output offset was changed from 0 to 250 mV."},
        {"beep bit", [](S& s) { s.common.m_nBeepMask ^= 0x08; }, IDS_ULVO_CHG_BEEP_SET,
         L"Beeper flag Operations was set."},
        {"leak mode", [](S& s) { s.common.m_nLeakMode = 2; }, IDS_ULVO_CHG_LEAK_MODE,
         L"Leakage mode was changed from Off to As error."},
        {"key lock", [](S& s) { s.common.m_nKeyLock = 1; }, IDS_ULVO_CHG_KEY_LOCK,
         L"Remote keylock was changed from Unlocked to Allow AUTOZERO."},
        {"negative range", [](S& s) { s.common.m_nNegativeRange = 1; }, IDS_ULVO_CHG_NEGATIVE_RANGE,
         L"Negative range was changed from Normal (-0.2AU) to Higher (-0.8AU)."},
        {"analog input", [](S& s) { s.common.m_nAInCfg = 1; }, IDS_ULVO_CHG_AIN_CFG,
         L"Analog input settings was changed from None to 1."},
        {"input 1", [](S& s) { s.common.m_nDIn1Cfg = 1; }, IDS_ULVO_CHG_DIN_CFG,
         L"Digital input 1 settings was changed from None to Make Autozero."},
        {"input 2", [](S& s) { s.common.m_nDIn2Cfg = 1; }, IDS_ULVO_CHG_DIN_CFG,
         L"Digital input 2 settings was changed from None to Make Autozero."},
        {"output", [](S& s) { s.common.m_nDOutCfg = 9; }, IDS_ULVO_CHG_DOUT_CFG,
         L"Digital output settings was changed from Off (Open) to On when fatal error."},
        {"start autozero", [](S& s) { s.common.m_bStartAutozero = true; }, IDS_ULVO_CHG_START_AUTOZERO,
         L"Autozero at start-up was changed from No to Yes."},
        {"program", [](S& s) { UlvoSetRows(s.common.m_WLTable, {{0.5, 230}}); }, IDS_ULVO_CHG_WL_ROW_ADDED,
         L"Wavelength table item 1 (0.50 min; 230 nm) was added."},
        {"WL change autozero", [](S& s) { s.common.m_bWlChgAutozero = true; }, IDS_ULVO_CHG_WL_CHG_AUTOZERO,
         L"Don't make autozero during WL change was changed from No to Yes."},
    };
    return cases;
}

// A fixed starting method, so that every message's old value is known.
void UlvoAuditStart(UlvoAuditSides& s) {
    // Every field that a row of UlvoSingleFieldCases changes is set here, so the old values in the
    // sentences do not depend on the constructor's defaults. Changing a number here changes the
    // "from" part of that field's expected text.
    CUlvoCommonDetectorMethod& c = s.common;
    s.specific.m_dWavelength = 254;
    c.m_nPriLamp = 1;
    c.m_nSecLamp = 1;
    c.m_dRate = 10;
    c.m_dTimeConst = 1;
    c.m_nThresholdA = 100;
    c.m_nThresholdB = 2000;
    c.m_nLampsPreheatTime = 0;
    c.m_nLampUse = 2;
    c.m_nLampsTurnMode = 0;
    c.m_nOptFilterUse = 0;
    // Brightness is stored from zero but shown from one, in eighths: 7 reads as 8 (100%), and the
    // 0 of the test case as 1 (12.5%).
    c.m_nBrightness = 7;
    c.m_nAbsUnits = 0;
    // The precision is shown as a sample number: 1 gives four decimals, 1.2346, and the 3 of the
    // test case gives six, 1.234567.
    c.m_nAbsPrecision = 1;
    c.m_nFanMode = 0;
    c.m_nFanSpeed = 3000;
    c.m_dFanVoltage = 12;
    c.m_dIlluminatorTemper = 40;
    c.m_nARange = 0;
    c.m_nARatio = 2;
    c.m_nAOffset = 0;
    // Bits 0 to 2 are set and bit 3 is clear. The "beep bit" case flips bit 3, 0x07 to 0x0F, so a
    // single flag changes and it is told as set.
    c.m_nBeepMask = 0x07;
    c.m_nLeakMode = 0;
    // Unlocked is 2 in this list, not 0; the test case goes to 1, Allow AUTOZERO.
    c.m_nKeyLock = 2;
    c.m_nNegativeRange = 0;
    c.m_nAInCfg = 0;
    c.m_nDIn1Cfg = 0;
    c.m_nDIn2Cfg = 0;
    c.m_nDOutCfg = 0;
    c.m_bStartAutozero = false;
    c.m_bWlChgAutozero = false;
    // With an empty program the one row of the "program" case is told as added; a row already here
    // would make it a changed one.
    c.m_WLTable.SetCount(0);
}

TEST(UlvoMethodChanges, EachFieldChangedAloneGivesItsOneMessage) {
    // Equal sides must give nothing. Were this to fail, each case below would carry the same stray
    // message and miss its count of one.
    EXPECT_TRUE(UlvoAudit(UlvoAuditStart, {}).empty());
    for (const UlvoAuditCase& c : UlvoSingleFieldCases()) {
        SCOPED_TRACE(c.name);
        const UlvoAuditList seen = UlvoAudit(UlvoAuditStart, c.change);
        // The count has to stop the test when it is wrong, since an empty list would make the
        // reads of seen[0] invalid.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].first, c.id);
        EXPECT_EQ(seen[0].second, c.text);
    }
}

TEST(UlvoMethodChanges, AllFieldsChangedTogetherComeInFieldOrder) {
    const UlvoAuditList seen = UlvoAudit(UlvoAuditStart, [](UlvoAuditSides& s) {
        // The edits are stacked on the same side, which works because each one touches a field of
        // its own.
        for (const UlvoAuditCase& c : UlvoSingleFieldCases()) c.change(s);
    });
    const auto& cases = UlvoSingleFieldCases();
    // Equal sizes are required before the loop, which uses one index for both lists.
    ASSERT_EQ(seen.size(), cases.size());
    // The text is compared and not the id, because ids repeat: thresholds A and B swapped would
    // show the same ids but different sentences.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(seen[i].second, cases[i].text) << cases[i].name;
}

TEST(UlvoMethodChanges, RealSettingsDifferOnlyFromAMillionthOn) {
    EXPECT_TRUE(UlvoAudit(UlvoAuditStart, [](UlvoAuditSides& s) {
                    // Each real setting is moved by a tenth of the tolerance, the fan voltage
                    // downwards, so a difference of either sign has to be ignored.
                    s.common.m_dTimeConst += 1e-7;
                    s.common.m_dRate += 1e-7;
                    s.common.m_dFanVoltage -= 1e-7;
                    s.common.m_dIlluminatorTemper += 1e-7;
                    s.specific.m_dWavelength += 1e-7;
                }).empty());
    // Two millionths are beyond the tolerance, so 1 to 1.000002 counts as a change. Only the
    // number of messages is checked; with two decimals both values would read 1.00.
    EXPECT_EQ(UlvoAudit(UlvoAuditStart, [](UlvoAuditSides& s) { s.common.m_dTimeConst += 2e-6; }).size(), 1u);
}

TEST(UlvoMethodChanges, BeeperBitsReportInBitOrderAndIgnoreHigherBits) {
    const UlvoAuditList seen = UlvoAudit(UlvoAuditStart, [](UlvoAuditSides& s) {
        // From 0x07 to 0x16: bit 0 goes off, bits 1 and 2 stay on, bit 3 is off on both sides and
        // bit 4 comes on unreported, which leaves one message.
        s.common.m_nBeepMask = 0x06 | 0x10;  // keyboard off, warnings stays; bit 4 is none of ours
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, UINT{IDS_ULVO_CHG_BEEP_CLEARED});
    EXPECT_EQ(seen[0].second, L"Beeper flag Keyboard was cleared.");
    // Only the mask is set here; the other fields keep their defaults on both sides and give
    // nothing. From 0x01 to 0x04 bit 0 is cleared and bit 2 set, and the messages follow the bit
    // numbers.
    const UlvoAuditList two = UlvoAudit([](UlvoAuditSides& s) { s.common.m_nBeepMask = 0x01; },
                                        [](UlvoAuditSides& s) { s.common.m_nBeepMask = 0x04; });
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].second, L"Beeper flag Keyboard was cleared.");
    EXPECT_EQ(two[1].second, L"Beeper flag Warnings was set.");
}

TEST(UlvoMethodChanges, ProgramRowsAreComparedRowByRow) {
    // Starts from default methods with two program rows instead of from UlvoAuditStart, so only
    // the table can differ.
    const auto before = [](UlvoAuditSides& s) { UlvoSetRows(s.common.m_WLTable, {{1.0, 254}, {5.0, 280}}); };
    // Rows are paired by position, not by time. Row 1 is equal and silent, row 2 moves from 5 to 6
    // min and is changed, and row 3 has no partner in the old program and is added.
    const UlvoAuditList grown = UlvoAudit(before, [](UlvoAuditSides& s) {
        UlvoSetRows(s.common.m_WLTable, {{1.0, 254}, {6.0, 280}, {10.0, 220}});
    });
    const UlvoAuditList expected = {
        {IDS_ULVO_CHG_WL_ROW_CHANGED, L"Wavelength table item 2 (5.00 min; 280 nm) was changed to (6.00 min; 280 nm)."},
        {IDS_ULVO_CHG_WL_ROW_ADDED, L"Wavelength table item 3 (10.00 min; 220 nm) was added."}};
    EXPECT_EQ(grown, expected);
    // An emptied program is told row by row, from the first to the last, with the old contents of
    // each row.
    const UlvoAuditList emptied = UlvoAudit(before, [](UlvoAuditSides& s) { s.common.m_WLTable.SetCount(0); });
    const UlvoAuditList removed = {
        {IDS_ULVO_CHG_WL_ROW_REMOVED, L"Wavelength table item 1 (1.00 min; 254 nm) was removed."},
        {IDS_ULVO_CHG_WL_ROW_REMOVED, L"Wavelength table item 2 (5.00 min; 280 nm) was removed."}};
    EXPECT_EQ(emptied, removed);
    // Rows behind the count are not the program's.
    EXPECT_TRUE(UlvoAudit(before, [](UlvoAuditSides& s) { s.common.m_WLTable.GetRow(5).m_dTime = 9; }).empty());
}

TEST(UlvoMethodChanges, IlluminatorTemperatureIsShownInTheUsersUnit) {
    // The method holds degrees Celsius and the unit argument affects only the text: 40 becomes 40
    // * 9 / 5 + 32 = 104, and 45 becomes 113.
    const UlvoAuditList seen = UlvoAudit(UlvoAuditStart, [](UlvoAuditSides& s) { s.common.m_dIlluminatorTemper = 45; },
                                         CTemperature::tu_F);
    ASSERT_EQ(seen.size(), 1u);
    // The unit's sign is taken from the same function family the program uses for its texts, so
    // this test fixes the converted numbers and not how the sign is spelled.
    EXPECT_EQ(seen[0].second, L"Illumination temperature was changed from 104 to 113 " +
                                  std::wstring(KvoTemperatureUnitText(CTemperature::tu_F).GetString()) + L".");
}

TEST(UlvoMethodChanges, ChoiceOutsideItsListIsNamedByItsNumber) {
    // 7 has no name in the fan mode list. The audit must then show the bare number and still name
    // the old side, rather than drop the message.
    const UlvoAuditList seen = UlvoAudit(UlvoAuditStart, [](UlvoAuditSides& s) { s.common.m_nFanMode = 7; });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, L"Fan mode was changed from Off to 7.");
}

}  // namespace
