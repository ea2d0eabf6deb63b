// The audit of an edited Ulvo detector method: when the station takes the
// method from the Detector's property control, every setting that differs
// from the method as it was before the editing becomes one device message
// (string id and finished text), old value before new, in a fixed order that
// follows the instrument's settings rather than the pages. Kept apart from
// the control so that it can be checked without a window; the control hands
// each text to the device's message channel (code 13). Window thread.
#pragma once

#include <functional>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CUlvoCommonDetectorMethod;
class CUlvo_DetectorSpecificMethod;

// Receives one message: its string id and its text.
using UlvoMethodChangeSink = std::function<void(UINT id, const CString& text)>;

// One side of the comparison: the pool method's two parts.
struct UlvoAuditedMethod {
    const CUlvoCommonDetectorMethod& common;
    const CUlvo_DetectorSpecificMethod& specific;
};

// Compares `from` with `to` and calls `sink` once per difference.
// `temperatureUnit` is the user's unit of the illuminator temperature (the
// runtime's code; 0 counts as Celsius); the method holds degrees Celsius.
// Real settings differ when they are 1e-6 or more apart. A choice value
// outside its list is named by its number. The range, the flags byte and
// rows beyond the program's count take no part.
void RecordUlvoMethodChanges(const UlvoAuditedMethod& from, const UlvoAuditedMethod& to, long temperatureUnit,
                             const UlvoMethodChangeSink& sink);

// "(1.50 min; 280 nm)": a program row as the audit names it.
CString FormatUlvoWLRow(double minutes, double wavelength);
