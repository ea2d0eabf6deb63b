/*
 * Provides the Windows clock and time-conversion calls over the POSIX time functions. The Win32
 * calls meet in one form, a signed count of 100-ns ticks on the FILETIME scale: the clock is read
 * into ticks, and calendar fields are built from them or turned into them through a UTC struct tm.
 * Local time is those ticks moved by the zone offset in force at that moment. The C runtime calls
 * work on Unix seconds instead and accept only 0 to kMaxTime.
 */
#include "kvo/win/localtime.h"

#include <cerrno>
#include <ctime>
#include <sys/time.h>

namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
// The Windows runtime refuses times past 3000-12-31 23:59:59 UTC.
constexpr __time64_t kMaxTime = 32535215999LL;

// Checks every field used later before writing tm, so a refused input leaves tm untouched.
// Milliseconds are checked although tm cannot hold them, because SystemTimeToFileTime adds them
// afterwards. Days up to 31 pass for any month here; the caller checks them against the month.
bool toTm(const SYSTEMTIME& st, struct tm& tm) {
    if (st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wDay > 31 || st.wHour > 23 || st.wMinute > 59 ||
        st.wSecond > 59 || st.wMilliseconds > 999 || st.wYear < 1601 || st.wYear > 30827)
        return false;
    tm = {};
    // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    tm.tm_year = st.wYear - 1900;
    tm.tm_mon = st.wMonth - 1;
    tm.tm_mday = st.wDay;
    tm.tm_hour = st.wHour;
    tm.tm_min = st.wMinute;
    tm.tm_sec = st.wSecond;
    return true;
}

// The reverse of toTm, with the weekday as well: tm_wday and wDayOfWeek both count from Sunday as
// 0. The milliseconds come separately because tm has no field for them.
void fromTm(const struct tm& tm, int ms, SYSTEMTIME& st) {
    st.wYear = static_cast<WORD>(tm.tm_year + 1900);
    st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st.wDay = static_cast<WORD>(tm.tm_mday);
    st.wHour = static_cast<WORD>(tm.tm_hour);
    st.wMinute = static_cast<WORD>(tm.tm_min);
    st.wSecond = static_cast<WORD>(tm.tm_sec);
    st.wMilliseconds = static_cast<WORD>(ms);
}

std::int64_t nowTicks() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // Dividing by 100 drops what is finer than a tick: half a second, 500000000 ns, adds 5000000
    // ticks.
    return kvo::win::kFileTimeUnixEpoch + static_cast<std::int64_t>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100;
}

// Seconds and 100-ns remainder since the Unix epoch, floored.
void splitTicks(std::int64_t ticks, std::int64_t& seconds, std::int64_t& rest) {
    std::int64_t t = ticks - kvo::win::kFileTimeUnixEpoch;
    seconds = t / kTicksPerSecond;
    rest = t % kTicksPerSecond;
    // Division rounds toward zero, so times before 1970 need this step to keep rest in 0 to
    // 9999999. One tick before the epoch first gives 0 and -1, then -1 second and 9999999 ticks.
    if (rest < 0) rest += kTicksPerSecond, --seconds;
}

std::int64_t localOffsetSeconds(time_t utc) {
    struct tm tm;
    localtime_r(&utc, &tm);
    // Seconds east of UTC with daylight saving included, such as 3600 for UTC+1, so adding it to
    // UTC gives local time.
    return tm.tm_gmtoff;
}

}  // namespace

namespace kvo::win {
std::int64_t fileTimeToTicks(const FILETIME& ft) {
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 4294967298.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}
FILETIME ticksToFileTime(std::int64_t ticks) {
    auto u = static_cast<std::uint64_t>(ticks);
    return FILETIME{static_cast<DWORD>(u & 0xFFFFFFFFu), static_cast<DWORD>(u >> 32)};
}
}  // namespace kvo::win

extern "C" {

__time64_t _time64(__time64_t* out) {
    __time64_t t = static_cast<__time64_t>(time(nullptr));
    if (out) *out = t;
    return t;
}

errno_t _localtime64_s(struct tm* out, const __time64_t* t) {
    if (!out) return EINVAL;
    if (!t || *t < 0 || *t > kMaxTime) {
        *out = {};
        // A refused time still overwrites the caller's struct, so an ignored error shows as -1
        // fields and not as an old date.
        out->tm_year = out->tm_mon = out->tm_mday = out->tm_hour = out->tm_min = out->tm_sec = -1;
        return EINVAL;
    }
    time_t tt = static_cast<time_t>(*t);
    if (!localtime_r(&tt, out)) return EINVAL;
    return 0;
}

errno_t _gmtime64_s(struct tm* out, const __time64_t* t) {
    if (!out) return EINVAL;
    if (!t || *t < 0 || *t > kMaxTime) {
        *out = {};
        out->tm_year = out->tm_mon = out->tm_mday = out->tm_hour = out->tm_min = out->tm_sec = -1;
        return EINVAL;
    }
    time_t tt = static_cast<time_t>(*t);
    if (!gmtime_r(&tt, out)) return EINVAL;
    return 0;
}

__time64_t _mktime64(struct tm* t) {
    if (!t) return -1;
    // mktime reads the fields as local time and normalizes them in place, so the caller's struct
    // may change even when the range test then returns -1.
    time_t r = mktime(t);
    if (r < 0 || r > kMaxTime) return -1;
    return static_cast<__time64_t>(r);
}

__time64_t _mkgmtime64(struct tm* t) {
    if (!t) return -1;
    // Like _mktime64, but the fields are read as UTC and the zone plays no part.
    time_t r = timegm(t);
    if (r < 0 || r > kMaxTime) return -1;
    return static_cast<__time64_t>(r);
}

void _tzset() { tzset(); }

void GetSystemTimeAsFileTime(LPFILETIME out) {
    if (out) *out = kvo::win::ticksToFileTime(nowTicks());
}

void GetSystemTime(LPSYSTEMTIME out) {
    if (!out) return;
    FILETIME ft = kvo::win::ticksToFileTime(nowTicks());
    FileTimeToSystemTime(&ft, out);
}

void GetLocalTime(LPSYSTEMTIME out) {
    if (!out) return;
    FILETIME utc = kvo::win::ticksToFileTime(nowTicks());
    FILETIME local;
    // The ticks are moved to local time first and then split as if they were UTC, which yields the
    // local wall clock.
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, out);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* in, LPFILETIME out) {
    struct tm tm;
    if (!in || !out || !toTm(*in, tm)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Check the day against the month (timegm would silently roll over).
    struct tm check = tm;
    // timegm rewrites its argument, so it gets a copy to compare with. 30 February 2023 comes back
    // as 2 March, both day and month differ, and the call fails.
    time_t secs = timegm(&check);
    if (check.tm_mday != tm.tm_mday || check.tm_mon != tm.tm_mon) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::int64_t ticks = kvo::win::kFileTimeUnixEpoch + static_cast<std::int64_t>(secs) * kTicksPerSecond +
                         static_cast<std::int64_t>(in->wMilliseconds) * 10000;
    *out = kvo::win::ticksToFileTime(ticks);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* in, LPSYSTEMTIME out) {
    if (!in || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::int64_t ticks = kvo::win::fileTimeToTicks(*in);
    // A FILETIME with its top bit set reads as negative here and is refused.
    if (ticks < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::int64_t secs, rest;
    splitTicks(ticks, secs, rest);
    time_t t = static_cast<time_t>(secs);
    struct tm tm;
    if (!gmtime_r(&t, &tm)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // rest / 10000 gives 0 to 999 ms; anything finer is dropped, so a round trip through
    // SYSTEMTIME can lose up to 9999 ticks.
    fromTm(tm, static_cast<int>(rest / 10000), *out);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* in, LPFILETIME out) {
    if (!in || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::int64_t ticks = kvo::win::fileTimeToTicks(*in);
    std::int64_t secs, rest;
    splitTicks(ticks, secs, rest);
    *out = kvo::win::ticksToFileTime(ticks + localOffsetSeconds(static_cast<time_t>(secs)) * kTicksPerSecond);
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* in, LPFILETIME out) {
    if (!in || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::int64_t ticks = kvo::win::fileTimeToTicks(*in);
    std::int64_t secs, rest;
    splitTicks(ticks, secs, rest);
    // The offset of the local time itself, found from the offset at the
    // same wall-clock reading taken as UTC (right except within a DST shift).
    std::int64_t offset = localOffsetSeconds(static_cast<time_t>(secs));
    // The second lookup matters near a clock change. In New York on the spring change day, 05:00
    // local read as UTC gives -18000; looking again at 10:00 UTC gives -14400, so the result is
    // 09:00 UTC.
    offset = localOffsetSeconds(static_cast<time_t>(secs - offset));
    *out = kvo::win::ticksToFileTime(ticks - offset * kTicksPerSecond);
    return TRUE;
}

// Compares as unsigned, so values with the top bit set sort last. Both pointers must be valid.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    auto x = static_cast<std::uint64_t>(kvo::win::fileTimeToTicks(*a));
    auto y = static_cast<std::uint64_t>(kvo::win::fileTimeToTicks(*b));
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // extern "C"
