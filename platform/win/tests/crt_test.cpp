// The runtime's bounded string functions, conversions and calendar time.
#include <gtest/gtest.h>
#include <tchar.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

TEST(Crt, BoundedCopies) {
    wchar_t buf[6];
    // The call under test is an argument, so it has already changed buf when the body compares it.
    auto run = [&](const char* what, errno_t r, errno_t expected, const wchar_t* text) {
        EXPECT_EQ(r, expected) << what;
        EXPECT_STREQ(buf, text) << what;
    };
    // Five characters and the terminator fill the six elements exactly; the next case needs seven
    // and leaves an empty string.
    run("fits", wcscpy_s(buf, 6, L"abcde"), 0, L"abcde");
    run("too long empties", wcscpy_s(buf, 6, L"abcdef"), ERANGE, L"");
    run("count cuts", wcsncpy_s(buf, 6, L"abcdef", 3), 0, L"abc");
    // With _TRUNCATE the part that fits is kept and reported as STRUNCATE, where a plain copy
    // would empty the buffer.
    run("truncate", wcsncpy_s(buf, 6, L"abcdefgh", _TRUNCATE), STRUNCATE, L"abcde");
    wcscpy_s(buf, 6, L"ab");
    run("append", wcscat_s(buf, 6, L"cd"), 0, L"abcd");
    // "abcd" plus "xy" needs seven elements, and the failure also loses the text that was there
    // before.
    run("append too long", wcscat_s(buf, 6, L"xy"), ERANGE, L"");
    run("null source", wcscpy_s(buf, 6, nullptr), EINVAL, L"");
    _tcscpy_s(buf, _countof(buf), _T("tchar"));
    EXPECT_STREQ(buf, L"tchar");

    // Nonzero bytes make the zero fill after the failed copy visible.
    char dst[4] = {1, 2, 3, 4};
    EXPECT_EQ(memcpy_s(dst, 4, "abcdef", 6), ERANGE);
    EXPECT_EQ(dst[0], 0);  // zero-filled on failure
    // Four bytes take in the terminator, so dst can be compared as a string.
    EXPECT_EQ(memcpy_s(dst, 4, "abc", 4), 0);
    EXPECT_STREQ(dst, "abc");
}

TEST(Crt, NumbersAndCase) {
    EXPECT_EQ(_ttoi(_T("  -42xyz")), -42);
    EXPECT_EQ(_wtoi(L"abc"), 0);
    // Out-of-range numbers stop at the nearest limit instead of wrapping.
    EXPECT_EQ(_wtoi(L"99999999999"), INT_MAX);
    EXPECT_EQ(_wtoi(L"-99999999999"), INT_MIN);
    EXPECT_EQ(_wtoi64(L"-9223372036854775808"), INT64_MIN);
    EXPECT_DOUBLE_EQ(_tstof(_T("2.5")), 2.5);
    EXPECT_EQ(_tcstol(_T("0x1F"), nullptr, 16), 31);
    wchar_t buf[40];
    EXPECT_EQ(_itot_s(-255, buf, 40, 10), 0);
    EXPECT_STREQ(buf, L"-255");
    EXPECT_EQ(_itow_s(255, buf, 40, 16), 0);
    EXPECT_STREQ(buf, L"ff");
    // In base 16 a negative value prints as its 32-bit pattern; the minus sign belongs to base 10.
    EXPECT_EQ(_itow_s(-1, buf, 40, 16), 0);
    EXPECT_STREQ(buf, L"ffffffff");
    // "12345" needs six elements with its terminator, and only three are offered.
    EXPECT_EQ(_itow_s(12345, buf, 3, 10), ERANGE);
    EXPECT_EQ(_tcsicmp(_T("Static"), _T("STATIC")), 0);
    // Only three characters count, so this compares "abc" with "abd" and the fourth never matters.
    EXPECT_LT(_wcsnicmp(L"abcX", L"ABDx", 3), 0);
    EXPECT_EQ(lstrcmpi(L"Edit", L"EDIT"), 0);
    EXPECT_EQ(lstrlen(L"four"), 4);
    EXPECT_EQ(lstrlen(nullptr), 0);
    EXPECT_STREQ(_tsetlocale(LC_NUMERIC, nullptr), L"C");
}

TEST(Crt, CalendarTime) {
    // 2024-02-29 12:34:56.789 UTC, a leap day.
    SYSTEMTIME st{2024, 2, 0, 29, 12, 34, 56, 789};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    std::int64_t ticks = kvo::win::fileTimeToTicks(ft);
    // File times count 100 ns steps, so dividing by 10000000 gives whole seconds and drops the 789
    // ms.
    EXPECT_EQ((ticks - kvo::win::kFileTimeUnixEpoch) / 10000000, 1709210096);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wMonth, 2);
    EXPECT_EQ(back.wDay, 29);
    // The input held 0 for the weekday, so the 4 is worked out from the date.
    EXPECT_EQ(back.wDayOfWeek, 4);  // Thursday
    EXPECT_EQ(back.wMilliseconds, 789);

    SYSTEMTIME bad{2023, 2, 0, 29, 0, 0, 0, 0};  // no leap day in 2023
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    // Now, in both forms, agrees within a second.
    SYSTEMTIME now{};
    GetSystemTime(&now);
    FILETIME nowFt;
    GetSystemTimeAsFileTime(&nowFt);
    ASSERT_TRUE(SystemTimeToFileTime(&now, &ft));
    EXPECT_LT(std::llabs(kvo::win::fileTimeToTicks(nowFt) - kvo::win::fileTimeToTicks(ft)), 10000000);

    struct tm tm;
    __time64_t t = 1709210096;
    EXPECT_EQ(_gmtime64_s(&tm, &t), 0);
    EXPECT_EQ(tm.tm_hour, 12);
    // Converting back must give the same second, which ties the two UTC functions together.
    EXPECT_EQ(_mkgmtime64(&tm), t);
    __time64_t negative = -1;
    EXPECT_EQ(_localtime64_s(&tm, &negative), EINVAL);
    wchar_t text[32];
    // Clears the fields set by the calls above. tm_year counts from 1900 and tm_mon from 0, so 124
    // and 1 mean February 2024.
    tm = {};
    tm.tm_year = 124;
    tm.tm_mon = 1;
    tm.tm_mday = 29;
    tm.tm_hour = 7;
    ASSERT_GT(_tcsftime(text, 32, _T("%Y%m%d%H%M%S"), &tm), 0u);
    EXPECT_STREQ(text, L"20240229070000");
}
