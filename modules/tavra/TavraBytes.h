// Little-endian fields of the instrument's records, read from raw bytes
// (the records carry no alignment, so nothing is read through a cast).
#pragma once

#include <cstring>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

namespace tavra_bytes {

inline WORD WordAt(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline DWORD DWordAt(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}
inline float FloatAt(const BYTE* p) {
    const DWORD bits = DWordAt(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline double DoubleAt(const BYTE* p) {
    const unsigned long long bits = DWordAt(p) | static_cast<unsigned long long>(DWordAt(p + 4)) << 32;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
// A text field of single-byte characters: up to its first zero byte, the
// whole field without one.
inline CString TextAt(const BYTE* field, int width) {
    int length = 0;
    while (length < width && field[length]) ++length;
    return CString(reinterpret_cast<const char*>(field), length);
}

}  // namespace tavra_bytes
