// The remark a detector state appends to the framework's state text: the
// instrument's error or warning text, or a note such as "Lamp is OFF", in
// parentheses. Pure; called under the state's lock on any thread.
#pragma once

#include "kvo/win/cstring.h"

// Longest instrument text shown whole: a longer one would swamp the
// station's state line and is cut to its first characters and "...".
inline constexpr int kMaxStateRemarkLength = 50;

inline CString ShortStateRemark(const CString& text) {
    if (text.GetLength() <= kMaxStateRemarkLength) return text;
    return text.Left(kMaxStateRemarkLength - 3) + L"...";
}

// " (remark)" after the state text.
inline void AppendStateRemark(CString& text, const CString& remark) {
    text += L" (";
    text += remark;
    text += L")";
}
