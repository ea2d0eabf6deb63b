// Identifiers of the pump layer's test pages and panels, and the module
// strings the controls load.
#pragma once

// The module's texts (numbers fixed by the controls).
#define IDS_LCPUMP_MODEL 2150
#define IDS_LCPUMP_NO_COMMUNICATION 2514
#define IDS_LCPUMP_DEMO 2518
#define IDS_LCPUMP_STATUS 2527
