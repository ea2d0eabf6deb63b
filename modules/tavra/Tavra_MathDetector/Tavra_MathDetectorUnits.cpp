#include "Tavra_MathDetectorUnits.h"

// The MathDetector reports in the Tavra units.
void CTavra_MathDetectorUnits::SetDefault() { CDetectorUnits::SetDefault(); }
