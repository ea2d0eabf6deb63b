// GUIDs as COM lays them out, with the registry text form.
#pragma once

#include <cstring>
#include <optional>
#include <string>

#include "kvo/win/types.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID must be 16 bytes");
static_assert(offsetof(GUID, Data2) == 4 && offsetof(GUID, Data3) == 6 && offsetof(GUID, Data4) == 8);

using IID = GUID;
using CLSID = GUID;
using FMTID = GUID;
using LPGUID = GUID*;
using LPIID = IID*;
using LPCLSID = CLSID*;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFFMTID = const FMTID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }
inline bool operator<(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }

extern "C++" {
KVO_API extern const GUID GUID_NULL;
}
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

// A GUID definition usable in headers (one object per program through inline).
#define KVO_DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

namespace kvo::win {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": braces, upper-case hex, 38 chars.
KVO_API std::wstring guidToString(REFGUID g);
KVO_API std::string guidToNarrowString(REFGUID g);
// Accepts the registry form, with or without braces, any hex case.
KVO_API std::optional<GUID> guidFromString(std::wstring_view text);
KVO_API std::optional<GUID> guidFromString(std::string_view text);

}  // namespace kvo::win
