// The Detector's "Advance Settings" page: every list against its field
// (what it shows, what a choice stores), the lamp radio groups, the preheat
// time's range, the firmware's third negative range and read-only.
#include <functional>

#include "Tavra_DetectorPage2.h"
#include "page_fixture.h"

using namespace pages_test;

namespace {

// The tests set a field in the method's common part, open the page so that its control is filled
// from that field, act on the control and save. The method outlives each page, so a test may open
// several pages in turn and values saved through one are still there for the next. What a list
// offers can also depend on the firmware version in ro_, which therefore has to be set before
// open().
class DetectorPage2 : public PageTest<CTavra_DetectorPage2, CTavra_DetectorPoolMethod> {};

// A list and the method field behind it.
struct ListField {
    // The fields differ in type and sit in different structs, so each is reached through a getter
    // and a setter that work in unsigned. One loop can then run every case.
    int id;
    const char* name;
    std::function<unsigned(CTavraCommonDetectorMethod&)> get;
    std::function<void(CTavraCommonDetectorMethod&, unsigned)> set;
};

// The expression is pasted after "c." in both lambdas and also turned into the name printed on
// failure, so it must be a member path of the common part. The decltype cast narrows the value
// back to the field's own type.
#define FIELD(id, expr) \
    ListField { id, #expr, [](CTavraCommonDetectorMethod& c) -> unsigned { return c.expr; }, \
                [](CTavraCommonDetectorMethod& c, unsigned v) { c.expr = static_cast<decltype(c.expr)>(v); } }

}  // namespace

TEST_F(DetectorPage2, EveryListShowsItsFieldAndStoresTheChoice) {
    // "choose" is a list position and "saved" the value expected in the field. They are equal for
    // lists that count from 0. The lamp preset counts from 1, so its stored 3 shows the third
    // entry and position 1 is saved as 2.
    struct Case {
        ListField field;
        unsigned stored;
        const wchar_t* shown;
        int entries;
        int choose;
        unsigned saved;
    } cases[] = {
        {FIELD(IDC_TAVRA_SPEED_MODE, m_ModePars.wSpeedMode), 2, L"FAST (max. 100Hz)", 3, 0, 0},
        {FIELD(IDC_TAVRA_MATH_FUNCTION1, m_ConfigPars.nMathFunction1), 7, L"Average (A-H)", 8, 2, 2},
        {FIELD(IDC_TAVRA_MATH_FUNCTION2, m_ConfigPars.nMathFunction2), 1, L"E-F", 6, 5, 5},
        {FIELD(IDC_TAVRA_LEAKAGE, m_ConfigPars.nLeakageMode), 0, L"Off", 3, 2, 2},
        {FIELD(IDC_TAVRA_KEYLOCK, m_ConfigPars.nRemoteKeyLock), 1, L"Allow AUTOZERO", 3, 2, 2},
        {FIELD(IDC_TAVRA_NEGATIVE_RANGE, m_ModePars.nNegativeRange), 2, L"Higher (-0.8AU)", 3, 1, 1},
        {FIELD(IDC_TAVRA_LAMP_TURN_ON, m_ModePars.nLampTurnMode), 1, L"On", 2, 0, 0},
        {FIELD(IDC_TAVRA_LAMP_PRESET, m_ConfigPars.nLampPreset), 3, L"Both", 3, 1, 2},
    };
    for (const Case& c : cases) {
        c.field.set(common(), c.stored);
        // A new page per case, because the controls take the stored value when the page is
        // created.
        open();
        EXPECT_EQ(count(c.field.id), c.entries) << c.field.name;
        EXPECT_EQ(selected(c.field.id), c.shown) << c.field.name;
        ASSERT_TRUE(drive::choose(item(c.field.id), c.choose)) << c.field.name;
        ASSERT_TRUE(save()) << c.field.name;
        EXPECT_EQ(c.field.get(common()), c.saved) << c.field.name;
    }
}

TEST_F(DetectorPage2, StoredValuesTheListsCannotShowSurviveASave) {
    // Firmware 1.9.9 has no third negative range; a method made for a newer
    // instrument keeps it instead of becoming 255.
    ro_.SetFW(L"1.9.9");
    common().m_ModePars.nNegativeRange = 2;
    common().m_ModePars.wSpeedMode = 9;
    config().nLampPreset = 0;
    open();
    EXPECT_EQ(count(IDC_TAVRA_NEGATIVE_RANGE), 2);
    // Value 2 would be the third position, which this list lacks, so nothing is selected. The
    // selection then reads -1, and that cast to a byte would be 255.
    EXPECT_EQ(drive::selection(item(IDC_TAVRA_NEGATIVE_RANGE)), -1);
    EXPECT_EQ(drive::selection(item(IDC_TAVRA_SPEED_MODE)), -1);
    EXPECT_EQ(selected(IDC_TAVRA_LAMP_PRESET), L"D2") << "a preset of 0 shows the first entry";
    ASSERT_TRUE(save());
    EXPECT_EQ(common().m_ModePars.nNegativeRange, 2);
    EXPECT_EQ(common().m_ModePars.wSpeedMode, 9);
    EXPECT_EQ(config().nLampPreset, 1) << "a preset of 0 is saved as the entry it showed";
}

TEST_F(DetectorPage2, LampRadioGroupsFollowTheRequests) {
    common().m_nPriLamp = CTavraCommonDetectorMethod::LAMP_ON;
    common().m_nSecLamp = CTavraCommonDetectorMethod::LAMP_KEEP;
    open();
    EXPECT_EQ(drive::checkState(item(IDC_TAVRA_D2_ON)), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(drive::checkState(item(IDC_TAVRA_D2_KEEP)), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(drive::checkState(item(IDC_TAVRA_W_KEEP)), static_cast<UINT>(BST_CHECKED));
    // Only the two newly wanted buttons are clicked. The old choices must clear by themselves, and
    // a click in the D2 group must not disturb the W group.
    ASSERT_TRUE(drive::click(item(IDC_TAVRA_D2_OFF)));
    ASSERT_TRUE(drive::click(item(IDC_TAVRA_W_ON)));
    EXPECT_EQ(drive::checkState(item(IDC_TAVRA_D2_ON)), static_cast<UINT>(BST_UNCHECKED)) << "one choice per lamp";
    ASSERT_TRUE(save());
    EXPECT_EQ(common().m_nPriLamp, CTavraCommonDetectorMethod::LAMP_OFF);
    EXPECT_EQ(common().m_nSecLamp, CTavraCommonDetectorMethod::LAMP_ON);
}

TEST_F(DetectorPage2, PreheatTimeTakesZeroToAnHour) {
    config().wPreheatTime = 300;
    open();
    EXPECT_EQ(text(IDC_TAVRA_PREHEAT_TIME), L"300");
    struct Case {
        const wchar_t* typed;
        bool accepted;
        // The refused 3601 expects 3600, the value saved by the case before it, so the order of
        // the cases matters.
        WORD stored;
    } cases[] = {{L"0", true, 0}, {L"3600", true, 3600}, {L"3601", false, 3600}, {L"120", true, 120}};
    for (const Case& c : cases) {
        // The page stays open through all cases and open() cleared the log only once, so it is
        // cleared here to count the messages of this save alone.
        kvo::user::clearMessageBoxLog();
        ASSERT_TRUE(drive::type(item(IDC_TAVRA_PREHEAT_TIME), c.typed));
        EXPECT_EQ(save(), c.accepted) << CStringA(c.typed).GetString();
        EXPECT_EQ(config().wPreheatTime, c.stored) << CStringA(c.typed).GetString();
        if (!c.accepted) {
            ASSERT_EQ(messageTexts().size(), 1u);
            EXPECT_EQ(messageTexts()[0], L"Preheat Time [s] is 3601, but it should be between 0 and 3600.");
        }
    }
}

TEST_F(DetectorPage2, ReadOnlyLeavesTheEditEnabledButUnchangeable) {
    config().wPreheatTime = 5000;  // beyond the edit's range: a read-only page must still save
    open(true);
    for (int id : {IDC_TAVRA_D2_KEEP, IDC_TAVRA_W_OFF, IDC_TAVRA_SPEED_MODE, IDC_TAVRA_LAMP_PRESET, IDC_TAVRA_NEGATIVE_RANGE})
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(enabled(IDC_TAVRA_PREHEAT_TIME));
    // ES_READONLY blocks typing but still lets the user select and copy the text, which a disabled
    // edit would not.
    EXPECT_TRUE(readOnlyEdit(IDC_TAVRA_PREHEAT_TIME));
    // The same 5000 would be refused on an editable page, whose limit is 3600. Here it must
    // neither raise a message nor be changed, since the user has no way to correct it.
    EXPECT_TRUE(save());
    EXPECT_TRUE(messageTexts().empty());
    EXPECT_EQ(config().wPreheatTime, 5000);
}
