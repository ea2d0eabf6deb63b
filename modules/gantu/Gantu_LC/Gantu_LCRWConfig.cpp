#include "Gantu_LCRWConfig.h"

void CGantu_LCRWConfig::SetDefault(int index) {
    CKindSubDeviceRWConfig<CGantu_LCRWConfig>::SetDefault(index);
    m_strName = ChannelName(GetTypeText(), index);
}

CString CGantu_LCRWConfig::ChannelName(const CString& name, int index) {
    CString text;
    text.Format(L"%s - %c", name.GetString(), static_cast<wchar_t>(L'A' + index));
    return text;
}
