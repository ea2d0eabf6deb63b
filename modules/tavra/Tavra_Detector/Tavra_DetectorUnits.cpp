#include "Tavra_DetectorUnits.h"

// The Detector reports in the Tavra units.
void CTavra_DetectorUnits::SetDefault() { CDetectorUnits::SetDefault(); }
