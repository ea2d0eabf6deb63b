// The Detector's "I/O Settings" page: the thresholds open only for the
// output modes that compare with them, their range, the input modes and
// the analog-output table.
#include "Tavra_DetectorPage3.h"
#include "page_fixture.h"

using namespace pages_test;

namespace {
// Choosing an output mode opens or closes the two threshold edits at once, without a save, and the
// save then checks only thresholds that are open. Tests therefore set the stored mode before
// open() or choose one afterwards, and look at the edits, the message log and the method. table()
// needs an open page, as it reaches into page_.
class DetectorPage3 : public PageTest<CTavra_DetectorPage3, CTavra_DetectorPoolMethod> {
protected:
    CAOTableCtrl& table() { return page_->m_OutputTable; }
};
}  // namespace

TEST_F(DetectorPage3, ThresholdsOpenForTheModesThatCompareWithThem) {
    // Mode 2 compares with S1, mode 3 with S2, and modes 4 and 5 with both. All other modes leave
    // both edits closed.
    struct Case {
        int mode;
        bool s1, s2;
    } cases[] = {{0, false, false}, {1, false, false}, {2, true, false}, {3, false, true}, {4, true, true},
                 {5, true, true},   {6, false, false}, {7, false, false}, {8, false, false}, {9, false, false}};
    config().nDigitalOutputMode = 2;
    open();
    EXPECT_EQ(count(IDC_TAVRA_OUTPUT_MODE), 10);
    EXPECT_EQ(selected(IDC_TAVRA_OUTPUT_MODE), L"On >S1");
    // One page runs through all modes, so edits opened by mode 5 must close again when mode 6 is
    // chosen.
    for (const Case& c : cases) {
        ASSERT_TRUE(drive::choose(item(IDC_TAVRA_OUTPUT_MODE), c.mode));
        EXPECT_EQ(enabled(IDC_TAVRA_THRESHOLD_S1), c.s1) << "mode " << c.mode;
        EXPECT_EQ(enabled(IDC_TAVRA_THRESHOLD_S2), c.s2) << "mode " << c.mode;
    }
}

TEST_F(DetectorPage3, SwitchingTheOutputOffKeepsTheThresholds) {
    config().nDigitalOutputMode = 2;
    config().nThresholdS1 = 150;
    config().nThresholdS2 = 5000;  // beyond the range, unused by mode 2
    open();
    EXPECT_EQ(text(IDC_TAVRA_THRESHOLD_S1), L"150");
    // Closes S1, which mode 2 had open. Both thresholds are now out of the save, so the 5000 in S2
    // is neither refused nor cut to 4000.
    ASSERT_TRUE(drive::choose(item(IDC_TAVRA_OUTPUT_MODE), L"Off (Open)"));
    EXPECT_FALSE(enabled(IDC_TAVRA_THRESHOLD_S1));
    EXPECT_FALSE(enabled(IDC_TAVRA_THRESHOLD_S2));
    ASSERT_TRUE(save()) << "a threshold nobody can edit refuses nothing";
    EXPECT_EQ(config().nDigitalOutputMode, 0);
    EXPECT_EQ(config().nThresholdS1, 150);
    EXPECT_EQ(config().nThresholdS2, 5000);
}

TEST_F(DetectorPage3, OpenThresholdsTakeMinus100To4000) {
    // Mode 4 has both edits open, so both are checked on every save.
    config().nDigitalOutputMode = 4;
    open();
    struct Case {
        int id;
        const wchar_t* typed;
        bool accepted;
        const wchar_t* message;
    } cases[] = {
        {IDC_TAVRA_THRESHOLD_S1, L"-100", true, nullptr},
        {IDC_TAVRA_THRESHOLD_S2, L"4000", true, nullptr},
        {IDC_TAVRA_THRESHOLD_S1, L"-101", false, L"Threshold S1 [mAU] is -101, but it should be between -100 and 4000."},
        {IDC_TAVRA_THRESHOLD_S2, L"4001", false, L"Threshold S2 [mAU] is 4001, but it should be between -100 and 4000."},
    };
    for (const Case& c : cases) {
        // Both edits go back to a valid 0 first. Otherwise the refused -101 would still stand in
        // S1 when S2 is tried with 4001, and the save could fail on the wrong field.
        ASSERT_TRUE(drive::type(item(IDC_TAVRA_THRESHOLD_S1), L"0"));
        ASSERT_TRUE(drive::type(item(IDC_TAVRA_THRESHOLD_S2), L"0"));
        ASSERT_TRUE(drive::type(item(c.id), c.typed));
        kvo::user::clearMessageBoxLog();
        EXPECT_EQ(save(), c.accepted) << CStringA(c.typed).GetString();
        if (c.accepted) {
            const SHORT stored = c.id == IDC_TAVRA_THRESHOLD_S1 ? config().nThresholdS1 : config().nThresholdS2;
            EXPECT_EQ(stored, static_cast<SHORT>(_wtoi(c.typed)));
        } else {
            ASSERT_EQ(messageTexts().size(), 1u);
            EXPECT_EQ(messageTexts()[0], c.message);
        }
    }
}

TEST_F(DetectorPage3, ChannelInputsAndAnalogOutputsReachTheMethod) {
    open();
    EXPECT_EQ(count(IDC_TAVRA_COMPARED_CHANNEL), 10);
    EXPECT_EQ(count(IDC_TAVRA_INPUT1_MODE), 4);
    // M2 is the last of the ten entries, so position 9 is what gets stored.
    ASSERT_TRUE(drive::choose(item(IDC_TAVRA_COMPARED_CHANNEL), L"M2"));
    ASSERT_TRUE(drive::choose(item(IDC_TAVRA_INPUT1_MODE), L"Make Autozero"));
    ASSERT_TRUE(drive::choose(item(IDC_TAVRA_INPUT2_MODE), L"Lamp Off"));
    // Rows count from 1 and the array from 0, so row 1 is AnalogOutput[0]. The volts become whole
    // millivolts by dropping the rest: 123.4 gives 123.
    typeIntoCell(table(), 1, 3, L"0.1234");
    chooseInCell(table(), 4, 1, 8);
    ASSERT_TRUE(save());
    EXPECT_EQ(config().nDigitalOutputChannel, 9);
    EXPECT_EQ(config().nDigitalInputMode[0], 1);
    EXPECT_EQ(config().nDigitalInputMode[1], 3);
    EXPECT_EQ(config().AnalogOutput[0].nOffset, 123) << "0.1234 V is 123 mV";
    EXPECT_EQ(config().AnalogOutput[3].nChannel, 8);

    // 40 V would be 40000 mV, more than the signed 16-bit offset can hold. The limits in the
    // message are that type's range in volts, and the (2) is the table row.
    typeIntoCell(table(), 2, 3, L"40");
    kvo::user::clearMessageBoxLog();
    EXPECT_FALSE(save());
    ASSERT_EQ(messageTexts().size(), 1u);
    EXPECT_EQ(messageTexts()[0], L"Offset [V] (2) is 40, but it should be between -32.768 and 32.767.");
}

TEST_F(DetectorPage3, ReadOnlyKeepsBothThresholdsClosed) {
    // Mode 4 would open both edits on an editable page, so they are closed here by read-only
    // alone.
    config().nDigitalOutputMode = 4;
    open(true);
    EXPECT_FALSE(enabled(IDC_TAVRA_THRESHOLD_S1));
    EXPECT_FALSE(enabled(IDC_TAVRA_THRESHOLD_S2));
    EXPECT_FALSE(enabled(IDC_TAVRA_OUTPUT_MODE));
    EXPECT_FALSE(enabled(IDC_TAVRA_OUTPUT_TABLE));
    // Loading sets the mode again, and with it the state of the edits, so this is where they could
    // wrongly open.
    page_->UpdateData(FALSE);
    EXPECT_FALSE(enabled(IDC_TAVRA_THRESHOLD_S1)) << "reloading does not open them";
}
