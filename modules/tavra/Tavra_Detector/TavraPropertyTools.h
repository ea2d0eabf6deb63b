// What the module's three property controls share apart from their pages:
// the records of one channel inside the device's configurations, the
// caption of the read-only configuration an unbound control shows, the
// audit of the PDA's method, and the width of the controls' tab sheet.
#pragma once

#include "TavraMethodAudit.h"
#include "kvo/win/guid.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CRWConfig;
class CROConfig;
class CSubDeviceRWConfig;
class CSubDeviceROConfig;
class CTavraCommonDetectorMethod;

// The user (read-only) record of channel `index` of `kind` (a Tavra
// subdevice class identifier) in the device's configuration. Null without
// the configuration, for another kind, and for an index outside the
// records: the index comes from a stored method.
CSubDeviceRWConfig* GetTavraSubDeviceRWRecord(CRWConfig* config, REFCLSID kind, long index);
CSubDeviceROConfig* GetTavraSubDeviceRORecord(CROConfig* config, REFCLSID kind, long index);

// The connection a configuration names: "TCP_IP <address:port>" for the
// LAN, "COM<n>" for the serial line; empty without a Tavra configuration.
CString GetTavraConnectionCaption(const CRWConfig* config);

// The PDA's audit: the spectrum rate, then the spectral block's fields, one
// message per difference, old value first.
void AuditPDADetectorMethodChange(const CTavraCommonDetectorMethod& oldMethod,
                                  const CTavraCommonDetectorMethod& newMethod, const TavraAuditSink& sink);

// Widens the dialog's item `id` to at least `minWidth` pixels, keeping its
// height, position and z-order; nothing without the item.
void WidenTavraDialogItem(HWND dialog, int id, int minWidth);
