// The Ulvo state, error and warning tables: the text of every range's ends
// and of the numbers between the ranges, the same texts whichever way the
// string table is reached, and the state-code predicates.
#include <gtest/gtest.h>

#include <string>

#include "UlvoTexts.h"

namespace {

// Gives the comparisons a string to compare by content; two bare wchar_t pointers would be
// compared by address.
std::wstring ulvoText(const CString& text) { return text.GetString(); }

TEST(UlvoTexts, StateTexts) {
    // Numbers outside the named states, 0 and -1 among them, fall back to the service text. The
    // last row, 264, has 8 as its low byte: code that cut the state to a byte would answer
    // "Ready".
    const struct {
        int state;
        const wchar_t* text;
    } cases[] = {
        {1, L"Starting up..."}, {2, L"Idle"},         {3, L"Lamps updating"}, {4, L"Preheating..."},
        {5, L"Calibrating..."}, {6, L"Setting WL..."}, {7, L"Autozero..."},   {8, L"Ready"},
        {9, L"Intensity"},      {10, L"Scanning..."},  {11, L"Service"},      {12, L"Service"},
        {15, L"Service"},       {16, L"Testing..."},   {17, L"Testing..."},   {18, L"Testing..."},
        {19, L"Service"},       {0, L"Service"},       {-1, L"Service"},      {256 + 8, L"Service"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ulvoText(FormatStateText(c.state)), c.text) << c.state;
        // Passing false takes the other way to the string table and must give the same text as the
        // default argument.
        EXPECT_EQ(ulvoText(FormatStateText(c.state, false)), c.text) << c.state;
    }
}

TEST(UlvoTexts, ErrorTexts) {
    // The rows sit on both sides of each boundary: 46 and 47, 51 and 52, 57 and 58. Texts are
    // matched character for character, punctuation included, so rewording a string means changing
    // its row here.
    const struct {
        int error;
        const wchar_t* text;
    } cases[] = {
        {0, L"REF A/D converter missed the conversion!"},
        {11, L"Code for D/A converter is out of range (wrong calibration)!"},
        {12, L"Set wavelength out of range!"},
        {33, L"Leakage REF or SAM sensors are shorted or faulty"},
        {46, L"FRAM data integrity failure!"},
        {47, L"Unknown error!"},
        {51, L"Unknown error!"},
        {52, L"Deuterium lamp switched off spontaneously!"},
        {57, L"Lamp temperature too high!."},
        {58, L"Unknown error!"},
        {63, L"Unknown error!"},
        {-1, L"Unknown error!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ulvoText(FormatErrorText(c.error)), c.text) << c.error;
        EXPECT_EQ(ulvoText(FormatErrorText(c.error, false)), c.text) << c.error;
    }
    // Each number with a text of its own has a string, none of them empty or
    // the catch-all.
    for (int error = 0; error < 64; ++error) {
        // Numbers 0 to 46 and 52 to 57 have their own text, 53 of the 64. The other 11, 47 to 51
        // and 58 to 63, must give the catch-all.
        const bool own = error <= 46 || (error >= 52 && error <= 57);
        // Comparing two booleans checks both directions: a missing text fails for 46, and an
        // unexpected one fails for 47.
        EXPECT_EQ(ulvoText(FormatErrorText(error)) != L"Unknown error!", own) << error;
        EXPECT_FALSE(FormatErrorText(error).IsEmpty()) << error;
    }
}

TEST(UlvoTexts, WarningTexts) {
    // Warnings form one unbroken run from 0 to 18, so 19 is the first number to get the catch-all,
    // as negative numbers do.
    const struct {
        int warning;
        const wchar_t* text;
    } cases[] = {
        {0, L"Optical calibration is wrong, device working in substitute parameters mode."},
        {9, L"Autozero no darkness on ref, please check the mounting cell."},
        {18, L"Leakage sensor active, please check the liquid leaks."},
        {19, L"Unknown warning!"},
        {63, L"Unknown warning!"},
        {-3, L"Unknown warning!"},
    };
    for (const auto& c : cases) EXPECT_EQ(ulvoText(FormatWarningText(c.warning)), c.text) << c.warning;
    // The table above samples three of the known warnings; this loop makes sure that none of the
    // 19 falls through to the catch-all.
    for (int warning = 0; warning <= 18; ++warning)
        EXPECT_NE(ulvoText(FormatWarningText(warning)), L"Unknown warning!") << warning;
}

TEST(UlvoTexts, StatePredicates) {
    // The predicates overlap and are not a partition of the codes. Code 1 satisfies four of the
    // five, while 3 and 9 satisfy none. Code 4 is not operating although its lamps do not count as
    // off, and -1 counts as lamps off without being not operating.
    const struct {
        int code;
        bool ready, lampsOff, notOperating, startingUp, zeroOrOne;
    } cases[] = {
        {-1, false, true, false, false, false}, {0, false, true, false, false, true},
        {1, false, true, true, true, true},     {2, false, true, true, false, false},
        {3, false, false, false, false, false}, {4, false, false, true, false, false},
        {8, true, false, false, false, false},  {9, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsStateReady(c.code), c.ready) << c.code;
        EXPECT_EQ(IsStateLampsOff(c.code), c.lampsOff) << c.code;
        EXPECT_EQ(IsStateNotOperating(c.code), c.notOperating) << c.code;
        EXPECT_EQ(IsStateStartingUp(c.code), c.startingUp) << c.code;
        EXPECT_EQ(IsZeroOrOne(c.code), c.zeroOrOne) << c.code;
    }
}

}  // namespace
