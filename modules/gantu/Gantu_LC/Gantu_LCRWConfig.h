// The user's record of one Gantu solvent channel: the runtime's part (index,
// name, user units). Its default name is the module's model name, " - " and
// the channel's letter ("Gantu - B"), because the station shows a channel by
// its name and the four channels of one pump must differ. Held by value in
// CGantuRWConfig; station and window threads.
#pragma once

#include "KindSubDeviceRWConfigT.h"
#include "gantu_config.h"

class CGantu_LCRWConfig : public CKindSubDeviceRWConfig<CGantu_LCRWConfig> {
public:
    static constexpr LPCTSTR kClassName = L"Gantu_LCRWConfig";
    static constexpr LPCTSTR kSource = L"Gantu_LC\\CGantu_LCRWConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CGantu_LCRWConfig *>(& a)";
    static constexpr UINT kKindText = IDS_GANTU_MODEL_NAME;
    using CKindSubDeviceRWConfig<CGantu_LCRWConfig>::operator=;
    using CKindSubDeviceRWConfig<CGantu_LCRWConfig>::SetDefault;

    // The channel's defaults: index and the name "<model> - <letter>".
    void SetDefault(int index) override;
    // The runtime's record, then the station's own unit keys
    // "UserFlowUnits" and "UserPressureUnits" where the station gives them
    // (in the record's units, or in the record itself): they are the units
    // the pump's texts and new methods use.
    bool Load(CKeyNode* node) override;

    // "<name> - <letter>" of the channel at `index` (A for 0).
    static CString ChannelName(const CString& name, int index);
};
