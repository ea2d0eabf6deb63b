// Small pieces every module's configuration and method classes share when
// they walk the key tree: exact text comparison, the child key of a pipe
// configuration, a flag kept as an integer, and keys numbered by a format.
// Called on whichever thread loads, saves or compares the object.
#pragma once

#include <string_view>

#include "DataClass.h"

// Texts compare exactly (case and length): names and serial numbers tell
// instruments and channels apart.
inline bool ConfigTextsEqual(const CString& a, const CString& b) {
    return std::wstring_view(a.GetString(), static_cast<size_t>(a.GetLength())) ==
           std::wstring_view(b.GetString(), static_cast<size_t>(b.GetLength()));
}

// The child a pipe configuration is kept under: its class name and 0.
inline CString PipeConfigKeyName(const CPipeConfig& config) {
    CString key;
    key.Format(L"%s %i", config.GetClassName(), 0);
    return key;
}

// A flag is kept as the integer 0 or 1; any other integer counts as set.
// False, with the flag unchanged, when the key is missing.
inline bool ReadConfigFlag(const CKeyNode* node, LPCTSTR key, bool& flag) {
    long value = 0;
    if (!node->GetValue(key, &value)) return false;
    flag = value != 0;
    return true;
}

// "DigitalInput0": a key made of a format and one number.
inline CString NumberedConfigKey(LPCTSTR format, int index) {
    CString key;
    key.Format(format, index);
    return key;
}
