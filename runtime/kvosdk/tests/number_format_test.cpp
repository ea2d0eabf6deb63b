// Number texts: shortest decimals, fixed places, padding, signs of zero,
// values that are no numbers, and the decimal point of the locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "SDKFunctions.h"

namespace {

struct Case {
    double value;
    int decimals;
    int width;
    BOOL trim;
    const wchar_t* expected;
};

const Case kCases[] = {
    // The rate lists: (v, -5, 0, 1, 0) gives the shortest text.
    {1.0, -5, 0, 1, L"1"},
    {10.0, -5, 0, 1, L"10"},
    {100.0, -5, 0, 1, L"100"},
    {0.5, -5, 0, 1, L"0.5"},
    {2.5, -5, 0, 1, L"2.5"},
    {1e-5, -5, 0, 1, L"0.00001"},
    {4e-6, -5, 0, 1, L"0"},        // below the last place
    {6e-6, -5, 0, 1, L"0.00001"},  // rounds up into it
    {0.1 + 0.2, -5, 0, 1, L"0.3"},
    {-2.25, -5, 0, 1, L"-2.25"},
    {123456789.125, -5, 0, 1, L"123456789.125"},
    {1e20, -5, 0, 1, L"100000000000000000000"},
    {-0.0, -5, 0, 1, L"0"},
    {-0.000001, -5, 0, 1, L"0"},  // rounds to zero: no sign
    {-0.000001, 3, 0, 0, L"0.000"},
    // Fixed places, with and without trimming.
    {1.5, 3, 0, 0, L"1.500"},
    {1.5, 3, 0, 1, L"1.5"},
    {2.0, 2, 0, 1, L"2"},
    {0.15, 1, 0, 0, L"0.2"},  // halves round as written
    {2.675, 2, 0, 0, L"2.68"},
    {7.0, 0, 0, 0, L"7"},
    {1.0 / 3.0, 40, 0, 0, L"0.333333333333333"},  // capped at 15 places
    // Padding.
    {3.25, -5, 8, 1, L"    3.25"},
    {3.25, -5, -8, 1, L"3.25    "},
    {123.0, -5, 2, 1, L"123"},
    // Values that are no numbers.
    {std::numeric_limits<double>::quiet_NaN(), -5, 0, 1, L"---"},
    {INFINITY, 2, 0, 0, L"---"},
    {-INFINITY, 2, 5, 0, L"  ---"},
};

TEST(NumberFormat, TableOfCases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.value << " (" << c.decimals << ", " << c.width << ", " << c.trim << ")");
        EXPECT_EQ(std::wstring(KvoFormatValue(c.value, c.decimals, c.width, c.trim, 0).GetString()), c.expected);
        EXPECT_EQ(std::wstring(KvoFormatDouble(c.value, c.decimals, c.width, c.trim, 0).GetString()), c.expected);
    }
}

TEST(NumberFormat, HugeWidthIsBounded) {
    EXPECT_EQ(KvoFormatValue(1.0, 0, 1 << 30, 0, 0).GetLength(), 256);
    EXPECT_EQ(KvoFormatValue(-1.0, 0, -(1 << 30), 0, 0).GetLength(), 256);
}

TEST(NumberFormat, LargestValueFitsInFixedNotation) {
    const CString text = KvoFormatValue(-1.7976931348623157e308, 15, 0, 0, 0);
    EXPECT_EQ(text.GetLength(), 1 + 309 + 1 + 15);
    EXPECT_EQ(text.Left(4), CString(L"-179"));
}

class CommaLocale : public testing::Test {
protected:
    void SetUp() override {
        previous_ = std::setlocale(LC_NUMERIC, nullptr);
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, previous_.c_str()); }
    std::string previous_;
};

TEST_F(CommaLocale, TextsFollowTheModulesLocaleUnlessInvariant) {
    EXPECT_EQ(KvoFormatValue(2.5, -5, 0, 1, 0), CString(L"2,5"));
    EXPECT_EQ(KvoFormatValue(-1234.125, 2, 0, 0, 0), CString(L"-1234,13"));
    EXPECT_EQ(KvoFormatValue(2.5, -5, 0, 1, KVO_FORMAT_INVARIANT), CString(L"2.5"));
    EXPECT_EQ(KvoFormatValue(10.0, -5, 0, 1, 0), CString(L"10"));  // no separator, nothing to localise
}

}  // namespace
