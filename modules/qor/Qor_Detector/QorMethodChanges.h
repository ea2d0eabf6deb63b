// The record of method changes: when the station takes an edited method
// from the Detector's property control, every instrument setting of the
// common part that differs from the method last handed over becomes one
// station message (string id and its formatted text), old value first, in a
// fixed order. Kept apart from the control so that it can be checked without
// a window; the control decides whether to record at all. Window thread.
#pragma once

#include <functional>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CQorCommonDetectorMethod;

// Receives one message: its string id and its text.
using QorMethodChangeSink = std::function<void(UINT id, const CString& text)>;

// `series18`: the instrument has digital and analog outputs, display, sound,
// leak and key-lock settings (the I/O and other pages); other models record
// the basic settings alone. The PDA scan range is not recorded. A value
// outside its list is named by its number.
void RecordQorMethodChanges(const CQorCommonDetectorMethod& from, const CQorCommonDetectorMethod& to, bool series18,
                            const QorMethodChangeSink& sink);
