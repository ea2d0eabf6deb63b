/*
 * Builds the kind's display text; without the math text, the detector kind stands alone.
 */
#include "Tavra_MathDetectorRWConfig.h"

#include "TavraTexts.h"

CString CTavra_MathDetectorRWConfig::GetTypeText() const {
    CString kind;
    kind.LoadString(IDS_SDK_DETECTOR_KIND);
    const CString math = LoadModuleString(IDS_TAVRA_MATH);
    if (math.IsEmpty()) return kind;
    return math + L" " + kind;
}
