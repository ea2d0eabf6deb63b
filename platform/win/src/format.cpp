// The one printf engine with the Windows runtime conventions. Each
// conversion is parsed here; numbers are rendered by snprintf with a narrow
// spec built from the parsed fields (so the current LC_NUMERIC decimal point
// is used), text and characters are converted and padded here. Wide formats
// never reach the C library.
#include "kvo/win/format.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "kvo/win/codepage.h"

namespace {

// Widths and precisions beyond this are refused (formatting stops) rather
// than producing absurd allocations.
constexpr int kMaxField = 1 << 20;

// Long and Int32 end up alike for integers: neither has a case in the integer conversions, so both
// read a 32-bit argument.
enum class Size { None, Char, Short, Long, LongLong, Ptr, Int32, Int64, LongDouble, Wide, Narrow };

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    // -1 means not given, which must stay distinct from 0: "%.0f" drops the decimals, while "%f"
    // prints the default six.
    int width = -1;
    int precision = -1;
    Size size = Size::None;
};

template <class C>
void appendAscii(std::basic_string<C>& out, const char* s, std::size_t n) {
    // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended into a
    // wrong wide character.
    for (std::size_t i = 0; i < n; ++i) out += static_cast<C>(static_cast<unsigned char>(s[i]));
}

template <class C>
void pad(std::basic_string<C>& out, int count, C ch) {
    if (count > 0) out.append(static_cast<std::size_t>(count), ch);
}

// Renders one number conversion through snprintf.
template <class C, class T>
bool renderNumber(std::basic_string<C>& out, const Spec& sp, const char* lengthMod, char conv, T value) {
    // Large enough for the longest spec: '%', five flags, a 7-digit width, a dot with a 7-digit
    // precision, "ll", the conversion and the terminator make 25 characters. This relies on
    // formatImpl refusing fields above kMaxField.
    char spec[48];
    char* p = spec;
    *p++ = '%';
    if (sp.left) *p++ = '-';
    if (sp.plus) *p++ = '+';
    if (sp.space) *p++ = ' ';
    if (sp.alt) *p++ = '#';
    if (sp.zero) *p++ = '0';
    int n = 0;
    if (sp.width >= 0) n = std::snprintf(p, spec + sizeof spec - p, "%d", sp.width), p += n;
    if (sp.precision >= 0) n = std::snprintf(p, spec + sizeof spec - p, ".%d", sp.precision), p += n;
    std::size_t lm = std::strlen(lengthMod);
    std::memcpy(p, lengthMod, lm);
    p += lm;
    *p++ = conv;
    *p = 0;
    char small[128];
    int len = std::snprintf(small, sizeof small, spec, value);
    if (len < 0) return false;
    // snprintf returns the full length even when it had to cut. "%200d" reports 200, does not fit
    // into small, and is rendered again into 201 bytes, the last of which is the terminator and is
    // not appended.
    if (static_cast<std::size_t>(len) < sizeof small) {
        appendAscii(out, small, static_cast<std::size_t>(len));
        return true;
    }
    std::string big(static_cast<std::size_t>(len) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec, value);
    appendAscii(out, big.data(), static_cast<std::size_t>(len));
    return true;
}

// Text in the output's character type: narrow text goes through the ANSI
// code page when the output is wide, and the other way round.
template <class C>
std::basic_string<C> toOutput(const char* s, std::size_t n);
// Bytes are read in the ANSI code page, so the result may have fewer characters than n.
template <>
std::basic_string<wchar_t> toOutput<wchar_t>(const char* s, std::size_t n) {
    return kvo::win::fromAnsi(std::string_view(s, n));
}
template <>
std::basic_string<char> toOutput<char>(const char* s, std::size_t n) {
    return std::string(s, n);
}
template <class C>
std::basic_string<C> toOutput(const wchar_t* s, std::size_t n);
template <>
std::basic_string<wchar_t> toOutput<wchar_t>(const wchar_t* s, std::size_t n) {
    return std::wstring(s, n);
}
template <>
std::basic_string<char> toOutput<char>(const wchar_t* s, std::size_t n) {
    return kvo::win::toAnsi(std::wstring_view(s, n));
}

template <class C>
void renderText(std::basic_string<C>& out, const Spec& sp, const std::basic_string<C>& text) {
    // The width counts units of the output type after conversion. Zeros are used only on the left:
    // "%05s" with "ab" gives "000ab", while "%-05s" gives "ab" and three spaces.
    int fill = sp.width > static_cast<int>(text.size()) ? sp.width - static_cast<int>(text.size()) : 0;
    if (!sp.left) pad(out, fill, sp.zero ? C('0') : C(' '));
    out += text;
    if (sp.left) pad(out, fill, C(' '));
}

template <class T>
std::size_t boundedLength(const T* s, int precision) {
    // The precision is tested before s[n] is read, so "%.3s" may take an array of three characters
    // without a terminator.
    std::size_t n = 0;
    while ((precision < 0 || n < static_cast<std::size_t>(precision)) && s[n]) ++n;
    return n;
}

// Whether a %s / %c takes wide text, from the format's width and the size prefix.
template <class C>
bool takesWide(char conv, Size size) {
    if (size == Size::Short || size == Size::Narrow) return false;
    if (size == Size::Long || size == Size::Wide) return true;
    // Without a prefix, the lower-case letter means text of the format's own kind and the
    // upper-case one the other kind: in a wide format %s is wide and %S narrow, in a narrow format
    // the reverse.
    bool upper = conv == 'S' || conv == 'C';
    return std::is_same_v<C, wchar_t> ? !upper : upper;
}

// Copies literal text and handles each conversion in a fixed order: flags, width, precision, size
// prefix, letter. Prefixes are tried longest first, so "I64" is not taken for "I". Arguments are
// consumed in that same order, and reading one with the wrong type would spoil those after it. The
// text built so far is returned even when formatting stops early.
template <class C>
std::basic_string<C> formatImpl(const C* fmt, va_list ap) {
    std::basic_string<C> out;
    if (!fmt) return out;
    const C* f = fmt;
    while (*f) {
        if (*f != C('%')) {
            out += *f++;
            continue;
        }
        // Remembers the '%' so that an unfinished or unknown conversion can be copied as written.
        const C* start = f++;
        if (*f == C('%')) {
            out += C('%');
            ++f;
            continue;
        }
        Spec sp;
        // Flags may come in any order and repeat. A leading 0 is always taken here, so "%08d"
        // means zero fill with width 8.
        for (;; ++f) {
            if (*f == C('-')) sp.left = true;
            else if (*f == C('+')) sp.plus = true;
            else if (*f == C(' ')) sp.space = true;
            else if (*f == C('#')) sp.alt = true;
            else if (*f == C('0')) sp.zero = true;
            else break;
        }
        if (*f == C('*')) {
            int w = va_arg(ap, int);
            // A negative width argument means left alignment: -6 becomes '-' with width 6.
            // INT32_MIN has no positive counterpart in an int, so it is replaced by a width that
            // is refused below.
            if (w < 0) sp.left = true, w = w == INT32_MIN ? kMaxField + 1 : -w;
            sp.width = w;
            ++f;
        } else if (*f >= C('0') && *f <= C('9')) {
            long w = 0;
            while (*f >= C('0') && *f <= C('9')) {
                // Stops adding digits once the limit is passed, so a long run cannot overflow; w
                // never exceeds 10485769. The remaining digits are still skipped.
                if (w <= kMaxField) w = w * 10 + (*f - C('0'));
                ++f;
            }
            sp.width = static_cast<int>(w > kMaxField ? kMaxField + 1 : w);
        }
        if (*f == C('.')) {
            ++f;
            if (*f == C('*')) {
                int pr = va_arg(ap, int);
                // A negative precision argument counts as none given, unlike a '.' without digits,
                // which means 0.
                sp.precision = pr < 0 ? -1 : pr;
                ++f;
            } else {
                long pr = 0;
                while (*f >= C('0') && *f <= C('9')) {
                    if (pr <= kMaxField) pr = pr * 10 + (*f - C('0'));
                    ++f;
                }
                sp.precision = static_cast<int>(pr > kMaxField ? kMaxField + 1 : pr);
            }
        }
        // Leaves the main loop: neither this conversion nor anything after it is printed, and the
        // text before it is returned.
        if (sp.width > kMaxField || sp.precision > kMaxField) break;
        // size prefix
        if (f[0] == C('I') && f[1] == C('6') && f[2] == C('4')) sp.size = Size::Int64, f += 3;
        else if (f[0] == C('I') && f[1] == C('3') && f[2] == C('2')) sp.size = Size::Int32, f += 3;
        else if (f[0] == C('I')) sp.size = Size::Ptr, f += 1;
        else if (f[0] == C('h') && f[1] == C('h')) sp.size = Size::Char, f += 2;
        else if (f[0] == C('h')) sp.size = Size::Short, f += 1;
        else if (f[0] == C('l') && f[1] == C('l')) sp.size = Size::LongLong, f += 2;
        else if (f[0] == C('l')) sp.size = Size::Long, f += 1;
        else if (f[0] == C('L')) sp.size = Size::LongDouble, f += 1;
        else if (f[0] == C('q')) sp.size = Size::LongLong, f += 1;
        else if (f[0] == C('j')) sp.size = Size::LongLong, f += 1;
        else if (f[0] == C('z') || f[0] == C('t')) sp.size = Size::Ptr, f += 1;
        else if (f[0] == C('w')) sp.size = Size::Wide, f += 1;
        C conv = *f;
        if (conv == 0) {
            // A lone '%' at the end prints as it is.
            out.append(start, f);
            break;
        }
        // Moves past the letter before the switch, so that the default case copies it too and "%y"
        // prints as "%y".
        ++f;
        switch (conv) {
            case C('d'):
            case C('i'): {
                long long v;
                switch (sp.size) {
                    // Small types arrive promoted to int and are cut back here: 300 under "%hhd"
                    // prints as 44.
                    case Size::Char: v = static_cast<signed char>(va_arg(ap, int)); break;
                    case Size::Short: v = static_cast<short>(va_arg(ap, int)); break;
                    case Size::LongLong:
                    case Size::Int64: v = va_arg(ap, long long); break;
                    case Size::Ptr: v = va_arg(ap, std::intptr_t); break;
                    default: v = va_arg(ap, int); break;  // "l" is 32-bit, as on Windows
                }
                // Every size has been widened to long long by now, so one length modifier serves
                // them all.
                renderNumber(out, sp, "ll", 'd', v);
                break;
            }
            case C('u'):
            case C('o'):
            case C('x'):
            case C('X'): {
                unsigned long long v;
                switch (sp.size) {
                    case Size::Char: v = static_cast<unsigned char>(va_arg(ap, unsigned)); break;
                    case Size::Short: v = static_cast<unsigned short>(va_arg(ap, unsigned)); break;
                    case Size::LongLong:
                    case Size::Int64: v = va_arg(ap, unsigned long long); break;
                    case Size::Ptr: v = va_arg(ap, std::uintptr_t); break;
                    // Reading 32 bits keeps "%x" of -1 at ffffffff; widening as a signed value
                    // would print sixteen digits.
                    default: v = va_arg(ap, unsigned); break;
                }
                renderNumber(out, sp, "ll", static_cast<char>(conv), v);
                break;
            }
            case C('e'):
            case C('E'):
            case C('f'):
            case C('F'):
            case C('g'):
            case C('G'):
            case C('a'):
            case C('A'): {
                if (sp.size == Size::LongDouble)
                    renderNumber(out, sp, "L", static_cast<char>(conv), va_arg(ap, long double));
                else
                    renderNumber(out, sp, "", static_cast<char>(conv), va_arg(ap, double));
                break;
            }
            case C('p'): {
                void* v = va_arg(ap, void*);
                char buf[24];
                // Always 16 upper-case digits, so 0x1A2B prints as 0000000000001A2B, with "0X" in
                // front only under '#'. That is at most 18 characters plus the terminator.
                int n = std::snprintf(buf, sizeof buf, "%s%016llX", sp.alt ? "0X" : "",
                                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(v)));
                std::basic_string<C> text;
                appendAscii(text, buf, static_cast<std::size_t>(n));
                Spec ps = sp;
                // The digits are already zero-filled, so a wider field is padded with spaces.
                ps.zero = false;
                renderText(out, ps, text);
                break;
            }
            case C('c'):
            case C('C'): {
                std::basic_string<C> text;
                if (takesWide<C>(static_cast<char>(conv), sp.size)) {
                    // The character is passed on with a length of 1, so it needs no terminator.
                    wchar_t ch = static_cast<wchar_t>(va_arg(ap, wint_t));
                    text = toOutput<C>(&ch, 1);
                } else {
                    char ch = static_cast<char>(va_arg(ap, int));
                    text = toOutput<C>(&ch, 1);
                }
                Spec cs = sp;
                cs.precision = -1;
                renderText(out, cs, text);
                break;
            }
            case C('s'):
            case C('S'): {
                std::basic_string<C> text;
                if (takesWide<C>(static_cast<char>(conv), sp.size)) {
                    const wchar_t* s = va_arg(ap, const wchar_t*);
                    if (!s) s = L"(null)";
                    // The precision limits units of the source text, before conversion, whereas
                    // the width applies to the result.
                    text = toOutput<C>(s, boundedLength(s, sp.precision));
                } else {
                    const char* s = va_arg(ap, const char*);
                    if (!s) s = "(null)";
                    text = toOutput<C>(s, boundedLength(s, sp.precision));
                }
                renderText(out, sp, text);
                break;
            }
            case C('n'):
                // Writing through an argument is refused: stop here.
                return out;
            default:
                // Unknown conversion: shown as written, no argument consumed.
                out.append(start, f);
                break;
        }
    }
    return out;
}

// Returns the full length, not the copied one, so a result of size or more means the text was cut:
// "hello" into 4 characters stores "hel" and returns 5. With a null buffer or size 0 it only
// measures.
template <class C>
std::size_t copyBounded(const std::basic_string<C>& text, C* buffer, std::size_t size) {
    if (buffer && size > 0) {
        std::size_t n = text.size() < size ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), n * sizeof(C));
        buffer[n] = 0;
    }
    return text.size();
}

}  // namespace

namespace kvo::win {

// The arguments are used up by the call. A caller that needs them twice, say to measure and then
// to write, must make a va_copy first.
std::wstring formatV(const wchar_t* format, va_list args) { return formatImpl<wchar_t>(format, args); }
std::string formatV(const char* format, va_list args) { return formatImpl<char>(format, args); }

std::wstring format(const wchar_t* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::wstring r = formatImpl<wchar_t>(fmt, ap);
    va_end(ap);
    return r;
}

std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string r = formatImpl<char>(fmt, ap);
    va_end(ap);
    return r;
}

std::size_t formatToBuffer(wchar_t* buffer, std::size_t size, const wchar_t* format, va_list args) {
    return copyBounded(formatImpl<wchar_t>(format, args), buffer, size);
}
std::size_t formatToBuffer(char* buffer, std::size_t size, const char* format, va_list args) {
    return copyBounded(formatImpl<char>(format, args), buffer, size);
}

// to_chars gives the shortest text that reads back as the same value, with '.' in any locale, so
// 0.1 becomes "0.1". It writes no terminator, hence the end pointer; 64 bytes are ample for a
// double.
std::string formatDoubleC(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// The whole text must be one number: "1.5x", "1,5" and " 1" are all refused, as is a value out of
// range such as "1e999". On failure value is left unchanged.
bool parseDoubleC(std::string_view text, double& value) {
    if (text.empty()) return false;
    const char* b = text.data();
    const char* e = b + text.size();
    if (*b == '+') {  // from_chars refuses a leading '+'
        ++b;
        // Without this test "+-1" would pass, as from_chars accepts the '-' once the '+' has been
        // skipped.
        if (b == e || *b == '-') return false;
    }
    double v = 0;
    auto r = std::from_chars(b, e, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != e) return false;
    value = v;
    return true;
}

}  // namespace kvo::win
