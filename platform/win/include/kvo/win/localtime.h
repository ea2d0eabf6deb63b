// Calendar time: the runtime's 64-bit time functions and the Windows
// SYSTEMTIME / FILETIME calls. Local time follows the process time zone (TZ).
#pragma once

#include <ctime>
#include <cwchar>

#include "kvo/win/error.h"
#include "kvo/win/types.h"

using __time64_t = std::int64_t;
using __time32_t = std::int32_t;
using errno_t = int;

extern "C" {

KVO_API __time64_t _time64(__time64_t* out);
// 0 on success, EINVAL for a null pointer or a time the runtime refuses
// (negative, or past the year 3000).
KVO_API errno_t _localtime64_s(struct tm* out, const __time64_t* time);
KVO_API errno_t _gmtime64_s(struct tm* out, const __time64_t* time);
KVO_API __time64_t _mktime64(struct tm* time);
KVO_API __time64_t _mkgmtime64(struct tm* time);
KVO_API void _tzset();

// FILETIME: 100-ns intervals since 1601-01-01 UTC.
KVO_API void GetSystemTime(LPSYSTEMTIME out);
KVO_API void GetLocalTime(LPSYSTEMTIME out);
KVO_API void GetSystemTimeAsFileTime(LPFILETIME out);
KVO_API BOOL SystemTimeToFileTime(const SYSTEMTIME* in, LPFILETIME out);
KVO_API BOOL FileTimeToSystemTime(const FILETIME* in, LPSYSTEMTIME out);
KVO_API BOOL FileTimeToLocalFileTime(const FILETIME* in, LPFILETIME out);
KVO_API BOOL LocalFileTimeToFileTime(const FILETIME* in, LPFILETIME out);
KVO_API LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

}  // extern "C"

namespace kvo::win {
// Conversions between FILETIME ticks and Unix time in 100-ns units.
inline constexpr std::int64_t kFileTimeUnixEpoch = 116444736000000000LL;
KVO_API std::int64_t fileTimeToTicks(const FILETIME& ft);
KVO_API FILETIME ticksToFileTime(std::int64_t ticks);
}  // namespace kvo::win
