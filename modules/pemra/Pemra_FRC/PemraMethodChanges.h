// The audit of an edited fraction method: when the station takes the method
// from the collector's property control, every field that differs from the
// method as it was before the editing becomes one device message (string id
// and finished text), old value before new, in the collector's field order.
// Kept apart from the control so that it runs without a window; the control
// hands each text to the device's message channel (code 13). Window thread.
//
// Manual operator actions ("Next" and the like) are not method changes and
// never pass through here: the monitor panel and the worker report those.
#pragma once

#include <functional>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CPemra_FRCMethod;

// Receives one message: its string id and its text.
using PemraMethodChangeSink = std::function<void(UINT id, const CString& text)>;

// Compares `from` with `to` and calls `sink` once per difference.
// `flowUnit` is the FRC subdevice's flow unit (the runtime's code); the
// method holds ml/min. Real fields differ when they are 1e-6 or more apart.
// A changed row count is one message and the rows are then not compared. A
// choice value outside its list is named by its number.
void RecordPemraMethodChanges(const CPemra_FRCMethod& from, const CPemra_FRCMethod& to, long flowUnit,
                              const PemraMethodChangeSink& sink);
