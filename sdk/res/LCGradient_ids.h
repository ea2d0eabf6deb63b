// Ids of the pump layer's gradient-row messages (LCGradient.rc). Each pump
// module includes LCGradient.rc from its resource script, so the texts are
// the module's own like the rest of its method check.
#pragma once

#define IDS_LC_GRADIENT_UNREADABLE 8460
#define IDS_LC_GRADIENT_TIME 8461
#define IDS_LC_GRADIENT_FLOW 8462
#define IDS_LC_GRADIENT_SHARE 8463
#define IDS_LC_GRADIENT_SHARE_SUM 8464
