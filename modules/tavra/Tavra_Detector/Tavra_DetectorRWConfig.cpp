#include "Tavra_DetectorRWConfig.h"

#include "TavraTexts.h"

void CTavra_DetectorRWConfig::SetDefault() {
    CUnitsSubDeviceRWConfig::SetDefault();
    m_strName.Format(L"%s %c", GetTypeText().GetString(), static_cast<wchar_t>(L'A' + m_nIndex));
}

CString CTavra_DetectorRWConfig::GetTypeText() const {
    // The detector kind's name is the runtime's text.
    CString text;
    text.LoadString(IDS_SDK_DETECTOR_KIND);
    return text;
}
