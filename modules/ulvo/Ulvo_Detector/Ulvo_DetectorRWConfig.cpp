/*
 * Resets the detector's settings, base part first so that the loaded name stands, and names the
 * subdevice kind.
 */
#include "Ulvo_DetectorRWConfig.h"

#include "SubDeviceKindTexts.h"
#include "UlvoTexts.h"
#include "ulvo_texts.h"

void CUlvo_DetectorRWConfig::SetDefault() {
    CUnitsSubDeviceRWConfig::SetDefault();
    m_strName = LoadUlvoString(IDS_ULVO_DETECTOR_NAME);
}

CString CUlvo_DetectorRWConfig::GetTypeText() const { return LoadSubDeviceKindText(IDS_SDK_DETECTOR_KIND); }
