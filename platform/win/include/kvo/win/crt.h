// The Windows C runtime's own functions that the module code uses: bounded
// string copies (the _s family), case-insensitive comparisons, number
// conversions, the wide locale call, and the printf family with the Windows
// conventions of kvo/win/format.h. The C library's wide printf functions
// read %s as narrow; code written for Windows must never reach them, so
// swprintf and _snwprintf are redirected here to the Windows-convention
// formatter (define KVO_NO_CRT_REDIRECTS to keep the C library's).
#pragma once

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <type_traits>

#include "kvo/win/cstring.h"
#include "kvo/win/format.h"
#include "kvo/win/types.h"

using errno_t = int;
using rsize_t = std::size_t;
#define _TRUNCATE ((std::size_t)-1)
#ifndef STRUNCATE
#define STRUNCATE 80
#endif

extern "C" {

// Bounded copies: on a too-small destination (without _TRUNCATE) the
// destination becomes "" and the answer is ERANGE; with _TRUNCATE the text is
// cut and the answer is STRUNCATE. Null arguments answer EINVAL.
KVO_API errno_t strcpy_s(char* dest, rsize_t size, const char* src);
KVO_API errno_t strncpy_s(char* dest, rsize_t size, const char* src, rsize_t count);
KVO_API errno_t strcat_s(char* dest, rsize_t size, const char* src);
KVO_API errno_t wcscpy_s(wchar_t* dest, rsize_t size, const wchar_t* src);
KVO_API errno_t wcsncpy_s(wchar_t* dest, rsize_t size, const wchar_t* src, rsize_t count);
KVO_API errno_t wcscat_s(wchar_t* dest, rsize_t size, const wchar_t* src);
KVO_API errno_t wcsncat_s(wchar_t* dest, rsize_t size, const wchar_t* src, rsize_t count);
// A too-small destination is zero-filled and answers ERANGE.
KVO_API errno_t memcpy_s(void* dest, rsize_t destSize, const void* src, rsize_t count);
KVO_API errno_t memmove_s(void* dest, rsize_t destSize, const void* src, rsize_t count);

KVO_API int _stricmp(const char* a, const char* b);
KVO_API int _strnicmp(const char* a, const char* b, std::size_t n);
KVO_API int _wcsicmp(const wchar_t* a, const wchar_t* b);
KVO_API int _wcsnicmp(const wchar_t* a, const wchar_t* b, std::size_t n);
KVO_API wchar_t* _wcsdup(const wchar_t* s);
KVO_API char* _strdup(const char* s);
KVO_API errno_t _wcsupr_s(wchar_t* s, std::size_t size);
KVO_API errno_t _wcslwr_s(wchar_t* s, std::size_t size);
KVO_API wchar_t* _wcsupr(wchar_t* s);
KVO_API wchar_t* _wcslwr(wchar_t* s);
KVO_API char* _strupr(char* s);
KVO_API char* _strlwr(char* s);

// Number parsing as the runtime: leading white space, optional sign,
// digits; nothing parsed answers 0. _wtof uses the locale's decimal point.
KVO_API int _wtoi(const wchar_t* s);
KVO_API std::int32_t _wtol(const wchar_t* s);
KVO_API std::int64_t _wtoi64(const wchar_t* s);
KVO_API std::int64_t _atoi64(const char* s);
KVO_API double _wtof(const wchar_t* s);
KVO_API errno_t _itow_s(int value, wchar_t* buffer, std::size_t size, int radix);
KVO_API errno_t _ltow_s(std::int32_t value, wchar_t* buffer, std::size_t size, int radix);
KVO_API errno_t _ultow_s(std::uint32_t value, wchar_t* buffer, std::size_t size, int radix);
KVO_API errno_t _i64tow_s(std::int64_t value, wchar_t* buffer, std::size_t size, int radix);
KVO_API errno_t _ui64tow_s(std::uint64_t value, wchar_t* buffer, std::size_t size, int radix);
KVO_API errno_t _itoa_s(int value, char* buffer, std::size_t size, int radix);
KVO_API errno_t _ltoa_s(std::int32_t value, char* buffer, std::size_t size, int radix);
KVO_API wchar_t* _itow(int value, wchar_t* buffer, int radix);
KVO_API char* _itoa(int value, char* buffer, int radix);

// setlocale with wide arguments; the answer stays valid until the next call.
KVO_API wchar_t* _wsetlocale(int category, const wchar_t* locale);

// kernel32's string helpers.
KVO_API int lstrlenW(LPCWSTR s);
KVO_API int lstrlenA(LPCSTR s);
KVO_API LPWSTR lstrcpyW(LPWSTR dest, LPCWSTR src);
KVO_API LPWSTR lstrcpynW(LPWSTR dest, LPCWSTR src, int max);
KVO_API LPWSTR lstrcatW(LPWSTR dest, LPCWSTR src);
KVO_API int lstrcmpW(LPCWSTR a, LPCWSTR b);
KVO_API int lstrcmpiW(LPCWSTR a, LPCWSTR b);

// Formatting into buffers (Windows conventions). The _s forms with a too
// small buffer answer -1 and leave "" (or, with count _TRUNCATE, cut text
// and -1); _snwprintf cuts without a NUL when full and answers -1, as the
// Windows runtime does.
KVO_API int kvo_vswprintf_s(wchar_t* buffer, std::size_t size, const wchar_t* format, va_list args);
KVO_API int kvo_vsnwprintf_s(wchar_t* buffer, std::size_t size, std::size_t count, const wchar_t* format,
                             va_list args);
KVO_API int kvo_vsnwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format, va_list args);
KVO_API int kvo_vsprintf_s(char* buffer, std::size_t size, const char* format, va_list args);
KVO_API int kvo_vsnprintf_s(char* buffer, std::size_t size, std::size_t count, const char* format, va_list args);
KVO_API int kvo_vsnprintf(char* buffer, std::size_t count, const char* format, va_list args);
KVO_API int kvo_vscwprintf(const wchar_t* format, va_list args);
KVO_API int kvo_vscprintf(const char* format, va_list args);
KVO_API int kvo_vfwprintf(FILE* file, const wchar_t* format, va_list args);

// Stream text of wide strings goes through the ANSI code page.
KVO_API int kvo_fputws(const wchar_t* text, FILE* file);
KVO_API wchar_t* kvo_fgetws(wchar_t* buffer, int count, FILE* file);

}  // extern "C"

namespace kvo::win::detail {
// Raw variadic forms behind the templates below.
KVO_API int swprintfRaw(wchar_t* buffer, std::size_t size, std::size_t count, int mode, const wchar_t* format, ...);
KVO_API int sprintfRaw(char* buffer, std::size_t size, std::size_t count, int mode, const char* format, ...);
KVO_API int fwprintfRaw(FILE* file, const wchar_t* format, ...);
KVO_API int scwprintfRaw(const wchar_t* format, ...);
KVO_API int scprintfRaw(const char* format, ...);
enum PrintMode : int { kSecure = 0, kSecureCount = 1, kCount = 2, kUnbounded = 3 };
}  // namespace kvo::win::detail

// The printf family. Templates so that CString arguments are handed on as
// their text, and arrays give their own size to the _s forms.
#define KVO_FMT_ARGS kvo::win::detail::formatArg(args)...
template <class... A>
inline int swprintf_s(wchar_t* buffer, std::size_t size, const wchar_t* format, const A&... args) {
    return kvo::win::detail::swprintfRaw(buffer, size, 0, kvo::win::detail::kSecure, format, KVO_FMT_ARGS);
}
template <std::size_t N, class... A>
inline int swprintf_s(wchar_t (&buffer)[N], const wchar_t* format, const A&... args) {
    return kvo::win::detail::swprintfRaw(buffer, N, 0, kvo::win::detail::kSecure, format, KVO_FMT_ARGS);
}
template <class... A>
inline int _snwprintf_s(wchar_t* buffer, std::size_t size, std::size_t count, const wchar_t* format,
                        const A&... args) {
    return kvo::win::detail::swprintfRaw(buffer, size, count, kvo::win::detail::kSecureCount, format, KVO_FMT_ARGS);
}
template <std::size_t N, class... A>
inline int _snwprintf_s(wchar_t (&buffer)[N], std::size_t count, const wchar_t* format, const A&... args) {
    return kvo::win::detail::swprintfRaw(buffer, N, count, kvo::win::detail::kSecureCount, format, KVO_FMT_ARGS);
}
template <class... A>
inline int _snwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format, const A&... args) {
    return kvo::win::detail::swprintfRaw(buffer, count, count, kvo::win::detail::kCount, format, KVO_FMT_ARGS);
}
// The conforming form (size given); also what swprintf means here.
template <class... A>
inline int kvo_swprintf(wchar_t* buffer, std::size_t size, const wchar_t* format, const A&... args) {
    return kvo::win::detail::swprintfRaw(buffer, size, 0, kvo::win::detail::kSecure, format, KVO_FMT_ARGS);
}
// The old unbounded form (_swprintf, _stprintf): arrays still bound it.
template <class... A>
inline int _swprintf(wchar_t* buffer, const wchar_t* format, const A&... args) {
    return kvo::win::detail::swprintfRaw(buffer, 0, 0, kvo::win::detail::kUnbounded, format, KVO_FMT_ARGS);
}
template <std::size_t N, class... A>
inline int _swprintf(wchar_t (&buffer)[N], const wchar_t* format, const A&... args) {
    return kvo::win::detail::swprintfRaw(buffer, N, 0, kvo::win::detail::kSecure, format, KVO_FMT_ARGS);
}
template <class... A>
inline int sprintf_s(char* buffer, std::size_t size, const char* format, const A&... args) {
    return kvo::win::detail::sprintfRaw(buffer, size, 0, kvo::win::detail::kSecure, format, KVO_FMT_ARGS);
}
template <std::size_t N, class... A>
inline int sprintf_s(char (&buffer)[N], const char* format, const A&... args) {
    return kvo::win::detail::sprintfRaw(buffer, N, 0, kvo::win::detail::kSecure, format, KVO_FMT_ARGS);
}
template <class... A>
inline int _snprintf_s(char* buffer, std::size_t size, std::size_t count, const char* format, const A&... args) {
    return kvo::win::detail::sprintfRaw(buffer, size, count, kvo::win::detail::kSecureCount, format, KVO_FMT_ARGS);
}
template <std::size_t N, class... A>
inline int _snprintf_s(char (&buffer)[N], std::size_t count, const char* format, const A&... args) {
    return kvo::win::detail::sprintfRaw(buffer, N, count, kvo::win::detail::kSecureCount, format, KVO_FMT_ARGS);
}
template <class... A>
inline int _snprintf(char* buffer, std::size_t count, const char* format, const A&... args) {
    return kvo::win::detail::sprintfRaw(buffer, count, count, kvo::win::detail::kCount, format, KVO_FMT_ARGS);
}
template <class... A>
inline int _scwprintf(const wchar_t* format, const A&... args) {
    return kvo::win::detail::scwprintfRaw(format, KVO_FMT_ARGS);
}
template <class... A>
inline int _scprintf(const char* format, const A&... args) {
    return kvo::win::detail::scprintfRaw(format, KVO_FMT_ARGS);
}
template <class... A>
inline int kvo_fwprintf(FILE* file, const wchar_t* format, const A&... args) {
    return kvo::win::detail::fwprintfRaw(file, format, KVO_FMT_ARGS);
}
#undef KVO_FMT_ARGS

inline int vswprintf_s(wchar_t* buffer, std::size_t size, const wchar_t* format, va_list args) {
    return kvo_vswprintf_s(buffer, size, format, args);
}
inline int _vsnwprintf_s(wchar_t* buffer, std::size_t size, std::size_t count, const wchar_t* format,
                         va_list args) {
    return kvo_vsnwprintf_s(buffer, size, count, format, args);
}
inline int _vsnwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format, va_list args) {
    return kvo_vsnwprintf(buffer, count, format, args);
}
inline int vsprintf_s(char* buffer, std::size_t size, const char* format, va_list args) {
    return kvo_vsprintf_s(buffer, size, format, args);
}
inline int _vsnprintf_s(char* buffer, std::size_t size, std::size_t count, const char* format, va_list args) {
    return kvo_vsnprintf_s(buffer, size, count, format, args);
}
inline int _vsnprintf(char* buffer, std::size_t count, const char* format, va_list args) {
    return kvo_vsnprintf(buffer, count, format, args);
}
inline int _vscwprintf(const wchar_t* format, va_list args) { return kvo_vscwprintf(format, args); }
inline int _vscprintf(const char* format, va_list args) { return kvo_vscprintf(format, args); }

#ifndef KVO_NO_CRT_REDIRECTS
#define swprintf kvo_swprintf
#define vswprintf kvo_vswprintf_s
#define fwprintf kvo_fwprintf
#define vfwprintf kvo_vfwprintf
#endif

#define lstrlen lstrlenW
#define lstrcpy lstrcpyW
#define lstrcpyn lstrcpynW
#define lstrcat lstrcatW
#define lstrcmp lstrcmpW
#define lstrcmpi lstrcmpiW
#define _wcsicoll _wcsicmp
#define stricmp _stricmp
#define strnicmp _strnicmp
