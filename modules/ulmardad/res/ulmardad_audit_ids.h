// Identifiers of the lines the property control writes to the channel's
// audit trail when the station takes an edited method (res/app.rc), one per
// changed item.
#pragma once

#define IDS_ULMARDAD_AUDIT_RATE 3036
#define IDS_ULMARDAD_AUDIT_RANGE 3037
#define IDS_ULMARDAD_AUDIT_TIME_CONSTANT 3042
#define IDS_ULMARDAD_AUDIT_HALF_WIDTH 3043
#define IDS_ULMARDAD_AUDIT_WAVELENGTH 3044
#define IDS_ULMARDAD_AUDIT_LAMP 3045
#define IDS_ULMARDAD_AUDIT_AUTOZERO 3046
#define IDS_ULMARDAD_AUDIT_D_FUNCTION 3047
#define IDS_ULMARDAD_AUDIT_D_THRESHOLD 3048
#define IDS_ULMARDAD_AUDIT_YES 33400
#define IDS_ULMARDAD_AUDIT_NO 33401
