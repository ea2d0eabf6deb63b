/*
 * Builds a channel's default settings: the base defaults come first, then the name, so index 2
 * ends in C.
 */
#include "OrvexDAD_DetectorRWConfig.h"

#include "SubDeviceKindTexts.h"

void COrvexDAD_DetectorRWConfig::SetDefault() {
    CUnitsSubDeviceRWConfig::SetDefault();
    m_strName.Format(L"%s %c", GetTypeText().GetString(), static_cast<wchar_t>(L'A' + m_nIndex));
}

CString COrvexDAD_DetectorRWConfig::GetTypeText() const { return LoadSubDeviceKindText(IDS_SDK_DETECTOR_KIND); }
