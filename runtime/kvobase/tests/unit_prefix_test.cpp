/*
 * Tests the conversions between powers of 1000 and prefix letters in both directions, and the unit
 * texts built from them. A result of 0 stands for no prefix, while a coefficient of 1 gives a
 * space.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kvobase.h"

TEST(UnitPrefix, CoefficientsToPrefixLetters) {
    struct Case {
        double coefficient;
        wchar_t prefix;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The tolerance is tried from both sides: a relative error of 5e-10 still gives the letter,
    // 1e-6 gives 0.
    const Case cases[] = {
        {1e-12, L'p'}, {1e-9, L'n'},  {1e-6, L'\u00b5'}, {0.001, L'm'}, {1.0, L' '},  {1000.0, L'k'},
        {1e6, L'M'},   {1e9, L'G'},   {1e12, L'T'},      {1e-15, L'f'}, {1e-24, L'y'}, {1e24, L'Y'},
        // Within a relative 1e-9 of a power of 1000 (sums of decimal parts).
        {0.1 * 0.01, L'm'}, {1e-3 * (1 + 5e-10), L'm'}, {1e3 * (1 - 5e-10), L'k'},
        // No prefix.
        {1e-3 * (1 + 1e-6), 0}, {0.01, 0}, {10.0, 0}, {100.0, 0}, {2.0, 0}, {0.0, 0}, {-1.0, 0}, {-0.001, 0},
        {1e27, 0}, {1e-27, 0}, {nan, 0}, {inf, 0}, {-inf, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KvoCoefficientToPrefix(c.coefficient), c.prefix) << "coefficient " << c.coefficient;
}

TEST(UnitPrefix, LettersBackToCoefficients) {
    // Takes 17 steps, 1e-24 to 1e24. Repeated multiplication gathers rounding error, hence the
    // tolerance below and a bound well between 1e24 and 1e27.
    for (double c = 1e-24; c < 1e25; c *= 1000.0) {
        wchar_t p = KvoCoefficientToPrefix(c);
        ASSERT_NE(p, 0) << c;
        EXPECT_NEAR(KvoPrefixToCoefficient(p) / c, 1.0, 1e-12) << c;
    }
    EXPECT_EQ(KvoPrefixToCoefficient(L'u'), 1e-6);
    EXPECT_EQ(KvoPrefixToCoefficient(L'\u03bc'), 1e-6);
    EXPECT_EQ(KvoPrefixToCoefficient(L'x'), 0.0);
    EXPECT_EQ(KvoPrefixToCoefficient(0), 0.0);
}

TEST(UnitPrefix, PrefixedUnitTexts) {
    struct Case {
        BOOL usePrefix;
        const wchar_t* unit;
        double coefficient;
        const wchar_t* text;
    };
    // A coefficient without a prefix, such as 2.0, leaves the unit bare, and the space for 1.0
    // does not appear in the text. A null unit counts as empty.
    const Case cases[] = {
        {TRUE, L"V", 0.001, L"mV"},         {TRUE, L"AU", 1e-6, L"\u00b5AU"}, {TRUE, L"V", 1.0, L"V"},
        {TRUE, L"V", 2.0, L"V"},            {FALSE, L"V", 0.001, L"V"},      {TRUE, L"Pa", 1e6, L"MPa"},
        {TRUE, nullptr, 0.001, L"m"},       {FALSE, nullptr, 1.0, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(KvoPrefixedUnitText(c.usePrefix, c.unit, c.coefficient), CString(c.text));
}
