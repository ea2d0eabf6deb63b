/*
 * Builds a channel's default name and loads its record; the result is the runtime's alone, and the
 * station's optional unit keys do not change it.
 */
#include "Gantu_LCRWConfig.h"

#include "KeyNode.h"

void CGantu_LCRWConfig::SetDefault(int index) {
    CKindSubDeviceRWConfig<CGantu_LCRWConfig>::SetDefault(index);
    m_strName = ChannelName(GetTypeText(), index);
}

CString CGantu_LCRWConfig::ChannelName(const CString& name, int index) {
    CString text;
    text.Format(L"%s - %c", name.GetString(), static_cast<wchar_t>(L'A' + index));
    return text;
}

bool CGantu_LCRWConfig::Load(CKeyNode* node) {
    const bool ok = CKindSubDeviceRWConfig<CGantu_LCRWConfig>::Load(node);
    if (!node) return ok;
    const CKeyNode* record = node;
    // The record is read first and its "Units" child second, so the child's value wins where both
    // have a key.
    for (const CKeyNode* from : {record, record->FindChild(L"Units")}) {
        if (!from) continue;
        from->GetValue(L"UserFlowUnits", &m_Units.m_nUnits[CUserUnits::FLOW]);
        from->GetValue(L"UserPressureUnits", &m_Units.m_nUnits[CUserUnits::PRESSURE]);
    }
    return ok;
}
