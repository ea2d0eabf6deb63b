// CTime and CTimeSpan under fixed time zones.
#include <gtest/gtest.h>

#include <afx.h>

#include <cstdlib>
#include <string>

namespace {

// Switches the process's time zone for one scope and puts the old one back on every way out,
// including a failed assertion. The zone is shared by the whole process, so guards must nest and
// not overlap between threads.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* tz) {
        // The value is copied because a later setenv may invalidate the pointer. The flag tells an
        // unset variable from an empty one.
        if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
        setenv("TZ", tz, 1);
        // The C runtime keeps its own zone data, which changes only when TZ is read again.
        _tzset();
    }
    ~ZoneGuard() {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        _tzset();
    }

private:
    std::string saved_;
    bool had_ = false;
};

TEST(TimeTest, FormatsInTheLocalZone) {
    // 2024-01-31 13:25:03 UTC.
    const CTime t(static_cast<__time64_t>(1706707503));
    struct Case {
        const char* tz;
        const wchar_t* local;
        int hour;
    };
    // In a TZ string the offset counts westwards: CET-1 is an hour ahead of UTC, so 13 becomes 14,
    // and EST5 gives 13 - 5 = 8. The date is in January, so no summer rule applies.
    const Case cases[] = {
        {"UTC0", L"20240131132503", 13},
        {"CET-1CEST,M3.5.0,M10.5.0/3", L"20240131142503", 14},
        {"EST5EDT,M3.2.0,M11.1.0", L"20240131082503", 8},
    };
    for (const auto& c : cases) {
        ZoneGuard zone(c.tz);
        EXPECT_EQ(t.Format(L"%Y%m%d%H%M%S"), c.local) << c.tz;
        EXPECT_EQ(t.GetHour(), c.hour) << c.tz;
        EXPECT_EQ(t.FormatGmt(L"%H:%M"), L"13:25") << c.tz;
    }
}

TEST(TimeTest, BuildsFromLocalFieldsAndChecksThem) {
    ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // The reverse of the test above: 14:25:03 in this zone is 13:25:03 UTC, the same 1706707503.
    CTime t(2024, 1, 31, 14, 25, 3);
    EXPECT_EQ(t.GetTime(), 1706707503);
    EXPECT_EQ(t.GetYear(), 2024);
    EXPECT_EQ(t.GetMonth(), 1);
    EXPECT_EQ(t.GetDay(), 31);
    // Days count from Sunday as 1.
    EXPECT_EQ(t.GetDayOfWeek(), 4);  // a Wednesday
    CTime summer(2024, 7, 1, 12, 0, 0);
    EXPECT_EQ(summer.FormatGmt(L"%H"), L"10") << "summer time applies";

    struct Bad {
        int y, mo, d, h, mi, s;
    };
    // Each row puts a single field just outside its range, so an accepted row points to the check
    // that failed.
    for (const Bad& b : {Bad{1899, 1, 1, 0, 0, 0}, Bad{2024, 13, 1, 0, 0, 0}, Bad{2024, 1, 0, 0, 0, 0},
                         Bad{2024, 1, 1, 24, 0, 0}, Bad{2024, 1, 1, 0, 60, 0}, Bad{2024, 1, 1, 0, 0, 60}}) {
        try {
            CTime bad(b.y, b.mo, b.d, b.h, b.mi, b.s);
            ADD_FAILURE() << "accepted " << b.y << "-" << b.mo << "-" << b.d;
        } catch (CInvalidArgException* e) {
            // Framework exceptions are caught by pointer and released through Delete, which frees
            // only those that were allocated for it.
            e->Delete();
        }
    }
    // A time the calendar functions refuse formats as nothing.
    EXPECT_EQ(CTime(static_cast<__time64_t>(-5)).Format(L"%Y"), L"");
}

TEST(TimeTest, SpansAndArithmetic) {
    // The total is 86400 + 2 * 3600 + 3 * 60 + 4 = 93784 seconds, while the getters below return
    // the separate parts.
    CTimeSpan span(1, 2, 3, 4);
    EXPECT_EQ(span.GetTotalSeconds(), 93784);
    EXPECT_EQ(span.GetDays(), 1);
    EXPECT_EQ(span.GetHours(), 2);
    EXPECT_EQ(span.GetMinutes(), 3);
    EXPECT_EQ(span.GetSeconds(), 4);
    EXPECT_EQ(span.Format(L"%D days %H:%M:%S %%"), L"1 days 02:03:04 %");
    CTime a(static_cast<__time64_t>(1000));
    CTime b = a + span;
    EXPECT_EQ((b - a).GetTotalSeconds(), 93784);
    EXPECT_TRUE(a < b);
    EXPECT_EQ(b - span, a);
}

}  // namespace
