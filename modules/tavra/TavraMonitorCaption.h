// The caption of the monitors' status button: "<kind> Configuration" from
// the SDK runtime's texts (found along the resource chain).
#pragma once

#include <afxwin.h>

// The runtime's subject texts of the kinds.
inline constexpr UINT IDS_SDK_SUBJECT_DETECTOR = 131;
inline constexpr UINT IDS_SDK_SUBJECT_PDA = 134;

// Role 2 (the status button) gets the caption; other roles keep `text`.
inline void TavraMonitorButtonText(long role, UINT subjectId, CString& text) {
    if (role != 2) return;
    CString pattern;
    CString subject;
    if (!pattern.LoadString(8151) || !subject.LoadString(subjectId)) return;
    text.Format(pattern, static_cast<LPCTSTR>(subject));
}
