// The audit of an edited OrvexDAD method: when the station takes the method
// from a property control, every setting that differs from the method as it
// was before the editing becomes one device message (string id and finished
// text), old value before new, in a fixed order. Kept apart from the
// controls so that it can be checked without a window; the property controls
// hand each text to the device's message channel (code 13). Also names the
// method's choices as the audit, the pages and the prints show them.
// Window thread (the prints' thread for the names).
#pragma once

#include <functional>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class COrvexDADCommonDetectorMethod;
class CDetectorSpecificMethod;
class CDetectorUnits;

// Receives one message: its string id and its text.
using OrvexDADMethodChangeSink = std::function<void(UINT id, const CString& text)>;

// One side of a channel's comparison: the shared part and the channel's range.
struct OrvexDADChannelAuditSide {
    const COrvexDADCommonDetectorMethod& common;
    const CDetectorSpecificMethod& specific;
};

// The channel detector's audit: range, rate, time constant, the wavelengths
// of the `channels` configured channels (the others are not sent and take no
// part), lamp state, autozero. The range is stored in the units' base
// prefix (name and coefficient to base); with a coefficient to the display
// units other than 1 it is also shown converted. Exact comparison: the
// fields hold what the pages stored.
void RecordOrvexDADChannelChanges(const OrvexDADChannelAuditSide& from, const OrvexDADChannelAuditSide& to,
                                  int channels, const CDetectorUnits& units, const OrvexDADMethodChangeSink& sink);

// The rate and time-constant messages both property controls start with
// (after the channel's range).
void RecordOrvexDADRateChanges(const COrvexDADCommonDetectorMethod& from, const COrvexDADCommonDetectorMethod& to,
                               const OrvexDADMethodChangeSink& sink);

// "1 s": a time-constant index's text; an index outside the table shows its number.
CString OrvexDADTimeConstantText(long index);
// "Turn On": a lamp state's text; a state outside the list shows its number.
CString OrvexDADLampStateText(long state);
// "Yes" or "No".
CString OrvexDADYesNoText(bool value);

CString LoadOrvexDADChangeFormat(UINT id);

// Loads a message's format, fills it in and hands it to the sink.
template <class... A>
void WriteOrvexDADChange(const OrvexDADMethodChangeSink& sink, UINT id, const A&... args) {
    CString text;
    text.Format(LoadOrvexDADChangeFormat(id).GetString(), args...);
    sink(id, text);
}
