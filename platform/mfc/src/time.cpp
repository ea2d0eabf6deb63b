// CTime and CTimeSpan.
#include <afx.h>

#include <cwchar>
#include <string>

namespace {

CString formatTm(const struct tm& t, LPCTSTR format) {
    // Leaving early here spares an empty format the whole series of growing buffers, since its
    // result length is 0 at every size.
    if (!format || !*format) return CString();
    // wcsftime answers 0 both for "too small" and for an empty result:
    // grow up to a generous bound, then give up with an empty text.
    for (std::size_t size = 128; size <= 64 * 1024; size *= 4) {
        // The sizes tried are 128, 512, 2048, 8192 and 32768 characters; the next, 131072, is past
        // the limit.
        std::wstring buf(size, L'\0');
        std::size_t n = std::wcsftime(buf.data(), size, format, &t);
        if (n > 0) return CString(buf.c_str(), static_cast<int>(n));
    }
    return CString();
}

}  // namespace

// ---- CTimeSpan -------------------------------------------------------------------------------

CTimeSpan::CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept
    : m_timeSpan(nSecs + 60 * (nMins + 60 * (nHours + static_cast<__time64_t>(24) * lDays))) {}

// Copies the format, replacing each known % pair: a span of 1 day, 2 hours, 3 minutes and 4
// seconds under "%D %H:%M:%S" gives "1 02:03:04". A null format gives an empty text.
CString CTimeSpan::Format(LPCTSTR pFormat) const {
    CString out;
    for (const wchar_t* p = pFormat; p && *p; ++p) {
        // A % that ends the format has no letter after it and is copied as plain text.
        if (*p != L'%' || !p[1]) {
            out += *p;
            continue;
        }
        CString part;
        // The increment moves p onto the letter, so the loop's own step then passes the whole
        // pair.
        switch (*++p) {
        case L'D': part.Format(L"%lld", static_cast<long long>(GetDays())); break;
        case L'H': part.Format(L"%02ld", GetHours()); break;
        case L'M': part.Format(L"%02ld", GetMinutes()); break;
        case L'S': part.Format(L"%02ld", GetSeconds()); break;
        case L'%': part = L"%"; break;
        default:
            // An unknown pair is put back unchanged, so "%x" stays "%x".
            part = L"%";
            part += *p;
            break;
        }
        out += part;
    }
    return out;
}

// ---- CTime -------------------------------------------------------------------------------------

CTime CTime::GetCurrentTime() noexcept { return CTime(_time64(nullptr)); }

BOOL CTime::IsValidFILETIME(const FILETIME& ft) noexcept {
    SYSTEMTIME st{};
    return ::FileTimeToSystemTime(&ft, &st);
}

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST) {
    // _mktime64 would quietly fold a month of 13 into the next year, so such fields are refused
    // beforehand.
    if (nYear < 1900 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31 || nHour < 0 || nHour > 23 || nMin < 0 ||
        nMin > 59 || nSec < 0 || nSec > 59)
        AfxThrowInvalidArgException();
    struct tm t {};
    // struct tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
    t.tm_year = nYear - 1900;
    t.tm_mon = nMonth - 1;
    t.tm_mday = nDay;
    t.tm_hour = nHour;
    t.tm_min = nMin;
    t.tm_sec = nSec;
    // Positive means daylight time, 0 standard time, and a negative value leaves the choice to the
    // library.
    t.tm_isdst = nDST;
    m_time = _mktime64(&t);
    // -1 is the failure value of _mktime64, so a date that passed the range checks can still be
    // refused here.
    if (m_time == -1) AfxThrowInvalidArgException();
}

CTime::CTime(const SYSTEMTIME& st, int nDST)
    : CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nDST) {}

// A FILETIME is in UTC, while the SYSTEMTIME constructor reads its fields as local time, hence the
// conversion to local time first.
CTime::CTime(const FILETIME& ft, int nDST) {
    FILETIME local{};
    SYSTEMTIME st{};
    if (!::FileTimeToLocalFileTime(&ft, &local) || !::FileTimeToSystemTime(&local, &st)) AfxThrowInvalidArgException();
    *this = CTime(st, nDST);
}

struct tm* CTime::GetLocalTm(struct tm* ptm) const {
    if (!ptm) return nullptr;
    return _localtime64_s(ptm, &m_time) == 0 ? ptm : nullptr;
}

struct tm* CTime::GetGmtTm(struct tm* ptm) const {
    if (!ptm) return nullptr;
    return _gmtime64_s(ptm, &m_time) == 0 ? ptm : nullptr;
}

// Fills st with local time; on failure st is left untouched.
bool CTime::GetAsSystemTime(SYSTEMTIME& st) const {
    struct tm t {};
    if (!GetLocalTm(&t)) return false;
    st.wYear = static_cast<WORD>(t.tm_year + 1900);
    st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st.wDay = static_cast<WORD>(t.tm_mday);
    st.wHour = static_cast<WORD>(t.tm_hour);
    st.wMinute = static_cast<WORD>(t.tm_min);
    st.wSecond = static_cast<WORD>(t.tm_sec);
    st.wMilliseconds = 0;
    return true;
}

// A time that cannot be broken down answers -1 in every field.
#define KVO_CTIME_FIELD(name, expr)  \
    int CTime::name() const {        \
        struct tm t {};              \
        return GetLocalTm(&t) ? (expr) : -1; \
    }
// The offsets turn tm counts into calendar ones: tm_year 124 reads 2024, tm_mon 0 reads 1 for
// January, and tm_wday 0 reads 1 for Sunday.
KVO_CTIME_FIELD(GetYear, t.tm_year + 1900)
KVO_CTIME_FIELD(GetMonth, t.tm_mon + 1)
KVO_CTIME_FIELD(GetDay, t.tm_mday)
KVO_CTIME_FIELD(GetHour, t.tm_hour)
KVO_CTIME_FIELD(GetMinute, t.tm_min)
KVO_CTIME_FIELD(GetSecond, t.tm_sec)
KVO_CTIME_FIELD(GetDayOfWeek, t.tm_wday + 1)
#undef KVO_CTIME_FIELD

CString CTime::Format(LPCTSTR pszFormat) const {
    struct tm t {};
    return GetLocalTm(&t) ? formatTm(t, pszFormat) : CString();
}

// Uses UTC fields where Format uses local ones; a time that cannot be broken down gives an empty
// text.
CString CTime::FormatGmt(LPCTSTR pszFormat) const {
    struct tm t {};
    return GetGmtTm(&t) ? formatTm(t, pszFormat) : CString();
}
