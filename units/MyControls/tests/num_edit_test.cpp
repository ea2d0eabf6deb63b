// The numeric field's window-free rules: syntax while typing, the parsers,
// the range test by kind, and the tolerance comparisons.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "MyNumEdit.h"
#include "kvo/base/assert.h"

namespace {

// Unfinished text such as "", "-", "." or "2." has to pass, because the user goes through it on
// the way to a number. Hex takes digits without a prefix, so "0x1F" fails at the x. Kinds outside
// 0 to 6 follow the signed integer rule here: 7 and -3 take "-12", 9 refuses "1.5". A leading
// space is refused, although the parsers skip one.
TEST(NumSyntax, WhatEachKindAcceptsWhileTyping) {
    struct Case {
        int kind;
        const wchar_t* text;
        bool valid;
    } cases[] = {
        {0, L"anything at all", true}, {1, L"-5", true},   {1, L"5-", false},  {1, L"--5", false},
        {1, L"+-5", false},            {1, L"-", true},    {1, L"", true},     {1, L"1.5", false},
        {2, L"-1", false},             {2, L"+7", true},   {2, L"7+", false},  {3, L"-1.5", true},
        {3, L"1.5.", false},           {3, L".", true},    {3, L"2.", true},   {3, L"1e5", false},
        {4, L"-1.5", false},           {4, L"+.5", true},  {5, L"aF09", true}, {5, L"0x1F", false},
        {5, L"-a", false},             {6, L"0777", true}, {6, L"8", false},   {7, L"-12", true},
        {-3, L"-12", true},            {9, L"1.5", false}, {1, L" 5", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidNumText(c.text, c.kind), c.valid) << c.kind << " '" << CStringA(c.text).GetString() << "'";
    // Null is refused, unlike the empty string, which is valid.
    EXPECT_FALSE(IsValidNumText(nullptr, 1));
}

// A length of -1 reads up to the terminator, while 2 takes "12" from "1234". Text without digits
// gives 0 and still counts as fitting. Overflow returns false and holds the value at the nearer
// limit, so "2147483648" gives INT_MAX.
TEST(NumParsers, IntegersStopAtTheFirstForeignCharacterAndRefuseOverflow) {
    struct Case {
        const wchar_t* text;
        int length;
        int value;
        bool fits;
    } signedCases[] = {
        {L"  -42xyz", -1, -42, true}, {L"+17", -1, 17, true},          {L"1234", 2, 12, true},
        {L"", -1, 0, true},           {L"-", -1, 0, true},             {L"2147483647", -1, 2147483647, true},
        {L"-2147483648", -1, INT_MIN, true}, {L"2147483648", -1, INT_MAX, false}, {L"-99999999999", -1, INT_MIN, false},
    };
    for (const Case& c : signedCases) {
        // Starts at a value that no case expects, so a parser that left its output unwritten would
        // fail, also for empty and overflowing text.
        int v = 7;
        EXPECT_EQ(CMyNumEdit::ParseSigned(c.text, c.length, v), c.fits) << CStringA(c.text).GetString();
        EXPECT_EQ(v, c.value) << CStringA(c.text).GetString();
    }
    // "4294967297" is 2^32 + 1 and would wrap to 1, so it must be held at UINT_MAX. Eleven octal
    // sevens need 33 bits and are held likewise. "-5" is refused with 0, while "0x1F" as hex stops
    // at the x and gives a fitting 0. Octal " 777" is 448 + 56 + 7 = 511.
    struct UCase {
        int base;  // 10, 16, 8
        const wchar_t* text;
        int length;
        UINT value;
        bool fits;
    } unsignedCases[] = {
        {10, L"+7", -1, 7, true},           {10, L"4294967295", -1, 4294967295u, true},
        {10, L"4294967297", -1, UINT_MAX, false}, {10, L"-5", -1, 0, false},
        {16, L"fF", -1, 255, true},         {16, L"0x1F", -1, 0, true},
        {16, L"ABC", 0, 0, true},           {16, L"100000000", -1, UINT_MAX, false},
        {8, L" 777", -1, 511, true},        {8, L"78", -1, 7, true},
        {8, L"77777777777", -1, UINT_MAX, false},
    };
    for (const UCase& c : unsignedCases) {
        UINT v = 7;
        bool fits = c.base == 10   ? CMyNumEdit::ParseUnsigned(c.text, c.length, v)
                    : c.base == 16 ? CMyNumEdit::ParseHex(c.text, c.length, v)
                                   : CMyNumEdit::ParseOctal(c.text, c.length, v);
        EXPECT_EQ(fits, c.fits) << c.base << " " << CStringA(c.text).GetString();
        EXPECT_EQ(v, c.value) << c.base << " " << CStringA(c.text).GetString();
    }
}

TEST(NumParsers, RealsIncludingTheExtremes) {
    const double inf = std::numeric_limits<double>::infinity();
    // The exponent cannot be judged alone: in "0.001e310" it is beyond the range of a double, yet
    // the number is 1e307 and must come out finite. Overflow keeps its sign, and "nan" has no
    // digits, so it reads as 0.
    struct Case {
        const wchar_t* text;
        double value;
    } cases[] = {
        {L"1.5", 1.5},     {L"-2.25", -2.25},  {L" +3", 3.0},          {L".", 0.0},         {L"", 0.0},
        {L"-", 0.0},       {L"12.", 12.0},     {L"1.5e3", 1500.0},     {L"25E-1", 2.5},     {L"7x9", 7.0},
        {L"nan", 0.0},     {L"1e400", inf},    {L"-1e400", -inf},      {L"1e-400", 0.0},    {L"0.001e310", 1e307},
        {L"1e308", 1e308}, {L"1e-307", 1e-307}, {L"123456789e-300", 1.23456789e-292},
    };
    for (const Case& c : cases) {
        const double v = CMyNumEdit::ParseReal(c.text);
        // Infinity is compared exactly, because the difference of two infinities is NaN. The other
        // cases get a relative tolerance, which shrinks to nothing for an expected 0, so "1e-400"
        // must give exactly 0.
        if (std::isinf(c.value)) EXPECT_EQ(v, c.value) << CStringA(c.text).GetString();
        else EXPECT_NEAR(v, c.value, std::fabs(c.value) * 1e-14) << CStringA(c.text).GetString();
    }
    // Thousands of fraction digits neither hang nor overflow the exponent.
    std::wstring longFraction = L"0." + std::wstring(5000, L'0') + L"1";
    // The value is 1e-5001, far below the smallest double, so it becomes 0.
    EXPECT_EQ(CMyNumEdit::ParseReal(longFraction.c_str()), 0.0);
    // The exponent does not fit in 32 bits. If it wrapped, the result could be any size instead of
    // infinity.
    EXPECT_EQ(CMyNumEdit::ParseReal(L"1e99999999999999"), inf);
}

TEST(NumParsers, CommaLocaleTakesTheCommaAsPoint) {
    // Copied into a string, because a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // The spelling of the locale name depends on the system, so both are tried. When both fail the
    // locale is unchanged and the skip needs no restoring.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no comma-decimal locale on this machine";
    const double comma = CMyNumEdit::ParseReal(L"1,5");
    const double stop = CMyNumEdit::ParseReal(L"1.5");
    const bool typedComma = IsValidNumText(L"1,5", 3);
    const bool typedStop = IsValidNumText(L"1.5", 3);
    // The locale belongs to the whole process, so the results are gathered first and the locale is
    // put back before the checks.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_DOUBLE_EQ(comma, 1.5);
    EXPECT_DOUBLE_EQ(stop, 1.0) << "a full stop ends the number there";
    EXPECT_TRUE(typedComma);
    EXPECT_FALSE(typedStop);
}

TEST(NumRange, SetRangeChoosesTheKind) {
    CMyNumEdit e;
    EXPECT_EQ(e.GetKind(), CMyNumEdit::kindDouble);
    EXPECT_EQ(e.GetMin().d, DBL_MIN);
    // The sign of the lower limit picks the kind: -10 gives signed, and 0 gives unsigned. The
    // double overload does the same further down with -1.0 and 0.0.
    e.SetRange(-10, 10);
    EXPECT_EQ(e.GetKind(), CMyNumEdit::kindInt);
    e.SetRange(0, 10, L"Count");
    EXPECT_EQ(e.GetKind(), CMyNumEdit::kindUInt);
    EXPECT_TRUE(e.HasName());
    // Each accepted call replaces the name as well. Left out here, it becomes null and "Count" is
    // gone.
    e.SetRange(0u, 255u, CMyNumEdit::kindHex);
    EXPECT_EQ(e.GetKind(), CMyNumEdit::kindHex);
    EXPECT_FALSE(e.HasName()) << "a null name turns refusals off";
    e.SetRange(0u, 7u, CMyNumEdit::kindDouble);
    EXPECT_EQ(e.GetKind(), CMyNumEdit::kindUInt) << "only unsigned kinds are taken";
    e.SetRange(-1.0, 1.0);
    EXPECT_EQ(e.GetKind(), CMyNumEdit::kindDouble);
    e.SetRange(0.0, 1.0, L"Flow");
    EXPECT_EQ(e.GetKind(), CMyNumEdit::kindUDouble);

    kvo::base::AssertCapture asserts;
    // One reversed call per overload, each making one report. They must return before storing
    // anything, so both the kind and the name "Flow" from the last good call survive.
    e.SetRange(2.0, 1.0, L"Other");
    e.SetRange(5, 1);
    e.SetRange(5u, 1u, CMyNumEdit::kindOct);
    ASSERT_EQ(asserts.count(), 3u);
    EXPECT_EQ(asserts.reports()[0].expression, L"min <= max");
    EXPECT_EQ(asserts.reports()[0].source, L"mycedit");
    EXPECT_EQ(e.GetKind(), CMyNumEdit::kindUDouble) << "reversed limits change nothing";
    EXPECT_EQ(e.GetName(), CString(L"Flow"));
}

// Empty text and "." count as 0, which lies inside the limits used here. Real limits carry the
// tolerance: 10.0000005 passes for a maximum of 10 and 10.00001 does not. Hex "100" and octal
// "400" are both 256, one above the limit of 255.
TEST(NumRange, ParsedTextAgainstTheLimits) {
    struct Case {
        int kind;  // as set by the SetRange below
        const wchar_t* text;
        bool inRange;
    } cases[] = {
        {1, L"-5", true},          {1, L"-11", false},        {1, L"", true},
        {2, L"10", true},          {2, L"11", false},         {2, L"4294967297", false},
        {3, L"10.0000005", true},  {3, L"10.00001", false},   {3, L"1e400", false},
        {3, L"-1e400", false},     {4, L".", true},           {5, L"ff", true},
        {5, L"100", false},        {6, L"17", true},          {6, L"400", false},
    };
    for (const Case& c : cases) {
        CMyNumEdit e;
        switch (c.kind) {
        case 1: e.SetRange(-10, 10); break;
        case 2: e.SetRange(0, 10); break;
        case 3: e.SetRange(-10.0, 10.0); break;
        case 4: e.SetRange(0.0, 10.0); break;
        case 5: e.SetRange(0u, 255u, 5); break;
        case 6: e.SetRange(0u, 255u, 6); break;
        }
        CMyNumEdit::NumValue v;
        v.d = 0.0;
        bool fits = true;
        // ParseText succeeds even when the number is too large and reports that through `fits`, so
        // the two results are checked separately.
        ASSERT_TRUE(e.ParseText(c.text, v, &fits));
        // Both halves are needed: a number that overflowed must be refused whatever value the
        // parser left in `v`.
        EXPECT_EQ(fits && e.IsInRange(v), c.inRange) << c.kind << " " << CStringA(c.text).GetString();
    }
    CMyNumEdit text;
    text.SetRange(0u, 1u, 2);
    CMyNumEdit::NumValue v;
    // Null text is the case where ParseText itself returns false. The `fits` argument may be left
    // out.
    EXPECT_FALSE(text.ParseText(nullptr, v));
}

// Differences of 9e-7 and 5e-7 are ignored, while 1e-5 counts. NaN compares false with everything,
// so the functions have to turn it into "not equal" and "out of range", or it would slip through
// as a good value.
TEST(NumTolerance, ComparisonsWithinAMillionth) {
    EXPECT_TRUE(IsEqualDbl(1.0, 1.0000009));
    EXPECT_FALSE(IsEqualDbl(1.0, 1.00001));
    EXPECT_FALSE(IsNotEqualDbl(1.0, 1.0000009));
    EXPECT_TRUE(IsNotEqualDbl(1.0, std::nan("")));
    EXPECT_FALSE(IsOutOfRangeDbl(10.0000005, 0.0, 10.0));
    EXPECT_TRUE(IsOutOfRangeDbl(10.00001, 0.0, 10.0));
    EXPECT_TRUE(IsOutOfRangeDbl(-0.00001, 0.0, 10.0));
    EXPECT_TRUE(IsOutOfRangeDbl(std::nan(""), 0.0, 10.0));
}

}  // namespace
