// The choice texts of the Ulvo method's fields: each list's length, its
// first and last entries (from the string table or the instrument's own
// labels) and nothing outside it.
#include <gtest/gtest.h>

#include <string>

#include "UlvoMethodValues.h"

namespace {

// Each list is checked from end to end by its count and its outer texts, so a text added, dropped
// or moved at either end fails. The order matters because the index of a text is the value it
// stands for.
TEST(UlvoMethodValues, EveryListEndToEnd) {
    using L = UlvoValueList;
    const struct {
        const char* name;
        L list;
        int count;
        const wchar_t* first;
        const wchar_t* last;
    } cases[] = {
        {"lamp", L::Lamp, 3, L"Keep State", L"Turn Off"},
        {"negative range", L::NegativeRange, 2, L"Normal (-0.2AU)", L"Higher (-0.8AU)"},
        {"lamp use", L::LampUse, 3, L"D2", L"Both"},
        {"on/off", L::OnOff, 2, L"Off", L"On"},
        {"optical filter", L::OptFilterUse, 4, L"Auto", L"Yellow"},
        {"brightness", L::Brightness, 8, L"1 (12.5%)", L"8 (100%)"},
        {"ABS unit", L::AbsUnits, 3, L"AU", L"mAU zero supp."},
        {"ABS precision", L::AbsPrecision, 4, L"1.235", L"1.234567"},
        {"fan mode", L::FanMode, 4, L"Off", L"Const. Temperature"},
        {"AO range", L::ARange, 4, L"1V", L"4V"},
        {"AO ratio", L::ARatio, 7, L"0.2V/AU", L"---"},
        {"leakage", L::LeakMode, 3, L"Off", L"As error"},
        {"key lock", L::KeyLock, 3, L"Locked", L"Unlocked"},
        {"digital input", L::DInCfg, 2, L"None", L"Make Autozero"},
        {"digital output", L::DOutCfg, 10, L"Off (Open)", L"On when fatal error"},
        {"beeper bits", L::BeepBits, 4, L"Keyboard", L"Operations"},
    };
    for (const auto& c : cases) {
        // A wrong count ends the test at once, since the count is used as an index just below and
        // the later messages would mislead.
        ASSERT_EQ(UlvoValueCount(c.list), c.count) << c.name;
        EXPECT_EQ(std::wstring(UlvoValueText(c.list, 0).GetString()), c.first) << c.name;
        EXPECT_EQ(std::wstring(UlvoValueText(c.list, c.count - 1).GetString()), c.last) << c.name;
        for (int value = 0; value < c.count; ++value) EXPECT_FALSE(UlvoValueText(c.list, value).IsEmpty()) << c.name;
        // One past the last entry and -1 both give an empty text. As no entry inside a list is
        // empty, an empty text means a value out of range.
        EXPECT_TRUE(UlvoValueText(c.list, c.count).IsEmpty()) << c.name;
        EXPECT_TRUE(UlvoValueText(c.list, -1).IsEmpty()) << c.name;
    }
    // Two entries from the middle, where a swap of neighbours would pass the checks of the ends.
    EXPECT_EQ(std::wstring(UlvoValueText(UlvoValueList::LeakMode, 1).GetString()), L"As warning");
    EXPECT_EQ(std::wstring(UlvoValueText(UlvoValueList::DOutCfg, 4).GetString()), L"On >ThA & <ThB");
}

}  // namespace
