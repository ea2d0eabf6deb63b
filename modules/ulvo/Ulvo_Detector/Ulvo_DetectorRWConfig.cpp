#include "Ulvo_DetectorRWConfig.h"

#include "UlvoTexts.h"
#include "ulvo_texts.h"

void CUlvo_DetectorRWConfig::SetDefault() {
    CUnitsSubDeviceRWConfig::SetDefault();
    m_strName = LoadUlvoString(IDS_ULVO_DETECTOR_NAME);
}
