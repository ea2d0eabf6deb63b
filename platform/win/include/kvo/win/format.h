// printf-style formatting with the conventions of the Windows C runtime,
// implemented once for every wide and narrow formatting call of the
// platform (CString::Format, _stprintf and friends, swprintf_s, ...).
//
// In a WIDE format %s and %c take wide arguments and %S / %C narrow ones;
// in a NARROW format it is the other way round. %hs / %hc are always narrow,
// %ls / %lc / %ws / %wc always wide. Narrow text meets wide text through the
// ANSI code page. Size prefixes: hh h l ll L I I32 I64 j z t; "l" on an
// integer is 32-bit (long is 32-bit on Windows), I is pointer-sized, %lf is
// %f. Conversions d i u o x X c s p e E f F g G a A and %%; flags - + space # 0;
// width and precision, also as *. %p prints the pointer as 16 upper-case hex
// digits. %n is refused (formatting stops there). Floating point uses the
// decimal point of the current C locale (LC_NUMERIC) as the Windows runtime
// does; infinities and NaNs print as "inf", "-inf", "nan".
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include "kvo/win/types.h"

namespace kvo::win {

KVO_API std::wstring formatV(const wchar_t* format, va_list args);
KVO_API std::string formatV(const char* format, va_list args);
KVO_API std::wstring format(const wchar_t* format, ...);
KVO_API std::string format(const char* format, ...);

// Bounded forms for the _s / _sn functions: the text is cut to size - 1
// characters and NUL-terminated (when size > 0); the answer is the length
// of the whole text.
KVO_API std::size_t formatToBuffer(wchar_t* buffer, std::size_t size, const wchar_t* format, va_list args);
KVO_API std::size_t formatToBuffer(char* buffer, std::size_t size, const char* format, va_list args);

// Numbers in the project's own files: always '.', shortest round-trip form,
// independent of the process locale.
KVO_API std::string formatDoubleC(double value);
// Parses a whole string written by formatDoubleC (or any plain decimal or
// exponent form with '.'); false on anything else.
KVO_API bool parseDoubleC(std::string_view text, double& value);

}  // namespace kvo::win
