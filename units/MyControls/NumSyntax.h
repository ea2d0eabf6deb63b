// The syntax of numbers while they are typed, shared by the numeric edit
// field and the grid's in-place editor so that both accept the same keys.
//
// Kinds: 0 free text, 1 signed integer, 2 unsigned integer, 3 real,
// 4 unsigned real, 5 hexadecimal, 6 octal; any other kind is taken as 1.
#pragma once

#include <clocale>

#include "kvo/win/types.h"

// The first character of the C run-time locale's decimal point ("." when
// the locale gives none): the user's own, since modules set the numeric
// locale to the user's default at start-up.
inline wchar_t NumDecimalPoint() {
    const lconv* lc = std::localeconv();
    if (lc && lc->decimal_point && lc->decimal_point[0])
        return static_cast<wchar_t>(static_cast<unsigned char>(lc->decimal_point[0]));
    return L'.';
}

// Whether `text` is well formed for the kind: digits of the kind, one sign
// before anything else ("+" always, "-" for the signed kinds), one decimal
// point for the real kinds. The empty text, a lone sign or point and a
// trailing point pass (the user is still typing); their values are judged
// by the range test. A null text fails.
inline bool IsValidNumText(const wchar_t* text, int kind) {
    if (!text) return false;
    if (kind == 0) return true;
    if (kind < 0 || kind > 6) kind = 1;
    const bool minusAllowed = kind == 1 || kind == 3;
    bool pointAllowed = kind == 3 || kind == 4;
    bool signAllowed = true;
    const wchar_t point = NumDecimalPoint();
    for (const wchar_t* p = text; *p; ++p) {
        const wchar_t c = *p;
        bool digit = c >= L'0' && c <= L'9';
        if (kind == 5) digit = digit || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
        if (kind == 6) digit = c >= L'0' && c <= L'7';
        if (digit) {
        } else if (signAllowed && (c == L'+' || (c == L'-' && minusAllowed))) {
        } else if (pointAllowed && c == point) {
            pointAllowed = false;
        } else {
            return false;
        }
        signAllowed = false;
    }
    return true;
}
