// The Detector's "Other Settings" page: display lists, the fan mode and the
// one field it holds, the fan voltage in volts, the illuminator temperature
// in the user's unit, and the sound flags bit by bit.
#include "Tavra_DetectorPage4.h"
#include "page_fixture.h"

using namespace pages_test;

namespace {
// The stored values and what the page shows differ in scale here: millivolts against volts, tenths
// of a degree Celsius against the user's unit, levels counted from 1 against list positions. The
// tests set the stored side, open the page, compare the text, then type or choose and check what
// save() stored. The fan voltage and temperature can be edited only in the fan mode that uses
// them, so that mode is set before the page is opened.
class DetectorPage4 : public PageTest<CTavra_DetectorPage4, CTavra_DetectorPoolMethod> {
protected:
    // Writes into the configuration that owner_ hands to the page. The tests call it before
    // open(), so the new page is labelled and filled in that unit.
    void useUnit(long unit) { detectorRW_.m_Units.m_nUnits[CUserUnits::TEMPERATURE] = unit; }
};
}  // namespace

TEST_F(DetectorPage4, TheFanModeOpensTheOneFieldItHolds) {
    struct Case {
        int mode;
        bool voltage, speed, temperature;
    } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, false, true, false}, {3, false, false, true}};
    open();
    EXPECT_EQ(count(IDC_TAVRA_FAN_MODE), 4);
    for (const Case& c : cases) {
        ASSERT_TRUE(drive::choose(item(IDC_TAVRA_FAN_MODE), c.mode));
        EXPECT_EQ(enabled(IDC_TAVRA_FAN_VOLTAGE), c.voltage) << c.mode;
        EXPECT_EQ(enabled(IDC_TAVRA_FAN_SPEED), c.speed) << c.mode;
        EXPECT_EQ(enabled(IDC_TAVRA_TEMPERATURE), c.temperature) << c.mode;
    }
    // The choices above were never saved, so the mode is set directly. Mode 2 would open the speed
    // edit, which read-only must still keep closed.
    config().nFanMode = 2;
    open(true);
    for (int id : {IDC_TAVRA_FAN_VOLTAGE, IDC_TAVRA_FAN_SPEED, IDC_TAVRA_TEMPERATURE, IDC_TAVRA_FAN_MODE,
                   IDC_TAVRA_SOUND_ERRORS, IDC_TAVRA_BRIGHTNESS})
        EXPECT_FALSE(enabled(id)) << "read-only: " << id;
}

TEST_F(DetectorPage4, DisplayListsShowAndStoreTheirFields) {
    config().nDisplayChannel = 10;
    config().nDisplayBrightness = 0;
    config().nDisplayUnit = 2;
    config().nDisplayPrecision = 1;
    open();
    EXPECT_EQ(count(IDC_TAVRA_DISPLAY_CHANNEL), 12);
    EXPECT_EQ(selected(IDC_TAVRA_DISPLAY_CHANNEL), L"Spectrum ABS");
    EXPECT_EQ(selected(IDC_TAVRA_BRIGHTNESS), L"1 (12.5%)") << "a brightness of 0 shows the first level";
    EXPECT_EQ(selected(IDC_TAVRA_DISPLAY_UNIT), L"mAU zero supp.");
    EXPECT_EQ(selected(IDC_TAVRA_DISPLAY_PRECISION), L"1.2346");
    // Saved without touching a list, so each field gets back what its list shows. Only the
    // brightness changes, from 0 to 1.
    ASSERT_TRUE(save());
    EXPECT_EQ(config().nDisplayBrightness, 1) << "and is stored back as level 1";
    ASSERT_TRUE(drive::choose(item(IDC_TAVRA_BRIGHTNESS), L"8 (100%)"));
    ASSERT_TRUE(drive::choose(item(IDC_TAVRA_DISPLAY_CHANNEL), L"M1"));
    ASSERT_TRUE(save());
    // Levels count from 1, so the entry at position 7 is stored as 8. The channel list counts from
    // 0 and stores M1 as its position, 8.
    EXPECT_EQ(config().nDisplayBrightness, 8);
    EXPECT_EQ(config().nDisplayChannel, 8);
}

TEST_F(DetectorPage4, FanVoltageIsShownInVoltsAndStoredInMillivolts) {
    config().nFanMode = 1;
    config().wFanVoltage = 12000;
    open();
    EXPECT_EQ(text(IDC_TAVRA_FAN_VOLTAGE), L"12.000");
    // 23.9996 V is 23999.6 mV and is rounded to 24000, unlike the analog-output offsets, which are
    // cut off. The refused 24.5 expects the 24000 left by the case before it.
    struct Case {
        const wchar_t* typed;
        bool accepted;
        WORD stored;
    } cases[] = {{L"12.5", true, 12500}, {L"6", true, 6000}, {L"23.9996", true, 24000}, {L"24.5", false, 24000}};
    for (const Case& c : cases) {
        kvo::user::clearMessageBoxLog();
        ASSERT_TRUE(drive::type(item(IDC_TAVRA_FAN_VOLTAGE), c.typed));
        EXPECT_EQ(save(), c.accepted) << CStringA(c.typed).GetString();
        EXPECT_EQ(config().wFanVoltage, c.stored) << CStringA(c.typed).GetString();
        // A message must appear exactly when the save is refused.
        EXPECT_EQ(messageTexts().empty(), c.accepted);
    }
}

TEST_F(DetectorPage4, IlluminatorTemperatureUsesTheChannelsUnit) {
    // The stored value is in tenths of a degree Celsius: 400 is 40.0 °C, 104 °F or 313.15 K. Going
    // back, 122 °F is 50.0 °C, stored as 500, and 300.1 K is 26.95 °C, which is 269.5 tenths and
    // is rounded to 270.
    struct Case {
        long unit;
        const wchar_t* label;
        const wchar_t* shown;
        const wchar_t* typed;
        WORD stored;
    } cases[] = {
        {CTemperature::tu_C, L"Illum. Temperature [\u00b0C]", L"40.0", L"35.5", 355},
        {CTemperature::tu_F, L"Illum. Temperature [\u00b0F]", L"104.00", L"122", 500},
        {CTemperature::tu_K, L"Illum. Temperature [K]", L"313.2", L"300.1", 270},
    };
    for (const Case& c : cases) {
        useUnit(c.unit);
        config().nFanMode = 3;
        // Set again for every case, because the save of the case before has replaced it.
        config().wIlluminatorTemp = 400;
        open();
        EXPECT_EQ(text(IDC_TAVRA_TEMPERATURE_LABEL), c.label);
        EXPECT_EQ(text(IDC_TAVRA_TEMPERATURE), c.shown);
        ASSERT_TRUE(drive::type(item(IDC_TAVRA_TEMPERATURE), c.typed));
        ASSERT_TRUE(save()) << c.unit;
        EXPECT_EQ(config().wIlluminatorTemp, c.stored) << c.unit;
    }
    // 20 to 60 degrees Celsius, in the user's unit.
    useUnit(CTemperature::tu_F);
    // Fan mode 3 is still set from the loop, so the edit is open and its range is checked. 150 °F
    // is about 65.6 °C, above the limit of 60.
    open();
    ASSERT_TRUE(drive::type(item(IDC_TAVRA_TEMPERATURE), L"150"));
    kvo::user::clearMessageBoxLog();
    EXPECT_FALSE(save());
    ASSERT_EQ(messageTexts().size(), 1u);
    EXPECT_NE(messageTexts()[0].find(L"between 68.00 and 140.00"), std::wstring::npos) << messageTexts()[0];
}

TEST_F(DetectorPage4, EachSoundBoxDrivesItsOwnBit) {
    struct Case {
        int id;
        BYTE bit;
    } cases[] = {{IDC_TAVRA_SOUND_KEYBOARD, 0x01},
                 {IDC_TAVRA_SOUND_ERRORS, 0x02},
                 {IDC_TAVRA_SOUND_WARNINGS, 0x04},
                 {IDC_TAVRA_SOUND_OPERATIONS, 0x08}};
    for (const Case& c : cases) {
        // All eight bits are set, including the upper four that have no box, so the check also
        // proves that saving one box leaves the others' bits and the unused ones alone.
        config().nSoundFlags = 0xFF;
        open();
        EXPECT_EQ(drive::checkState(item(c.id)), static_cast<UINT>(BST_CHECKED));
        ASSERT_TRUE(drive::click(item(c.id)));
        ASSERT_TRUE(save());
        // The operator ~ widens the byte to int, hence the cast. For 0x02 the expected value is
        // 0xFD.
        EXPECT_EQ(config().nSoundFlags, static_cast<BYTE>(0xFF & ~c.bit)) << c.id;
    }
}

TEST_F(DetectorPage4, WithoutAReadOnlyConfigurationTheFanFieldsAreLeftAlone) {
    // Has to be cleared before open(), as the page asks its owner for it while it is being set up.
    owner_.m_pRO = nullptr;
    kvo::base::AssertCapture capture;
    open();
    bool reported = false;
    // Other reports may come too, so it is enough that one matches. The match includes the line
    // number, so it depends on where the page's source has that check.
    for (const auto& report : capture.reports())
        reported |= report.expression == L"GetROConfig()" && report.line == 226 &&
                    report.source == L"Tavra_Detector\\CTavra_DetectorPage4";
    EXPECT_TRUE(reported);
    EXPECT_EQ(selected(IDC_TAVRA_FAN_MODE), L"Const. Speed") << "the rest of the page still shows the method";
}
