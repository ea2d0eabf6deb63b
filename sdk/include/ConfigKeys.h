// Small pieces every module's configuration and method classes share when
// they walk the key tree: exact text comparison, and keys and default names
// numbered by a format.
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

// "DigitalInput0": a key made of a format and one number.
inline CString NumberedConfigKey(LPCTSTR format, int index) {
    CString key;
    key.Format(format, index);
    return key;
}

// "Digital Input 1": the module's text `formatId` filled with one number (the
// default names of a configuration's numbered lines).
inline CString NumberedConfigText(UINT formatId, int number) {
    CString format, text;
    format.LoadString(formatId);
    text.Format(format, number);
    return text;
}
