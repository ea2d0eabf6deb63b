/*
 * Builds a channel's default name from the kind text and its index, so index 2 ends in "C".
 */
#include "Qor_DetectorRWConfig.h"

#include "SubDeviceKindTexts.h"

void CQor_DetectorRWConfig::SetDefault() {
    CUnitsSubDeviceRWConfig::SetDefault();
    m_strName.Format(L"%s %c", GetTypeText().GetString(), static_cast<wchar_t>(L'A' + m_nIndex));
}

CString CQor_DetectorRWConfig::GetTypeText() const { return LoadSubDeviceKindText(IDS_SDK_DETECTOR_KIND); }
