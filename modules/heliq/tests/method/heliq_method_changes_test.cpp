// The change audit of an edited thermostat method: a table of single-field
// changes with each line's id and text (temperatures in the user's unit, the
// tolerance as a difference, names of the settings, a value outside its
// list by its number), unchanged fields and changes below 1e-6 writing
// nothing, and several changes in their fixed order.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Heliq_ThermostatMethod.h"
#include "Heliq_ThermostatMethodChanges.h"
#include "Units.h"
#include "heliq_method_fakes.h"
#include "heliq_method_ids.h"
#include "kvo/base/assert.h"

namespace {

// Each row runs on its own pair of default-built methods: edit changes only the second, and the
// pair is then compared in the row's unit. The "from" half of every expected text is therefore a
// default of CHeliq_ThermostatMethod, and changing a default there means changing the texts here.
struct HeliqChangeCase {
    const char* name;
    std::function<void(CHeliq_ThermostatMethod&)> edit;
    long unit;
    UINT id;  // 0: no line
    // Compared whole, character by character, when id is not 0. A row with id 0 leaves the loop
    // before its text is read, so its empty string states nothing.
    const wchar_t* text;
};

// A row passes only if the edit yields exactly one line, so an edit that also disturbed a
// neighbouring field would show up as a wrong count.
TEST(HeliqThermostatMethodChanges, OneLinePerChangedField) {
    using M = CHeliq_ThermostatMethod;
    const long C = CTemperature::tu_C, F = CTemperature::tu_F, K = CTemperature::tu_K;
    // Absolute temperatures convert with the offset: 30 and 40 °C become 30 * 1.8 + 32 = 86.0 and
    // 104.0 °F. The tolerance is scaled only, so 1.0 and 1.5 become 1.8 and 2.7 °F. Values are
    // rounded to one decimal, 35.26 giving 35.3. Brightness is stored from zero but shown from
    // one: 3 reads "4 (50%)" and 7 reads "8 (100%)", while 9 has no step and appears as the bare
    // number. Mask 0xD is the default 15 without bit 1, the Errors flag. Both digital inputs share
    // one id, so only the text tells them apart.
    const HeliqChangeCase cases[] = {
        {"nothing changed", [](M&) {}, C, 0, L""},
        {"temperature", [](M& m) { m.m_dTemperature = 35.26; }, C, IDS_HELIQ_AUDIT_TEMPERATURE,
         L"Temperature was changed from 30.0 to 35.3 \u00b0C."},
        {"temperature in Fahrenheit", [](M& m) { m.m_dTemperature = 40.0; }, F, IDS_HELIQ_AUDIT_TEMPERATURE,
         L"Temperature was changed from 86.0 to 104.0 \u00b0F."},
        {"temperature below 1e-6", [](M& m) { m.m_dTemperature += 5e-7; }, C, 0, L""},
        {"tolerance in kelvin", [](M& m) { m.m_dTempTolerance = 1.5; }, K, IDS_HELIQ_AUDIT_TOLERANCE,
         L"Eq. temperature tolerance was changed from 1.0 to 1.5 K."},
        {"tolerance in Fahrenheit", [](M& m) { m.m_dTempTolerance = 1.5; }, F, IDS_HELIQ_AUDIT_TOLERANCE,
         L"Eq. temperature tolerance was changed from 1.8 to 2.7 \u00b0F."},
        {"heating", [](M& m) { m.m_nHeat = HELIQ_HEAT_OFF; }, C, IDS_HELIQ_AUDIT_HEAT,
         L"Heating was changed from Turn On to Turn Off."},
        {"leakage", [](M& m) { m.m_nLeakMode = 2; }, C, IDS_HELIQ_AUDIT_LEAK_MODE,
         L"Leakage mode was changed from As warning to As error."},
        {"key lock", [](M& m) { m.m_nKeyLock = 0; }, C, IDS_HELIQ_AUDIT_KEY_LOCK,
         L"Keylock mode was changed from Allow HEAT, TEMP, FUNC to Locked."},
        {"brightness", [](M& m) { m.m_nBrightness = 7; }, C, IDS_HELIQ_AUDIT_BRIGHTNESS,
         L"Display brightness was changed from 4 (50%) to 8 (100%)."},
        {"brightness outside its steps", [](M& m) { m.m_nBrightness = 9; }, C, IDS_HELIQ_AUDIT_BRIGHTNESS,
         L"Display brightness was changed from 4 (50%) to 9."},
        {"panel unit", [](M& m) { m.m_nDispTempUnit = 2; }, C, IDS_HELIQ_AUDIT_DISPLAY_UNIT,
         L"Display temperature unit was changed from \u00b0C to K."},
        {"beeper flag cleared", [](M& m) { m.m_nBeepMask = 0xD; }, C, IDS_HELIQ_AUDIT_BEEP_CLEARED,
         L"Beeper flag Errors was cleared."},
        {"log level", [](M& m) { m.m_nLogLevel = 1; }, C, IDS_HELIQ_AUDIT_LOG_LEVEL,
         L"Log level was changed from Normal to Detail."},
        {"analog input", [](M& m) { m.m_nDBAIn1Cfg = 1; }, C, IDS_HELIQ_AUDIT_ANALOG_INPUT,
         L"Analog input 1 mode was changed from Off to Temp. Control."},
        {"digital input 1", [](M& m) { m.m_nDBDIn1Cfg = 1; }, C, IDS_HELIQ_AUDIT_DIGITAL_INPUT,
         L"Digital input 1 mode was changed from Off to Safety Stop."},
        {"digital input 2", [](M& m) { m.m_nDBDIn2Cfg = 2; }, C, IDS_HELIQ_AUDIT_DIGITAL_INPUT,
         L"Digital input 2 mode was changed from Off to Heat (Cool)."},
        {"digital output", [](M& m) { m.m_nDBDOutCfg = 4; }, C, IDS_HELIQ_AUDIT_DIGITAL_OUTPUT,
         L"Digital output 1 mode was changed from Remote (On/Off) to DIn1."},
    };
    for (const auto& c : cases) {
        // Built anew for every row, so no edit carries over into the next comparison.
        CHeliq_ThermostatMethod from, to;
        c.edit(to);
        const auto lines = HeliqThermostatMethodChanges(from, to, c.unit);
        // An empty result must skip the checks below, which read lines[0].
        if (c.id == 0) {
            EXPECT_TRUE(lines.empty()) << c.name;
            continue;
        }
        // ASSERT rather than EXPECT, because lines[0] does not exist in an empty result. A wrong
        // count therefore ends the whole test, and the rows after it are not run.
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0].id, c.id) << c.name;
        // Wrapping one side in std::wstring compares the characters. Two bare wchar_t pointers
        // would be compared by address.
        EXPECT_EQ(std::wstring(lines[0].text.GetString()), c.text) << c.name;
    }
}

// The fields are edited in a different order from the expected lines, with the output first and
// the temperature last. The masks 0x6 and 0xF differ by 0x9, so only bits 0 and 3 give lines; bits
// 1 and 2 are set on both sides and stay silent.
TEST(HeliqThermostatMethodChanges, SeveralChangesInTheirOrderAndBeeperBitsInBitOrder) {
    CHeliq_ThermostatMethod from, to;
    from.m_nBeepMask = 0x6;
    to.m_nBeepMask = 0xF;  // bits 0 and 3 set
    to.m_nDBDOutCfg = 0;
    to.m_nHeat = HELIQ_HEAT_KEEP;
    to.m_dTemperature = 50.0;
    const auto lines = HeliqThermostatMethodChanges(from, to, CTemperature::tu_C);
    const struct {
        UINT id;
        const wchar_t* text;
    } expected[] = {
        {IDS_HELIQ_AUDIT_TEMPERATURE, L"Temperature was changed from 30.0 to 50.0 \u00b0C."},
        {IDS_HELIQ_AUDIT_HEAT, L"Heating was changed from Turn On to Keep State."},
        {IDS_HELIQ_AUDIT_BEEP_SET, L"Beeper flag Keyboard was set."},
        {IDS_HELIQ_AUDIT_BEEP_SET, L"Beeper flag Operations was set."},
        {IDS_HELIQ_AUDIT_DIGITAL_OUTPUT, L"Digital output 1 mode was changed from Remote (On/Off) to Off (open)."},
    };
    // The loop indexes expected by the size of lines, so equal sizes must hold before it starts.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].id, expected[i].id) << i;
        EXPECT_EQ(std::wstring(lines[i].text.GetString()), expected[i].text) << i;
    }
}

// 0x1 to 0x4 differs in two bits, and each bit gets a line of its own in bit order: bit 0 as
// cleared, then bit 2 as set.
TEST(HeliqThermostatMethodChanges, ABitClearedAndAnotherSetAreTwoLines) {
    CHeliq_ThermostatMethod from, to;
    from.m_nBeepMask = 0x1;
    to.m_nBeepMask = 0x4;
    const auto lines = HeliqThermostatMethodChanges(from, to, CTemperature::tu_C);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(std::wstring(lines[0].text.GetString()), L"Beeper flag Keyboard was cleared.");
    EXPECT_EQ(std::wstring(lines[1].text.GetString()), L"Beeper flag Warnings was set.");
}

// Here the unit is not passed in but taken from the user record, so the kelvin record alone
// decides how the line reads.
TEST(HeliqThermostatMethodChanges, ThePropertyControlsAuditNeedsBothConfigurations) {
    CHeliq_ThermostatMethod from, to;
    to.m_dTemperature = 40.0;
    HeliqFakeUserRecord kelvin(CTemperature::tu_K);
    HeliqFakeROConfig ro;
    // 30 and 40 °C become 303.15 and 313.15 K. Neither is exact in binary and both lie just below
    // the half, so one decimal gives 303.1 and 313.1, not 303.2 and 313.2.
    const auto lines = HeliqAuditThermostatMethod(from, to, &kelvin, &ro);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(std::wstring(lines[0].text.GetString()), L"Temperature was changed from 303.1 to 313.1 K.");
    const struct {
        const char* name;
        const CSubDeviceRWConfig* user;
        const CROConfig* ro;
        const wchar_t* report;
    } cases[] = {{"no user configuration", nullptr, &ro, L"pSC"},
                 {"no read-only configuration", &kelvin, nullptr, L"pRO"}};
    // The two methods still differ in temperature, so an empty result can only come from the
    // absent configuration, not from there being nothing to report.
    for (const auto& c : cases) {
        // A capture for each row, so that the count of one below belongs to that row alone.
        kvo::base::AssertCapture capture;
        EXPECT_TRUE(HeliqAuditThermostatMethod(from, to, c.user, c.ro).empty()) << c.name;
        ASSERT_EQ(capture.count(), 1u) << c.name;
        EXPECT_EQ(capture.reports()[0].expression, c.report) << c.name;
    }
}

}  // namespace
