// The runtime's names of the subdevice kinds, which the user records take as
// their default names and the setup dialogs list. They live in the runtime's
// string table and are found through the resource chain, not in a module's.
// Any thread.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

enum : UINT {
    IDS_SDK_DETECTOR_KIND = 8347,
    IDS_SDK_PDA_KIND = 8348,
    IDS_SDK_FRC_KIND = 8353,
};

inline CString LoadSubDeviceKindText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}
