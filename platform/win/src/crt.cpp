#include "kvo/win/crt.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <mutex>
#include <string>
#include <type_traits>

#include "kvo/win/codepage.h"
#include "kvo/win/format.h"

namespace {

template <class C>
std::size_t len(const C* s) {
    return std::char_traits<C>::length(s);
}

template <class C>
errno_t copyS(C* dest, rsize_t size, const C* src, rsize_t count, bool append) {
    if (!dest || size == 0) return EINVAL;
    if (!src) {
        dest[0] = 0;
        return EINVAL;
    }
    std::size_t start = 0;
    if (append) {
        while (start < size && dest[start]) ++start;
        if (start == size) {  // destination not terminated
            dest[0] = 0;
            return EINVAL;
        }
    }
    std::size_t n = len(src);
    if (count != _TRUNCATE && count < n) n = count;
    std::size_t room = size - start - 1;
    if (n > room) {
        if (count == _TRUNCATE) {
            std::char_traits<C>::copy(dest + start, src, room);
            dest[start + room] = 0;
            return STRUNCATE;
        }
        dest[0] = 0;
        return ERANGE;
    }
    std::char_traits<C>::move(dest + start, src, n);
    dest[start + n] = 0;
    return 0;
}

template <class C>
int compareNoCase(const C* a, const C* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i, ++a, ++b) {
        wint_t x, y;
        if constexpr (sizeof(C) == 1) {
            x = static_cast<wint_t>(std::tolower(static_cast<unsigned char>(*a)));
            y = static_cast<wint_t>(std::tolower(static_cast<unsigned char>(*b)));
        } else {
            x = std::towlower(static_cast<wint_t>(*a));
            y = std::towlower(static_cast<wint_t>(*b));
        }
        if (x != y) return x < y ? -1 : 1;
        if (*a == 0) return 0;
    }
    return 0;
}

// Integer parsing as the runtime: white space, sign, decimal digits; clamps
// to the type's range.
template <class C, class T>
T parseInt(const C* s) {
    if (!s) return 0;
    while (*s && (sizeof(C) == 1 ? std::isspace(static_cast<unsigned char>(*s)) : std::iswspace(static_cast<wint_t>(*s))))
        ++s;
    bool neg = false;
    if (*s == C('-') || *s == C('+')) neg = *s++ == C('-');
    unsigned long long v = 0;
    bool overflow = false;
    for (; *s >= C('0') && *s <= C('9'); ++s) {
        if (v > (ULLONG_MAX - 9) / 10) overflow = true;
        if (!overflow) v = v * 10 + static_cast<unsigned>(*s - C('0'));
    }
    using L = std::numeric_limits<T>;
    if (neg) {
        if (overflow || v > static_cast<unsigned long long>(L::max()) + 1ULL) return L::min();
        return static_cast<T>(0ULL - v);  // modular conversion, exact for the type's minimum
    }
    if (overflow || v > static_cast<unsigned long long>(L::max())) return L::max();
    return static_cast<T>(v);
}

template <class C>
errno_t toRadix(unsigned long long v, bool negative, C* buffer, std::size_t size, int radix) {
    if (!buffer || size == 0) return EINVAL;
    if (radix < 2 || radix > 36) {
        buffer[0] = 0;
        return EINVAL;
    }
    C tmp[72];
    int n = 0;
    do {
        int d = static_cast<int>(v % static_cast<unsigned>(radix));
        tmp[n++] = static_cast<C>(d < 10 ? '0' + d : 'a' + d - 10);
        v /= static_cast<unsigned>(radix);
    } while (v);
    if (negative) tmp[n++] = C('-');
    if (static_cast<std::size_t>(n) + 1 > size) {
        buffer[0] = 0;
        return ERANGE;
    }
    for (int i = 0; i < n; ++i) buffer[i] = tmp[n - 1 - i];
    buffer[n] = 0;
    return 0;
}

template <class T, class C>
errno_t signedToRadix(T v, C* buffer, std::size_t size, int radix) {
    // Only decimal shows a sign; other radixes print the two's complement
    // bits of the value's own width.
    using U = std::make_unsigned_t<T>;
    if (radix == 10 && v < 0) return toRadix(static_cast<U>(0U - static_cast<U>(v)), true, buffer, size, radix);
    return toRadix(static_cast<U>(v), false, buffer, size, radix);
}

// Applies the mode rules of the _s / _sn / plain functions.
template <class C>
int printInto(C* buffer, std::size_t size, std::size_t count, int mode, const C* format, va_list args) {
    using kvo::win::detail::PrintMode;
    std::basic_string<C> text = kvo::win::formatV(format, args);
    if (!format) {
        if (buffer && size) buffer[0] = 0;
        errno = EINVAL;
        return -1;
    }
    switch (mode) {
        case PrintMode::kUnbounded:
            std::char_traits<C>::copy(buffer, text.c_str(), text.size() + 1);
            return static_cast<int>(text.size());
        case PrintMode::kCount: {
            // Windows' _snprintf: fills up to count, NUL only when it fits; -1 when cut.
            if (text.size() < count) {
                std::char_traits<C>::copy(buffer, text.c_str(), text.size() + 1);
                return static_cast<int>(text.size());
            }
            std::char_traits<C>::copy(buffer, text.data(), count);
            return text.size() == count ? static_cast<int>(count) : -1;
        }
        case PrintMode::kSecureCount: {
            if (!buffer || size == 0) {
                errno = EINVAL;
                return -1;
            }
            std::size_t limit = count == _TRUNCATE ? size - 1 : std::min(count, size - 1);
            if (count != _TRUNCATE && count >= size && text.size() >= size) {
                buffer[0] = 0;
                errno = ERANGE;
                return -1;
            }
            if (text.size() > limit) {
                std::char_traits<C>::copy(buffer, text.data(), limit);
                buffer[limit] = 0;
                return -1;
            }
            std::char_traits<C>::copy(buffer, text.c_str(), text.size() + 1);
            return static_cast<int>(text.size());
        }
        case PrintMode::kSecure:
        default:
            if (!buffer || size == 0) {
                errno = EINVAL;
                return -1;
            }
            if (text.size() >= size) {
                buffer[0] = 0;
                errno = ERANGE;
                return -1;
            }
            std::char_traits<C>::copy(buffer, text.c_str(), text.size() + 1);
            return static_cast<int>(text.size());
    }
}

std::mutex g_localeLock;
wchar_t g_localeAnswer[256];

}  // namespace

namespace kvo::win::detail {

int swprintfRaw(wchar_t* buffer, std::size_t size, std::size_t count, int mode, const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = printInto(buffer, size, count, mode, format, ap);
    va_end(ap);
    return r;
}

int sprintfRaw(char* buffer, std::size_t size, std::size_t count, int mode, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = printInto(buffer, size, count, mode, format, ap);
    va_end(ap);
    return r;
}

int fwprintfRaw(FILE* file, const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = kvo_vfwprintf(file, format, ap);
    va_end(ap);
    return r;
}

int scwprintfRaw(const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = static_cast<int>(kvo::win::formatV(format, ap).size());
    va_end(ap);
    return r;
}

int scprintfRaw(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = static_cast<int>(kvo::win::formatV(format, ap).size());
    va_end(ap);
    return r;
}

}  // namespace kvo::win::detail

extern "C" {

errno_t strcpy_s(char* d, rsize_t n, const char* s) { return copyS(d, n, s, _TRUNCATE - 1, false); }
errno_t strncpy_s(char* d, rsize_t n, const char* s, rsize_t c) { return copyS(d, n, s, c, false); }
errno_t strcat_s(char* d, rsize_t n, const char* s) { return copyS(d, n, s, _TRUNCATE - 1, true); }
errno_t wcscpy_s(wchar_t* d, rsize_t n, const wchar_t* s) { return copyS(d, n, s, _TRUNCATE - 1, false); }
errno_t wcsncpy_s(wchar_t* d, rsize_t n, const wchar_t* s, rsize_t c) { return copyS(d, n, s, c, false); }
errno_t wcscat_s(wchar_t* d, rsize_t n, const wchar_t* s) { return copyS(d, n, s, _TRUNCATE - 1, true); }
errno_t wcsncat_s(wchar_t* d, rsize_t n, const wchar_t* s, rsize_t c) { return copyS(d, n, s, c, true); }

errno_t memcpy_s(void* dest, rsize_t destSize, const void* src, rsize_t count) {
    if (count == 0) return 0;
    if (!dest) return EINVAL;
    if (!src) {
        std::memset(dest, 0, destSize);
        return EINVAL;
    }
    if (destSize < count) {
        std::memset(dest, 0, destSize);
        return ERANGE;
    }
    std::memcpy(dest, src, count);
    return 0;
}

errno_t memmove_s(void* dest, rsize_t destSize, const void* src, rsize_t count) {
    if (count == 0) return 0;
    if (!dest || !src) return EINVAL;
    if (destSize < count) return ERANGE;
    std::memmove(dest, src, count);
    return 0;
}

int _stricmp(const char* a, const char* b) { return compareNoCase(a, b, SIZE_MAX); }
int _strnicmp(const char* a, const char* b, std::size_t n) { return compareNoCase(a, b, n); }
int _wcsicmp(const wchar_t* a, const wchar_t* b) { return compareNoCase(a, b, SIZE_MAX); }
int _wcsnicmp(const wchar_t* a, const wchar_t* b, std::size_t n) { return compareNoCase(a, b, n); }

wchar_t* _wcsdup(const wchar_t* s) {
    if (!s) return nullptr;
    std::size_t n = std::wcslen(s) + 1;
    auto* r = static_cast<wchar_t*>(std::malloc(n * sizeof(wchar_t)));
    if (r) std::wmemcpy(r, s, n);
    return r;
}
char* _strdup(const char* s) { return s ? strdup(s) : nullptr; }

errno_t _wcsupr_s(wchar_t* s, std::size_t size) {
    if (!s || size == 0) return EINVAL;
    if (wcsnlen(s, size) == size) {
        s[0] = 0;
        return EINVAL;
    }
    for (; *s; ++s) *s = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(*s)));
    return 0;
}
errno_t _wcslwr_s(wchar_t* s, std::size_t size) {
    if (!s || size == 0) return EINVAL;
    if (wcsnlen(s, size) == size) {
        s[0] = 0;
        return EINVAL;
    }
    for (; *s; ++s) *s = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(*s)));
    return 0;
}
wchar_t* _wcsupr(wchar_t* s) {
    for (wchar_t* p = s; p && *p; ++p) *p = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(*p)));
    return s;
}
wchar_t* _wcslwr(wchar_t* s) {
    for (wchar_t* p = s; p && *p; ++p) *p = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(*p)));
    return s;
}
char* _strupr(char* s) {
    for (char* p = s; p && *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return s;
}
char* _strlwr(char* s) {
    for (char* p = s; p && *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return s;
}

int _wtoi(const wchar_t* s) { return parseInt<wchar_t, int>(s); }
std::int32_t _wtol(const wchar_t* s) { return parseInt<wchar_t, std::int32_t>(s); }
std::int64_t _wtoi64(const wchar_t* s) { return parseInt<wchar_t, std::int64_t>(s); }
std::int64_t _atoi64(const char* s) { return parseInt<char, std::int64_t>(s); }
double _wtof(const wchar_t* s) { return s ? std::wcstod(s, nullptr) : 0.0; }

errno_t _itow_s(int v, wchar_t* b, std::size_t n, int r) { return signedToRadix(v, b, n, r); }
errno_t _ltow_s(std::int32_t v, wchar_t* b, std::size_t n, int r) { return signedToRadix(v, b, n, r); }
errno_t _ultow_s(std::uint32_t v, wchar_t* b, std::size_t n, int r) { return toRadix(v, false, b, n, r); }
errno_t _i64tow_s(std::int64_t v, wchar_t* b, std::size_t n, int r) { return signedToRadix(v, b, n, r); }
errno_t _ui64tow_s(std::uint64_t v, wchar_t* b, std::size_t n, int r) { return toRadix(v, false, b, n, r); }
errno_t _itoa_s(int v, char* b, std::size_t n, int r) {
    return signedToRadix(v, b, n, r);
}
errno_t _ltoa_s(std::int32_t v, char* b, std::size_t n, int r) { return signedToRadix(v, b, n, r); }
wchar_t* _itow(int v, wchar_t* b, int r) {
    // 33 characters hold any int in any radix with its sign and NUL.
    signedToRadix(v, b, 34, r);
    return b;
}
char* _itoa(int v, char* b, int r) {
    signedToRadix(v, b, 34, r);
    return b;
}

wchar_t* _wsetlocale(int category, const wchar_t* locale) {
    std::lock_guard g(g_localeLock);
    const char* r;
    if (locale) {
        std::string narrow = kvo::win::toUtf8(locale);
        r = std::setlocale(category, narrow.c_str());
    } else {
        r = std::setlocale(category, nullptr);
    }
    if (!r) return nullptr;
    std::wstring w = kvo::win::fromUtf8(r);
    std::size_t n = std::min(w.size(), std::size(g_localeAnswer) - 1);
    std::wmemcpy(g_localeAnswer, w.data(), n);
    g_localeAnswer[n] = 0;
    return g_localeAnswer;
}

int lstrlenW(LPCWSTR s) { return s ? static_cast<int>(std::wcslen(s)) : 0; }
int lstrlenA(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }
LPWSTR lstrcpyW(LPWSTR d, LPCWSTR s) {
    if (!d || !s) return nullptr;
    return std::wcscpy(d, s);
}
LPWSTR lstrcpynW(LPWSTR d, LPCWSTR s, int max) {
    if (!d || !s || max <= 0) return d;
    int i = 0;
    for (; i < max - 1 && s[i]; ++i) d[i] = s[i];
    d[i] = 0;
    return d;
}
LPWSTR lstrcatW(LPWSTR d, LPCWSTR s) {
    if (!d || !s) return nullptr;
    return std::wcscat(d, s);
}
int lstrcmpW(LPCWSTR a, LPCWSTR b) {
    int r = std::wcscoll(a ? a : L"", b ? b : L"");
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}
int lstrcmpiW(LPCWSTR a, LPCWSTR b) { return _wcsicmp(a ? a : L"", b ? b : L""); }

int kvo_vswprintf_s(wchar_t* b, std::size_t n, const wchar_t* f, va_list a) {
    return printInto(b, n, 0, kvo::win::detail::kSecure, f, a);
}
int kvo_vsnwprintf_s(wchar_t* b, std::size_t n, std::size_t c, const wchar_t* f, va_list a) {
    return printInto(b, n, c, kvo::win::detail::kSecureCount, f, a);
}
int kvo_vsnwprintf(wchar_t* b, std::size_t c, const wchar_t* f, va_list a) {
    return printInto(b, c, c, kvo::win::detail::kCount, f, a);
}
int kvo_vsprintf_s(char* b, std::size_t n, const char* f, va_list a) {
    return printInto(b, n, 0, kvo::win::detail::kSecure, f, a);
}
int kvo_vsnprintf_s(char* b, std::size_t n, std::size_t c, const char* f, va_list a) {
    return printInto(b, n, c, kvo::win::detail::kSecureCount, f, a);
}
int kvo_vsnprintf(char* b, std::size_t c, const char* f, va_list a) {
    return printInto(b, c, c, kvo::win::detail::kCount, f, a);
}
int kvo_vscwprintf(const wchar_t* f, va_list a) { return static_cast<int>(kvo::win::formatV(f, a).size()); }
int kvo_vscprintf(const char* f, va_list a) { return static_cast<int>(kvo::win::formatV(f, a).size()); }

int kvo_vfwprintf(FILE* file, const wchar_t* format, va_list args) {
    std::wstring text = kvo::win::formatV(format, args);
    std::string bytes = kvo::win::toAnsi(text);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return -1;
    return static_cast<int>(text.size());
}

int kvo_fputws(const wchar_t* text, FILE* file) {
    if (!text || !file) return EOF;
    std::string bytes = kvo::win::toAnsi(text);
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 0 : EOF;
}

wchar_t* kvo_fgetws(wchar_t* buffer, int count, FILE* file) {
    if (!buffer || count <= 0 || !file) return nullptr;
    // Each byte of the ANSI code page is one character.
    std::string line;
    int c = 0;
    while (static_cast<int>(line.size()) < count - 1 && (c = std::fgetc(file)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    if (line.empty()) return nullptr;
    std::wstring w = kvo::win::fromAnsi(line);
    std::wmemcpy(buffer, w.data(), w.size());
    buffer[w.size()] = 0;
    return buffer;
}

}  // extern "C"
