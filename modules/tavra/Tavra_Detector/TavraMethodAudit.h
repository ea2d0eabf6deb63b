// The audit of method changes: when the station takes an edited method from
// a property control bound to a device, every setting that differs from the
// method last handed over is written as one device message (kind 13), old
// value first, in a fixed order. The comparison lives here, apart from the
// controls, so it can be checked without a window.
#pragma once

#include <functional>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CCommonDetectorMethod;
class CTavraCommonDetectorMethod;
class CUserUnits;

// Receives one audit message: its string id and its formatted text.
using TavraAuditSink = std::function<void(UINT id, const CString& text)>;

// The Detector's audit over the instrument settings of the common part.
// `units` converts the illuminator temperature into the user's unit (none:
// degrees Celsius as stored).
void AuditDetectorMethodChange(const CTavraCommonDetectorMethod& oldMethod,
                               const CTavraCommonDetectorMethod& newMethod, const CUserUnits* units,
                               const TavraAuditSink& sink);

// The MathDetector's audit: the sample rate of the detector base only.
void AuditMathDetectorMethodChange(const CCommonDetectorMethod& oldMethod, const CCommonDetectorMethod& newMethod,
                                   const TavraAuditSink& sink);
