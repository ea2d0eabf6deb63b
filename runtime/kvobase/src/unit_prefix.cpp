/*
 * Translates between scale factors and SI prefix letters through one shared table, and builds unit
 * texts from a factor and a unit name. A factor without a table entry gives 0 in place of a
 * letter, an unknown letter gives 0.0, and the unit text then shows the bare unit name.
 */
#include <cmath>

#include "kvobase.h"

namespace {

struct Prefix {
    int exponent;  // power of ten
    wchar_t letter;
};

// Powers of 1000 only: the station scales signals by these.
constexpr Prefix kPrefixes[] = {
    {-24, L'y'}, {-21, L'z'}, {-18, L'a'}, {-15, L'f'}, {-12, L'p'}, {-9, L'n'}, {-6, L'\u00b5'}, {-3, L'm'},
    {0, L' '},   {3, L'k'},   {6, L'M'},   {9, L'G'},   {12, L'T'},  {15, L'P'}, {18, L'E'},      {21, L'Z'},
    {24, L'Y'},
};

constexpr double kTolerance = 1e-9;  // relative

}  // namespace

TCHAR KvoCoefficientToPrefix(double coefficient) {
    if (!std::isfinite(coefficient) || coefficient <= 0.0) return 0;
    for (const Prefix& p : kPrefixes) {
        double exact = std::pow(10.0, p.exponent);
        // The tolerance scales with the entry, so tiny and huge factors are held to the same
        // strictness: 0.001 gives m, while 0.01 and 1001 match nothing.
        if (std::fabs(coefficient - exact) <= kTolerance * exact) return p.letter;
    }
    return 0;
}

double KvoPrefixToCoefficient(TCHAR prefix) {
    if (prefix == L'u' || prefix == L'\u03bc') prefix = L'\u00b5';  // ASCII and Greek spellings of micro
    for (const Prefix& p : kPrefixes)
        if (p.letter == prefix) return std::pow(10.0, p.exponent);
    return 0.0;
}

CString KvoPrefixedUnitText(BOOL usePrefix, LPCTSTR unitName, double coefficient) {
    CString text;
    if (usePrefix) {
        TCHAR prefix = KvoCoefficientToPrefix(coefficient);
        // A factor of 1 comes back as a blank, which is dropped here so that the unit gets no
        // leading space.
        if (prefix != 0 && prefix != L' ') text += prefix;
    }
    if (unitName) text += unitName;
    return text;
}
